// `vantrel-render info` against real plug-ins and against libraries that are not ones.
#include "Version.h"
#include "support/HostTestSupport.h"

#include <filesystem>
#include <string>

namespace
{

using hosttest::runRender;

// A third-party instrument Debian ships (dpf-plugins-vst); CI installs it.
constexpr const char* kThirdPartySynth = "/usr/lib/vst/Kars-vst.so";

// Each test runs vantrel-render in its own scratch folder, mScratch, which the base class
// provides.
class InfoCommand : public hosttest::ScratchTest
{
};

// The run happens twice, and the second output must equal the first byte for byte, so the info
// output may hold nothing that varies between runs. The test is skipped rather than failed when
// the third-party library is absent.
TEST_F(InfoCommand, DescribesAThirdPartyInstrumentTheSameWayEachRun)
{
    if (!std::filesystem::exists(kThirdPartySynth))
    {
        GTEST_SKIP() << kThirdPartySynth << " is not installed (package dpf-plugins-vst)";
    }
    const auto first = runRender({"info", kThirdPartySynth}, mScratch);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("effect name: \"Kars\"\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("category: 2 synth\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("synth"), std::string::npos);
    EXPECT_NE(first.out.find("can do receiveVstMidiEvent: yes\n"), std::string::npos);
    EXPECT_NE(first.out.find("parameter 0: \""), std::string::npos);
    EXPECT_NE(first.out.find("program 0: \""), std::string::npos);
    // Line ends must be plain LF, whatever the platform.
    EXPECT_EQ(first.out.find('\r'), std::string::npos);

    const auto second = runRender({"info", kThirdPartySynth}, mScratch);
    EXPECT_EQ(second.out, first.out);
}

TEST_F(InfoCommand, ListsTheRecordingFixtureExactly)
{
    // VANTREL_RECORDER_PLUGIN is a test fixture with one parameter and one program, so its listing
    // can be matched exactly, block by block.
    const auto result = runRender({"info", VANTREL_RECORDER_PLUGIN}, mScratch);
    ASSERT_EQ(result.status, 0) << result.err;
    // 'Recd' = 0x52656364; flags: replacing (16) + synth (256) + double replacing (4096).
    EXPECT_NE(result.out.find("unique id: 'Recd' 1382376292\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("flags: 0x00001110 replacing, synth, double replacing\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("outputs: 2\n"), std::string::npos) << result.out;
    // The parameters line, the one parameter line and the programs line must appear consecutively,
    // in this order.
    EXPECT_NE(result.out.find("parameters: 1\n"
                              "parameter 0: \"Level\" value \"0.50\" label \"\"\n"
                              "programs: 1\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("can do receiveVstTimeInfo: yes\n"), std::string::npos);
    EXPECT_NE(result.out.find("can do sendVstEvents: no\n"), std::string::npos);
}

TEST_F(InfoCommand, ShowsOurInstrumentsIdentity)
{
    if (!std::filesystem::exists(VANTREL_PLUGIN_PATH))
    {
        GTEST_SKIP() << "the plug-in is not built";
    }
    const auto result = runRender({"info", VANTREL_PLUGIN_PATH}, mScratch);
    ASSERT_EQ(result.status, 0) << result.err;
    // The vendor version is printed as the decimal VANTREL_VERSION_NUMBER, not in the dotted text
    // form.
    const std::string version = "vendor version: " + std::to_string(VANTREL_VERSION_NUMBER) + "\n";
    for (const char* expected :
         {"effect name: \"Vantrel\"\n", "vendor: \"Harrow Lane Music\"\n", version.c_str(),
          "unique id: 'Vtrl' 1450472044\n", "category: 2 synth\n", "inputs: 2\n", "outputs: 2\n",
          "parameters: 96\n", "programs: 64\n", "parameter 0: \"Final\"",
          "can do receiveVstTimeInfo: yes\n"})
    {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected;
    }
}

// One unusable library: a label for the trace, the path given to the command, and a fragment its
// error message must contain.
struct LoadFailure
{
    const char* name;
    std::string path;
    const char* message;
};

// Each failure must exit with status 1, print nothing on standard output, and name both the reason
// and the path on standard error.
TEST_F(InfoCommand, ExplainsWhyALibraryCannotBeUsed)
{
    const std::filesystem::path textFile = mScratch / "notes.so";
    std::ofstream(textFile) << "not a library\n";
    const LoadFailure cases[] = {
        {"missing file", (mScratch / "absent.so").string(), "no such file"},
        {"not a library", textFile.string(), "cannot load plug-in"},
        {"library without entry point", VANTREL_NOT_A_PLUGIN,
         "exports neither VSTPluginMain nor main"},
        {"entry point returns nothing", VANTREL_NULL_ENTRY_PLUGIN, "entry point returned nothing"},
    };
    for (const LoadFailure& failure : cases)
    {
        SCOPED_TRACE(failure.name);
        const auto result = runRender({"info", failure.path}, mScratch);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(failure.path), std::string::npos) << result.err;
    }
}

// Usage mistakes exit with 2: an unknown option, a second library, an unknown command. Help exits
// with 0 and prints the usage line.
TEST_F(InfoCommand, RejectsWrongUsage)
{
    EXPECT_EQ(runRender({"info", "--verbose"}, mScratch).status, 2);
    EXPECT_EQ(runRender({"info", "a.so", "b.so"}, mScratch).status, 2);
    EXPECT_EQ(runRender({"frobnicate"}, mScratch).status, 2);
    const auto help = runRender({"info", "--help"}, mScratch);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vantrel-render info"), std::string::npos);
}

} // namespace
