// The validator's editor checks on a private Xvfb display: sound editors pass, an editor
// that holds up the audio while it opens is caught, and without a display the checks skip.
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
        for (const char* check : {"editor", "editor-threads"})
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

TEST_F(EditorChecksTest, SkipsWithoutADisplay)
{
    const auto run = validate("editor-threads", VANTREL_EDITOR_FIXTURE, {"DISPLAY="});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("cannot be opened here"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 skipped"), std::string::npos) << run.out;
}
} // namespace
