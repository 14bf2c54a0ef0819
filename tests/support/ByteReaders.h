#pragma once
// Readers of raw file and chunk bytes, written apart from the product's own readers so the
// tests check its layouts against an independent parser.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytes
{
using Bytes = std::vector<uint8_t>;

inline uint32_t BE32(const Bytes& b, size_t p)
{
    return (uint32_t{b.at(p)} << 24) | (uint32_t{b.at(p + 1)} << 16) |
           (uint32_t{b.at(p + 2)} << 8) | uint32_t{b.at(p + 3)};
}

inline int32_t LE32(const Bytes& b, size_t p)
{
    return static_cast<int32_t>(uint32_t{b.at(p)} | (uint32_t{b.at(p + 1)} << 8) |
                                (uint32_t{b.at(p + 2)} << 16) | (uint32_t{b.at(p + 3)} << 24));
}

inline double LE64(const Bytes& b, size_t p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
    {
        bits = (bits << 8) | b.at(p + static_cast<size_t>(i));
    }
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline std::string Text(const Bytes& b, size_t p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(b.data()) + p, n);
}
} // namespace bytes
