// The settings-file functions, with the semantics of the Windows profile functions: what is
// read for each kind of line, and what a write keeps of a file it does not own.

#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
class ProfileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vantrel-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void Put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Contents() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Read(const char* section, const char* key, size_t room = 64) const
    {
        return platform::ProfileReadString(file, section, key, "<default>", room);
    }

    std::string folder;
    std::string file;
};

TEST_F(ProfileTest, ReadsLikeTheWindowsProfileFunctions)
{
    EXPECT_EQ(Read("Global", "Key"), "<default>"); // no file yet
    Put("; settings\n"
        "[Global]\n"
        "  Spaced Key  =  spaced value  \n"
        "Empty=\n"
        "Quoted=\"in quotes\"\n"
        ";Commented=1\n"
        "Long=abcdefghij\n"
        "Twice=first\n"
        "Twice=second\n"
        "[midi control]\r\n"
        "cc7=3\n");
    struct Case
    {
        const char* section;
        const char* key;
        size_t room;
        const char* expected;
    };
    const Case cases[] = {
        {"Global", "Spaced Key", 64, "spaced value"},
        {"GLOBAL", "spaced key", 64, "spaced value"},
        {"Global", "Empty", 64, ""},
        {"Global", "Quoted", 64, "in quotes"},
        {"Global", "Commented", 64, "<default>"},
        {"Global", "Absent", 64, "<default>"},
        {"Global", "Long", 5, "abcd"},
        {"Global", "Twice", 64, "first"},
        {"MIDI Control", "CC7", 64, "3"},
        {"Absent", "CC7", 64, "<default>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Read(c.section, c.key, c.room), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileTest, WritesKeepEverythingTheyDoNotChange)
{
    const std::string original = "; written by hand\n"
                                 "[Unknown]\n"
                                 "Mine=not yours\n"
                                 "\n"
                                 "[MIDI Global]\n"
                                 "; a note about thru\n"
                                 "MIDI Thru=false\n"
                                 "\n"
                                 "[Tail]\n"
                                 "Last=1\n";
    Put(original);
    ASSERT_TRUE(platform::ProfileWriteString(file, "midi global", "MIDI Thru", "true"));
    ASSERT_TRUE(
        platform::ProfileWriteString(file, "MIDI Global", "Ignore Program Change", "false"));
    ASSERT_TRUE(platform::ProfileWriteString(file, "New", "Key", "value"));
    EXPECT_EQ(Contents(), "; written by hand\n"
                          "[Unknown]\n"
                          "Mine=not yours\n"
                          "\n"
                          "[MIDI Global]\n"
                          "; a note about thru\n"
                          "MIDI Thru=true\n"
                          "Ignore Program Change=false\n"
                          "\n"
                          "[Tail]\n"
                          "Last=1\n"
                          "[New]\n"
                          "Key=value\n");

    ASSERT_TRUE(platform::ProfileClearSection(file, "MIDI Global"));
    ASSERT_TRUE(platform::ProfileClearSection(file, "Created Empty"));
    EXPECT_EQ(Contents(), "; written by hand\n"
                          "[Unknown]\n"
                          "Mine=not yours\n"
                          "\n"
                          "[MIDI Global]\n"
                          "; a note about thru\n"
                          "\n"
                          "[Tail]\n"
                          "Last=1\n"
                          "[New]\n"
                          "Key=value\n"
                          "[Created Empty]\n");
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(ProfileTest, CreatesTheFileKeepsItsLineEndsAndRefusesForgedLines)
{
    ASSERT_TRUE(platform::ProfileWriteString(file, "Startup Bank", "File", ""));
    EXPECT_EQ(Contents(), "[Startup Bank]\nFile=\n");
    EXPECT_EQ(Read("Startup Bank", "File"), "");

    Put("[A]\r\nX=1\r\n");
    ASSERT_TRUE(platform::ProfileWriteString(file, "A", "Y", "2"));
    EXPECT_EQ(Contents(), "[A]\r\nX=1\r\nY=2\r\n");

    EXPECT_FALSE(platform::ProfileWriteString(file, "A", "Z", "1\n[Evil]\nK=v"));
    EXPECT_FALSE(platform::ProfileWriteString(file, "A", "K=v", "1"));
    EXPECT_FALSE(platform::ProfileWriteString(file, "", "K", "1"));
    EXPECT_EQ(Contents(), "[A]\r\nX=1\r\nY=2\r\n");
}
} // namespace
