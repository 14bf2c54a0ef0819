// The settings-file functions, with the semantics of the Windows profile functions: what is
// read for each kind of line, and what a write keeps of a file it does not own.

#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Gives each test its own new folder under /tmp, with settings.ini inside as the file path, and
// removes the folder afterwards so no test sees another's file.
class ProfileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/vantrel-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/settings.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Binary mode writes the text byte for byte, so the CR LF lines in the tests reach the file
    // unchanged.
    void Put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Contents() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The "<default>" fallback lets a test tell a missing key from an empty value; room counts the
    // terminator, so a room of 5 returns at most four characters.
    std::string Read(const char* section, const char* key, size_t room = 64) const
    {
        return platform::ProfileReadString(file, section, key, "<default>", room);
    }

    std::string folder;
    std::string file;
};

TEST_F(ProfileTest, ReadsLikeTheWindowsProfileFunctions)
{
    // With no file at all, the default comes back.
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
    // Section and key names match without regard to case, spaces around names and values are
    // trimmed, surrounding quotes are removed, lines starting with ';' are skipped, the first of
    // two equal keys wins, and a CR before the line end is ignored.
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
    // The section matches regardless of case and keeps the file's own spelling; a changed key is
    // replaced in place, a new key follows the section's last key ahead of its blank line, and a
    // new section is added at the end.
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

    // Clearing drops the keys but keeps the header, the comments and the blank lines; clearing a
    // section that does not exist adds an empty header.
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
    // A write to a missing file creates it with the section and the key; an empty value is written
    // as "File=" and reads back as empty.
    ASSERT_TRUE(platform::ProfileWriteString(file, "Startup Bank", "File", ""));
    EXPECT_EQ(Contents(), "[Startup Bank]\nFile=\n");
    EXPECT_EQ(Read("Startup Bank", "File"), "");

    Put("[A]\r\nX=1\r\n");
    // The added line copies the file's CR LF line end.
    ASSERT_TRUE(platform::ProfileWriteString(file, "A", "Y", "2"));
    EXPECT_EQ(Contents(), "[A]\r\nX=1\r\nY=2\r\n");

    // A line end in a value, an '=' in a key or an empty section name is refused, and the file is
    // left as it was.
    EXPECT_FALSE(platform::ProfileWriteString(file, "A", "Z", "1\n[Evil]\nK=v"));
    EXPECT_FALSE(platform::ProfileWriteString(file, "A", "K=v", "1"));
    EXPECT_FALSE(platform::ProfileWriteString(file, "", "K", "1"));
    EXPECT_EQ(Contents(), "[A]\r\nX=1\r\nY=2\r\n");
}
// A settings file kept elsewhere behind a link (a dotfiles folder): a write changes the file the
// link points at, through any chain of links, and the links stay as they were.
TEST_F(ProfileTest, WritesThroughSymbolicLinksAndKeepsThem)
{
    namespace fs = std::filesystem;
    // Each case lists the links to create inside folder, in order, and the file the write must end
    // up in.
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link (in folder), what it holds
        const char* target;                                     // the file finally written
        bool targetExists;
    };
    const Case cases[] = {
        {"a link to a file in another folder",
         {{"settings.ini", "<folder>/dotfiles/vantrel.ini"}},
         "dotfiles/vantrel.ini",
         true},
        {"a relative link",
         {{"settings.ini", "dotfiles/vantrel.ini"}},
         "dotfiles/vantrel.ini",
         true},
        {"a dangling link",
         {{"settings.ini", "<folder>/dotfiles/new.ini"}},
         "dotfiles/new.ini",
         false},
        {"a chain of links",
         {{"settings.ini", "chain/step.ini"}, {"chain/step.ini", "../dotfiles/vantrel.ini"}},
         "dotfiles/vantrel.ini",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder holding only dotfiles and chain.
        fs::remove_all(folder);
        fs::create_directories(folder + "/dotfiles");
        fs::create_directories(folder + "/chain");
        const std::string target = folder + "/" + c.target;
        if (c.targetExists)
        {
            std::ofstream(target, std::ios::binary) << "[A]\nX=1\n";
        }
        for (const auto& [link, holds] : c.links)
        {
            std::string text = holds;
            // A leading "<folder>" (8 characters) becomes the absolute folder path; any other
            // target stays relative to its link.
            if (text.rfind("<folder>", 0) == 0)
            {
                text = folder + text.substr(8);
            }
            fs::create_symlink(text, folder + "/" + link);
        }

        // The write goes through file, which is settings.ini, the first link of every case.
        ASSERT_TRUE(platform::ProfileWriteString(file, "A", "Y", "2"));
        for (const auto& [link, holds] : c.links)
        {
            // Every link must still be a link, not a regular file left in its place.
            EXPECT_TRUE(fs::is_symlink(folder + "/" + link)) << link;
        }
        std::ifstream in(target, std::ios::binary);
        const std::string written(std::istreambuf_iterator<char>(in), {});
        // A dangling link's target is created holding just the new section and key.
        EXPECT_EQ(written, c.targetExists ? "[A]\nX=1\nY=2\n" : "[A]\nY=2\n");
        EXPECT_EQ(Read("A", "Y"), "2");
        // No temporary file is left beside the target.
        size_t files = 0;
        // After the write, no file other than the target may remain in dotfiles.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder + "/dotfiles"))
        {
            ++files;
        }
        EXPECT_EQ(files, 1u);
    }

    // Links that point at each other name no file: the write is refused, the links stay.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The two links point at each other, so resolving file never reaches a real file.
    fs::create_symlink(folder + "/other.ini", file);
    fs::create_symlink(file, folder + "/other.ini");
    EXPECT_FALSE(platform::ProfileWriteString(file, "A", "Y", "2"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::is_symlink(folder + "/other.ini"));
}
} // namespace
