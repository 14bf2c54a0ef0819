// The validator's editor checks on a private Xvfb display: sound editors pass, an editor
// that holds up the audio while it opens is caught, so are editors that fail on a long program
// name or whose menu outlives the host's window, and without a display the checks skip.
#include <gtest/gtest.h>

#include "support/HostTestSupport.h"
#include "x11/VirtualDisplay.h"

namespace
{
class EditorChecksTest : public hosttest::ScratchTest
{
  protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        std::string whyNot;
        if (x11_test::StartVirtualDisplay(whyNot).empty())
        {
            GTEST_SKIP() << "no X display for the editor: " << whyNot;
        }
    }

    hosttest::RunResult validate(const char* check, const char* plugin,
                                 const std::vector<std::string>& environment = {})
    {
        return hosttest::runRender({"validate", "--check", check, "--strictness", "7", plugin},
                                   mScratch, environment);
    }
};

TEST_F(EditorChecksTest, SoundEditorsPass)
{
    // The small fixture, and the product with its whole panel.
    for (const char* plugin : {VANTREL_EDITOR_FIXTURE, VANTREL_PLUGIN_PATH})
    {
        for (const char* check : {"editor", "editor-threads", "editor-names"})
        {
            const auto run = validate(check, plugin);
            EXPECT_EQ(run.status, 0) << plugin << " " << check << "\n" << run.out << run.err;
            EXPECT_NE(run.out.find("1 passed"), std::string::npos) << run.out;
        }
    }
}

TEST_F(EditorChecksTest, AudioHeldUpByTheEditorIsCaught)
{
    const auto run = validate("editor-threads", VANTREL_VALIDATOR_EDITOR_STALLS_AUDIO);
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("audio waits for the editor"), std::string::npos) << run.out << run.err;
}

TEST_F(EditorChecksTest, EditorFaultsWithUnusualNamesAreCaught)
{
    // The check's process ends in both; each within the check's own deadlines, far inside
    // the time-out given here.
    struct Case
    {
        const char* plugin;
        const char* finding;
    };
    const Case cases[] = {
        {VANTREL_EDITOR_FIXTURE_NAME_OVERRUN, "with the program named 255 wide Latin letters"},
        {VANTREL_EDITOR_FIXTURE_MENU_OUTLIVES_WINDOW, "outlives the window it belongs to"},
    };
    for (const Case& c : cases)
    {
        const auto run = hosttest::runRender({"validate", "--check", "editor-names", "--strictness",
                                              "7", "--timeout", "120", c.plugin},
                                             mScratch);
        EXPECT_NE(run.status, 0) << c.plugin << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.finding), std::string::npos) << c.plugin << "\n" << run.out;
        EXPECT_EQ(run.out.find("did not finish within"), std::string::npos) << run.out;
    }
}

TEST_F(EditorChecksTest, SkipsWithoutADisplay)
{
    const auto run = validate("editor-threads", VANTREL_EDITOR_FIXTURE, {"DISPLAY="});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("cannot be opened here"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 skipped"), std::string::npos) << run.out;
}
} // namespace
