// The opening the validator's checks share: the real fixture plug-ins loaded, a check skipped
// with its reason when the plug-in lacks what it needs, and prepared as asked when it has it.
#include "validator/Session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace vantrel::host::validator;

struct Heard
{
    MessageKind kind;
    std::string text;
};

TEST(SessionStart, SkipsWhatThePluginLacksAndPreparesWhatItHas)
{
    const std::string absent = std::string(VANTREL_BINARY_DIR) + "/no-such-plugin.so";
    const struct
    {
        const char* what;
        std::string plugin;
        Opening opening;
        bool started;
        MessageKind kind;
        std::string message;
    } cases[] = {
        {"everything the clean instrument has", VANTREL_VALIDATOR_CLEAN,
         Opening()
             .needs(kNeedsNotes | kNeedsParameters | kNeedsPrograms | kNeedsChunks |
                    kNeedsAudioInputs)
             .at(48000.0, 256)
             .inputNoise(),
         true, MessageKind::Note, ""},
        {"no editor", VANTREL_VALIDATOR_CLEAN, Opening().needs(kNeedsNotes | kNeedsEditor), false,
         MessageKind::Skip, "the plug-in has no editor (effFlagsHasEditor not set)"},
        {"no inputs", VANTREL_RECORDER_PLUGIN, Opening().needs(kNeedsAudioInputs), false,
         MessageKind::Skip, "the plug-in has no audio inputs"},
        {"no chunks", VANTREL_RECORDER_PLUGIN, Opening().needs(kNeedsParameters | kNeedsChunks),
         false, MessageKind::Skip, "the plug-in keeps no chunks (effFlagsProgramChunks not set)"},
        {"no plug-in at all", absent, Opening(), false, MessageKind::Failure, absent},
    };
    for (const auto& c : cases)
    {
        std::vector<Heard> heard;
        CheckContext context(c.plugin, 5, 1, "start",
                             [&heard](MessageKind kind, const std::string& text) {
                                 heard.push_back({kind, text});
                             });
        Session session(context);
        EXPECT_EQ(session.start(c.opening), c.started) << c.what;
        if (c.message.empty())
        {
            EXPECT_TRUE(heard.empty()) << c.what << ": " << heard.front().text;
        }
        else
        {
            ASSERT_EQ(heard.size(), 1u) << c.what;
            EXPECT_EQ(heard.front().kind, c.kind) << c.what;
            EXPECT_NE(heard.front().text.find(c.message), std::string::npos)
                << c.what << ": " << heard.front().text;
        }
        if (c.started)
        {
            // Prepared as asked, in double precision since the instrument offers it, and it
            // plays: a chord through one block comes out clean and audible.
            EXPECT_EQ(session.sampleRate(), 48000.0);
            EXPECT_TRUE(session.usesDouble());
            session.queueChord(0, true);
            EXPECT_TRUE(session.renderSeconds(0.1, 0, "a chord after the start"));
            EXPECT_GT(session.lastPeak(), 0.0);
        }
    }
}

} // namespace
