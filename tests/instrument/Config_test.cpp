// The configuration file as the instrument reads and writes it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "instrument/Vantrel.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/PluginFixture.h"

namespace
{
class ConfigTest : public ::testing::Test
{
  protected:
    void SetUp() override { plug = std::make_unique<Vantrel>(); }
    const std::string& File() const { return plug->ConfigurationFilePath(); }
    void Put(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
    std::string Contents() const
    {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Key(const char* section, const std::string& key) const
    {
        // "<absent>" comes back for a missing section or key, so tests can tell a removed key from
        // an empty value.
        return platform::ProfileReadString(File(), section, key, "<absent>", 300);
    }

    vtest::ScopedConfigHome home;
    std::unique_ptr<Vantrel> plug;
};

TEST_F(ConfigTest, FirstStartCreatesAnEmptyFileInTheMakersFolder)
{
    EXPECT_EQ(File(), platform::UserSettingsFolder() + "HarrowLaneMusic/vantrel.ini");
    // The file must lie under the scoped home, so tests never touch the real account's settings.
    EXPECT_EQ(File().compare(0, home.Path().size(), home.Path()), 0);
    EXPECT_TRUE(platform::PathExists(File()));
    EXPECT_EQ(Contents(), "");
    EXPECT_EQ(plug->StartupBankPath(), "");
}

TEST_F(ConfigTest, ReadingFollowsTheParsingRules)
{
    struct Case
    {
        const char* text;
        bool thru; // MIDI thru after reading, having been on
        int cc10;  // entry 10 after reading, having been 42
    };
    // Each row starts with thru on and entry 10 at 42. "TRUE" reads as true but "1" as false, and
    // empty values change nothing. "12abc" gives its leading 12, "-1" and "-0" both clear the
    // entry to -1, and a number past int range stops at 2147483647. A missing MIDI Global section
    // leaves thru on.
    const Case cases[] = {
        {"[MIDI Global]\nMIDI Thru=TRUE\n[MIDI Control]\nCC10=0\n", true, 0},
        {"[MIDI Global]\nMIDI Thru=1\n[MIDI Control]\nCC10=x\n", false, -1},
        {"[MIDI Global]\nMIDI Thru=\n[MIDI Control]\nCC10=\n", true, 42},
        {"[MIDI Control]\nCC10=12abc\n", true, 12},
        {"[MIDI Control]\nCC10=-1\n", true, -1},
        {"[MIDI Control]\nCC10=-0\n", true, -1},
        {"[MIDI Control]\nCC10=99999999999\n", true, 2147483647},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        plug->SetMidiThru(true);
        plug->SetLearnEntry(10, 42);
        Put(c.text);
        EXPECT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::Ok);
        EXPECT_EQ(plug->MidiThru(), c.thru);
        EXPECT_EQ(plug->LearnedParameter(10), c.cc10);
    }
}

TEST_F(ConfigTest, OnlyMidiControlGivesOneAssignmentAndKeepsSwitches)
{
    plug->SetStartupBank("/some/bank.fxb");
    plug->SetIgnoreProgramChange(true);
    Put("[MIDI Control]\nCC7=3\n");
    ASSERT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::Ok);
    // Every entry except 7 is cleared to -1, even though only CC7 appears in the file.
    for (int c = 0; c < Synth::kLearnControllers; ++c)
    {
        EXPECT_EQ(plug->LearnedParameter(c), c == 7 ? 3 : -1) << c;
    }
    // Reading clears the startup bank when its section is missing, yet keeps the program-change
    // switch set beforehand.
    EXPECT_EQ(plug->StartupBankPath(), "");
    EXPECT_TRUE(plug->IgnoreProgramChange());
    EXPECT_FALSE(plug->MidiThru());
}

TEST_F(ConfigTest, WritingFollowsTheCommands)
{
    Put("[MIDI Control]\nCC5=9\n; kept\n[Mine]\nK=v\n");
    plug->ReadConfiguration();
    plug->SetStartupBank("/banks/start.fxb");
    plug->SetMidiThru(true);
    // Writing only MidiThru still stores the startup bank but not Ignore Program Change, and
    // leaves CC5 as it was read.
    plug->WriteConfiguration(Synth::ConfigWrite::MidiThru);
    EXPECT_EQ(Key("MIDI Global", "MIDI Thru"), "true");
    EXPECT_EQ(Key("MIDI Global", "Ignore Program Change"), "<absent>");
    EXPECT_EQ(Key("Startup Bank", "File"), "/banks/start.fxb");
    EXPECT_EQ(Key("MIDI Control", "CC5"), "9");

    plug->SetLearnEntry(5, -1);
    plug->WriteConfiguration(Synth::ConfigWrite::All);
    // A cleared entry is removed from the file rather than written as -1.
    EXPECT_EQ(Key("MIDI Control", "CC5"), "<absent>");
    EXPECT_EQ(Key("MIDI Global", "Ignore Program Change"), "false");
    EXPECT_EQ(Key("Mine", "K"), "v");
    // The comment under [MIDI Control] stays in place through the rewrite.
    EXPECT_NE(Contents().find("[MIDI Control]\n; kept\n"), std::string::npos);

    plug->SetLearnEntry(74, 13);
    plug->WriteConfiguration(Synth::ConfigWrite::All);
    EXPECT_EQ(Key("MIDI Control", "CC74"), "13");

    plug->UnselectStartupBank();
    EXPECT_EQ(plug->StartupBankPath(), "");
    EXPECT_EQ(Key("Startup Bank", "File"), "<absent>");

    // A 200-character path, slash included, must survive the round trip unshortened; reading it
    // back must also keep entry 74.
    const std::string folder = "/" + std::string(199, 'f');
    plug->SetProgramFilesFolder(folder);
    plug->WriteProgramFilesPath();
    plug->SetProgramFilesFolder("elsewhere");
    plug->ReadConfiguration();
    EXPECT_EQ(plug->ProgramFilesFolder(), folder);
    EXPECT_EQ(plug->LearnedParameter(74), 13);
}

TEST_F(ConfigTest, MissingFileIsReportedAndChangesNothing)
{
    plug->SetLearnEntry(3, 4);
    std::remove(File().c_str());
    // Entry 3 keeps the 4 set beforehand: a missing file changes no setting.
    EXPECT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::FileDoesNotExist);
    EXPECT_EQ(plug->LearnedParameter(3), 4);
}
} // namespace
