#pragma once
// A growable byte buffer with little-endian readers and writers: the unit in which program
// state, host chunks and files travel. Every reader is bounded by the buffer: it returns the
// position after what it read, or -1 when the data would run past the end.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteChunk
{
  public:
    // [any thread] Bytes held.
    int Size() const { return static_cast<int>(mBytes.size()); }
    const uint8_t* Data() const { return mBytes.data(); }
    uint8_t* Data() { return mBytes.data(); }
    void Clear() { mBytes.clear(); }
    void Resize(int size) { mBytes.resize(static_cast<size_t>(size < 0 ? 0 : size)); }

    void PutBytes(const void* data, int size)
    {
        if (size <= 0)
        {
            return;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
    }
    void PutInt32(int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                               static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
        PutBytes(le, 4);
    }
    void PutDouble(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        uint8_t le[8];
        for (int i = 0; i < 8; ++i)
        {
            le[i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        PutBytes(le, 8);
    }
    // A text as int32 length and its bytes, without terminator.
    void PutStr(const std::string& text)
    {
        PutInt32(static_cast<int32_t>(text.size()));
        PutBytes(text.data(), static_cast<int>(text.size()));
    }
    void PutChunk(const ByteChunk& other) { PutBytes(other.Data(), other.Size()); }

    int GetBytes(void* out, int size, int pos) const
    {
        if (pos < 0 || size < 0 || pos > Size() - size)
        {
            return -1;
        }
        if (size > 0)
        {
            std::memcpy(out, mBytes.data() + pos, static_cast<size_t>(size));
        }
        return pos + size;
    }
    int GetInt32(int32_t* out, int pos) const
    {
        uint8_t le[4];
        const int next = GetBytes(le, 4, pos);
        if (next < 0)
        {
            return -1;
        }
        *out = static_cast<int32_t>(
            static_cast<uint32_t>(le[0]) | (static_cast<uint32_t>(le[1]) << 8) |
            (static_cast<uint32_t>(le[2]) << 16) | (static_cast<uint32_t>(le[3]) << 24));
        return next;
    }
    int GetDouble(double* out, int pos) const
    {
        uint8_t le[8];
        const int next = GetBytes(le, 8, pos);
        if (next < 0)
        {
            return -1;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
        {
            bits |= static_cast<uint64_t>(le[i]) << (8 * i);
        }
        std::memcpy(out, &bits, sizeof bits);
        return next;
    }
    // Reads an int32 length and that many bytes. A length from the data is never trusted:
    // a text longer than the data ends the reading with -1; a length of 0 or less is empty.
    int GetStr(std::string* out, int pos) const
    {
        int32_t length = 0;
        pos = GetInt32(&length, pos);
        if (pos < 0)
        {
            return -1;
        }
        if (length <= 0)
        {
            out->clear();
            return pos;
        }
        if (length > Size() - pos)
        {
            return -1;
        }
        out->assign(reinterpret_cast<const char*>(mBytes.data()) + pos,
                    static_cast<size_t>(length));
        return pos + length;
    }

    // The position after a string at pos without copying it out, or -1. [any thread]
    int SkipStr(int pos) const noexcept
    {
        int32_t length = 0;
        pos = GetInt32(&length, pos);
        if (pos < 0)
        {
            return -1;
        }
        if (length <= 0)
        {
            return pos;
        }
        return length > Size() - pos ? -1 : pos + length;
    }

    bool operator==(const ByteChunk& other) const { return mBytes == other.mBytes; }

  private:
    std::vector<uint8_t> mBytes;
};
