/*
 * Tests that ByteChunk writes integers, doubles and length-prefixed text little-endian and reads
 * them back, and that every reader returns -1 instead of reading past the end.
 */
#include "framework/ByteChunk.h"

#include <gtest/gtest.h>

TEST(ByteChunk, WritesLittleEndianAndReadsBack)
{
    ByteChunk c;
    c.PutInt32(0x01020304);
    c.PutDouble(1.0);
    c.PutStr("Init");
    const uint8_t expected[] = {4,    3,    2, 1, 0, 0, 0,   0,   0,   0,
                                0xF0, 0x3F, 4, 0, 0, 0, 'I', 'n', 'i', 't'};
    ASSERT_EQ(c.Size(), static_cast<int>(sizeof expected));
    EXPECT_EQ(0, std::memcmp(c.Data(), expected, sizeof expected));

    int32_t i = 0;
    double d = 0;
    std::string s;
    // Each getter returns the position just past what it read, which feeds the next call.
    int pos = c.GetInt32(&i, 0);
    pos = c.GetDouble(&d, pos);
    pos = c.GetStr(&s, pos);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(s, "Init");
    EXPECT_EQ(pos, c.Size());
}

TEST(ByteChunk, ReadersNeverPassTheEnd)
{
    ByteChunk c;
    c.PutInt32(1000); // a text length far beyond the data
    c.PutBytes("abc", 3);
    std::string s = "kept";
    EXPECT_EQ(c.GetStr(&s, 0), -1);
    int32_t i = 0;
    double d = 0;
    EXPECT_EQ(c.GetInt32(&i, 4), -1);
    EXPECT_EQ(c.GetDouble(&d, 0), -1);
    EXPECT_EQ(c.GetInt32(&i, -1), -1);
    EXPECT_EQ(c.GetInt32(&i, 1 << 30), -1);

    ByteChunk negative;
    negative.PutInt32(-5);
    // A negative length yields empty text, and only the four length bytes are consumed.
    EXPECT_EQ(negative.GetStr(&s, 0), 4);
    EXPECT_EQ(s, "");
}
