// vantrel-render validate on our fixture instruments: the sound one passes every check at the
// highest strictness, and each deliberately faulty one is caught by the check meant for it,
// with the seed in the failure so it can be replayed.
#include "support/HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using hosttest::runRender;

class ValidateCommand : public hosttest::ScratchTest
{
};

TEST_F(ValidateCommand, SoundInstrumentPassesEveryCheckAtHighestStrictness)
{
    const auto result = runRender(
        {"validate", VANTREL_VALIDATOR_CLEAN, "--strictness", "10", "--seed", "11"}, mScratch);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("0 failed"), std::string::npos) << result.out;
    // Every check ran (the editor check skips: the fixture has none).
    EXPECT_NE(result.out.find("thread-safety        ok"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("skip editor: the plug-in has no editor"), std::string::npos);
}

struct FaultCase
{
    const char* plugin;
    const char* check;
    // Text the failure must contain besides the check's name.
    const char* finding;
};

// Shown in test listings by its check, not as raw bytes.
void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.check;
}

class ValidateFault : public hosttest::ScratchTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(ValidateFault, IsCaughtByItsCheckWithTheSeed)
{
    const FaultCase& fault = GetParam();
    const auto result =
        runRender({"validate", fault.plugin, "--check", fault.check, "--seed", "42"}, mScratch);
    if (result.out.find("cannot count allocations") != std::string::npos)
    {
        GTEST_SKIP() << "this build cannot count allocations (sanitizer build)";
    }
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const std::string failure = std::string("FAIL ") + fault.check + ": ";
    const size_t at = result.out.find(failure);
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string line = result.out.substr(at, result.out.find('\n', at) - at);
    EXPECT_NE(line.find(fault.finding), std::string::npos) << line;
    EXPECT_NE(line.find("[seed 42; replay: "), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ValidateFault,
    ::testing::Values(
        FaultCase{VANTREL_VALIDATOR_ALLOCATING, "allocations", "processing, single precision"},
        FaultCase{VANTREL_VALIDATOR_NAN, "audio-processing", "22050 Hz"},
        // A crash shows as a signal; under a sanitizer as its exit status. Either way the
        // stage the check was in is named.
        FaultCase{VANTREL_VALIDATOR_BAD_CHUNK_CRASH, "bad-chunks", " while restoring "},
        FaultCase{VANTREL_VALIDATOR_LOSES_STATE, "state", "parameter 3 'Width'"},
        FaultCase{VANTREL_VALIDATOR_HANGS, "release-silence", "is not decaying"},
        FaultCase{VANTREL_VALIDATOR_ANY_RATE, "absurd-sample-rates", "NaN"},
        FaultCase{VANTREL_VALIDATOR_KEEPS_BAD_INPUT, "non-finite-input", "stays in the plug-in"},
        FaultCase{VANTREL_VALIDATOR_REFUSES_TOO_LATE, "refused-chunks", "yet parameter"},
        FaultCase{VANTREL_VALIDATOR_SORTS_SLOWLY, "event-flood", "out of time order"}),
    [](const ::testing::TestParamInfo<FaultCase>& caseInfo)
    {
        // Named after the check (test names allow letters, digits and underscores only).
        std::string name = caseInfo.param.check;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(ValidateCommand, DroneIsNotedNotFailed)
{
    // Sounding with no note held is a legal program; release cannot be judged on it.
    const auto result = runRender(
        {"validate", VANTREL_VALIDATOR_DRONE, "--check", "release-silence", "--seed", "3"},
        mScratch);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("note release-silence: at 44100 Hz the program sounds with no note "
                              "held"),
              std::string::npos)
        << result.out;
}

TEST_F(ValidateCommand, SameSeedReplaysTheSameRun)
{
    // The loses-state fixture's failure names randomised values, which come from the seed.
    const std::vector<std::string> arguments = {
        "validate", VANTREL_VALIDATOR_LOSES_STATE, "--check", "state", "--seed", "7"};
    const auto first = runRender(arguments, mScratch);
    const auto second = runRender(arguments, mScratch);
    auto failures = [](const std::string& out)
    {
        std::string lines;
        for (size_t at = out.find("FAIL state:"); at != std::string::npos;
             at = out.find("FAIL state:", at + 1))
        {
            lines += out.substr(at, out.find('\n', at) - at) + "\n";
        }
        return lines;
    };
    EXPECT_FALSE(failures(first.out).empty()) << first.out;
    EXPECT_EQ(failures(first.out), failures(second.out));
}

TEST_F(ValidateCommand, WrongUsageIsRefusedWithStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"validate", "--check", "no-such-check", VANTREL_VALIDATOR_CLEAN},
        {"validate", "--strictness", "11", VANTREL_VALIDATOR_CLEAN},
        {"validate", "--strictness", "0", VANTREL_VALIDATOR_CLEAN},
        {"validate", "--seed", "-3", VANTREL_VALIDATOR_CLEAN},
        {"validate", "--bogus", VANTREL_VALIDATOR_CLEAN},
        {"validate", VANTREL_VALIDATOR_CLEAN, VANTREL_VALIDATOR_NAN},
    };
    for (const auto& arguments : cases)
    {
        const auto result = runRender(arguments, mScratch);
        EXPECT_EQ(result.status, 2) << arguments[1] << " " << arguments[2];
        EXPECT_NE(result.err.find("vantrel-render: validate: "), std::string::npos) << result.err;
    }
}

TEST_F(ValidateCommand, MissingPluginFailsEveryCheckThatLoadsIt)
{
    const auto result = runRender(
        {"validate", (mScratch / "absent.so").string(), "--check", "open-close"}, mScratch);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("FAIL open-close: cannot load plug-in"), std::string::npos)
        << result.out;
}

TEST_F(ValidateCommand, ListNamesEveryCheckWithItsLevel)
{
    const auto result = runRender({"validate", "--list"}, mScratch);
    EXPECT_EQ(result.status, 0);
    for (const char* name :
         {"open-close", "plugin-info", "programs", "editor", "audio-processing", "release-silence",
          "state", "allocations", "sample-rate-change", "suspend-resume", "automation",
          "parameter-fuzz", "bad-chunks", "absurd-sample-rates", "non-finite-input",
          "refused-chunks", "event-flood", "thread-safety"})
    {
        EXPECT_NE(result.out.find(name), std::string::npos) << name;
    }
}

} // namespace
