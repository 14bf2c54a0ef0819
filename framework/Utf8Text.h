#pragma once
// Texts cut to a byte budget without splitting a UTF-8 character: a cut that would fall inside
// a character falls before it, so a host or a file never sees a lead byte without the bytes
// that complete it. Bytes that are not UTF-8 at all pass through as they are.

#include <cstddef>
#include <cstring>
#include <string>

// The length of the longest prefix of text[0, length) within maxBytes that ends on a character
// boundary. [any thread]
inline std::size_t Utf8PrefixLength(const char* text, std::size_t length,
                                    std::size_t maxBytes) noexcept
{
    if (length <= maxBytes)
    {
        return length;
    }
    std::size_t cut = maxBytes;
    // Continuation bytes look like 10xxxxxx; the cut moves back to the start of their character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    {
        --cut;
    }
    return cut;
}

inline std::string Utf8Prefix(const std::string& text, std::size_t maxBytes)
{
    return text.substr(0, Utf8PrefixLength(text.data(), text.size(), maxBytes));
}

// A host's zero-terminated text, read no further than its terminator or maxBytes + 1 bytes
// (the byte after the budget tells whether the cut splits a character), cut to maxBytes.
inline std::string Utf8FromHost(const char* text, std::size_t maxBytes)
{
    if (!text)
    {
        return std::string();
    }
    std::size_t length = 0;
    while (length <= maxBytes && text[length] != '\0')
    {
        ++length;
    }
    return std::string(text, Utf8PrefixLength(text, length, maxBytes));
}

// Writes text into a host's room of room bytes, the terminator included, cut on a character
// boundary. [any thread]
inline void Utf8CopyToHost(void* out, std::size_t room, const std::string& text) noexcept
{
    if (!out || room == 0)
    {
        return;
    }
    const std::size_t length = Utf8PrefixLength(text.data(), text.size(), room - 1);
    auto* bytes = static_cast<char*>(out);
    std::memcpy(bytes, text.data(), length);
    bytes[length] = '\0';
}
