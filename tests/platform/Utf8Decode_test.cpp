// Reading UTF-8 for drawing: only the shortest form of a scalar value is a character, so no
// hidden spelling of "/" or of a line end reaches the screen as that character.

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace
{
TEST(Utf8Decode, ShortestFormsAreCharactersAndEverythingElseIsAReplacementByte)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u32string expected;
    };
    const Case cases[] = {
        {"ASCII", "a/", U"a/"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"highest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"overlong slash, two bytes", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"overlong slash, three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"overlong NUL", "\xC0\x80x", U"\uFFFD\uFFFDx"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short", "\xE2\x82", U"\uFFFD\uFFFD"},
        {"lone continuation",
         "\x80"
         "a",
         U"\uFFFDa"},
        {"a character after a broken one", "\xE2(a", U"\uFFFD(a"},
    };
    for (const Case& c : cases)
    {
        std::u32string got;
        for (size_t i = 0; i < c.bytes.size();)
        {
            got += platform::nextCodePoint(c.bytes, i);
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}
} // namespace
