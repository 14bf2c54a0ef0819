// Text helpers every layer shares, independent of the process locale: the plug-in never
// changes the host's locale, so numbers are printed and read with a point whatever it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{

// [any thread] The text without leading and trailing blanks (spaces, tabs, line ends).
std::string trimmed(const std::string& text);

// [any thread] Fixed-point text with a point as the decimal mark ("%.2f" in the C locale).
std::string formatFixed(double value, int decimals);

// [any thread] Whole-string numbers in the C notation; false for anything else (empty text,
// trailing characters, out of range; non-finite values for doubles).
bool parseInt(const std::string& text, int64_t& value);
bool parseDouble(const std::string& text, double& value);

// [any thread] Up to `limit` bytes in double quotes, printable ASCII as it is and every other
// byte as \xNN, with "..." after the quotes when there were more: nothing a file holds reaches
// a terminal or a message raw.
std::string quotedBytes(const uint8_t* data, size_t size, size_t limit = 16);

// [any thread] The code point of the UTF-8 sequence at text[i], i moved past it. Anything that
// is not the one shortest form of a Unicode scalar value (a stray or missing continuation
// byte, an overlong form such as C0 AF for "/", a surrogate, a value past U+10FFFF) reads as
// U+FFFD and consumes one byte, so no hidden form of a character gets through.
char32_t nextCodePoint(const std::string& text, size_t& i);

} // namespace platform
