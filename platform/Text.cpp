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
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string formatFixed(double value, int decimals)
{
    // Room for the largest double written out in full (309 digits) and its decimals.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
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
    return !text.empty() && result.ec == std::errc() && result.ptr == last;
}

bool parseDouble(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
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

} // namespace platform
