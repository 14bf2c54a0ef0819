/*
 * Locale-independent string helpers: trimming blanks, fixed-point formatting and whole-string
 * number parsing through std::to_chars and std::from_chars, escaping bytes for display, and
 * decoding UTF-8 one code point at a time. Each function works only on its arguments and keeps no
 * state.
 */
#include "platform/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform
{

std::string trimmed(const std::string& text)
{
    const char* const kBlanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
    {
        return {};
    }
    // The find_last_not_of search cannot fail once the first one found a non-blank; for "  ab "
    // first is 2, last is 3, so the length is 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string formatFixed(double value, int decimals)
{
    // Room for the largest double written out in full (309 digits) and its decimals.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars reports value_too_large when the digits do not fit the buffer; the result is then
    // "?".
    if (result.ec != std::errc())
    {
        return "?";
    }
    return std::string(text, result.ptr);
}

bool parseInt(const std::string& text, int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    // from_chars takes no leading blanks or plus sign, so " 5" and "+5" are refused; comparing ptr
    // with last refuses trailing text such as "12x", where parsing stops at the "x".
    return !text.empty() && result.ec == std::errc() && result.ptr == last;
}

bool parseDouble(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The general format also accepts "inf" and "nan", which isfinite then refuses.
    return !text.empty() && result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

std::string quotedBytes(const uint8_t* data, size_t size, size_t limit)
{
    std::string text = "\"";
    for (size_t i = 0; i < size && i < limit; ++i)
    {
        const uint8_t byte = data[i];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
        {
            text += static_cast<char>(byte);
        }
        else
        {
            char escaped[5];
            // Five bytes hold the four characters of \xNN and the terminator.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    text += '"';
    if (size > limit)
    {
        text += "...";
    }
    return text;
}

char32_t nextCodePoint(const std::string& text, size_t& i)
{
    constexpr char32_t kReplacement = 0xFFFD;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80)
    {
        ++i;
        return lead;
    }
    // The lead byte gives the length; each length has a smallest value (below it the form is
    // overlong) and the continuation bytes carry six bits each.
    int extra = 0;
    char32_t smallest = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        extra = 1;
        smallest = 0x80;
        value = lead & 0x1Fu;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        extra = 2;
        smallest = 0x800;
        value = lead & 0x0Fu;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        extra = 3;
        smallest = 0x10000;
        value = lead & 0x07u;
    }
    else
    {
        ++i; // C0, C1 (always overlong), F5..FF, or a continuation byte on its own
        return kReplacement;
    }
    // The last continuation byte would sit at i + extra; for a three-byte lead at i = 0 in two
    // bytes of text, 2 >= 2 means it is missing.
    if (i + static_cast<size_t>(extra) >= text.size())
    {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k)
    {
        const uint8_t next = byte(i + static_cast<size_t>(k));
        if ((next & 0xC0) != 0x80)
        {
            // Only the lead byte is consumed, so the byte that broke the sequence is read again as
            // the start of the next one.
            ++i;
            return kReplacement;
        }
        value = value << 6 | (next & 0x3Fu);
    }
    // E0 80 AF decodes to 0x2F, below 0x800 and so overlong; F4 90 80 80 decodes to 0x110000, past
    // the range; ED A0 80 decodes to 0xD800, a surrogate.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return value;
}

} // namespace platform
