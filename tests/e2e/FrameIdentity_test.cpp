// The instrument as a host first meets it: loaded with dlopen, created through its entry
// point, asked who it is.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Version.h"
#include "vst2/vst2.h"

namespace
{
// Host callback given to the entry point. It answers only the version query, with kVstVersion, and
// returns 0 for every other opcode, so the plug-in meets a host that offers nothing more: no time
// info and no automation replies.
intptr_t SilentHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// A fresh settings folder for every test, so no user's configuration is read or written.
std::string FreshConfigHome()
{
    // mkdtemp fills in the six X's in place, so the array must be writable, and `made` points into
    // it until the string is returned.
    char folder[] = "/tmp/vantrel-e2e-XXXXXX";
    const char* made = mkdtemp(folder);
    // Both variables point at the new folder, so the plug-in's settings land there whichever one
    // it reads. This must happen before an Instance is created, because the configuration is made
    // when the plug-in is instantiated.
    setenv("XDG_CONFIG_HOME", made, 1);
    setenv("HOME", made, 1);
    return made;
}

// Owns the dlopen handle. RTLD_NOW resolves every symbol at load, so an unresolved one fails here
// rather than mid-test. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
// `handle` stays null on failure, and SetUp reports the reason.
struct Library
{
    Library() { handle = dlopen(VANTREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL); }
    ~Library()
    {
        if (handle)
        {
            dlclose(handle);
        }
    }
    void* handle = nullptr;
};

struct Instance
{
    // Looks up the named entry point and calls it with SilentHost. `effect` stays null if the
    // symbol is missing or the entry returns nothing, so tests assert on it before calling Call or
    // Text.
    explicit Instance(void* lib, const char* entry = "VSTPluginMain")
    {
        auto main = reinterpret_cast<VstPluginMainProc>(dlsym(lib, entry));
        effect = main ? main(SilentHost) : nullptr;
    }
    ~Instance()
    {
        if (effect)
        {
            // Closes the instance through its own dispatcher. After this the effect pointer must
            // not be touched again.
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
        }
    }
    intptr_t Call(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0)
    {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    // The buffer is zeroed, so an opcode that writes nothing reads back as an empty string. The
    // product-string check depends on this.
    std::string Text(int32_t op, int32_t index = 0)
    {
        char text[256] = {};
        Call(op, index, 0, text);
        return text;
    }
    AEffect* effect = nullptr;
};

// `lib` is a member, so the library is opened when the fixture is built, before SetUp makes the
// settings folder. Instances are locals of the test body, so they are closed before the library is
// unloaded.
struct FrameE2E : ::testing::Test
{
    void SetUp() override
    {
        configHome = FreshConfigHome();
        ASSERT_NE(lib.handle, nullptr) << dlerror();
    }
    std::string configHome;
    Library lib;
};

TEST_F(FrameE2E, BothEntryPointsGiveTheSameKindOfRecord)
{
    Instance a(lib.handle, "VSTPluginMain");
    Instance b(lib.handle, "main");
    ASSERT_NE(a.effect, nullptr);
    ASSERT_NE(b.effect, nullptr);
    // Each entry point must build its own record rather than hand back a shared one.
    EXPECT_NE(a.effect, b.effect);
    for (AEffect* e : {a.effect, b.effect})
    {
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, VST2_FOURCC('V', 't', 'r', 'l'));
        EXPECT_EQ(e->numParams, 96);
        EXPECT_EQ(e->numPrograms, 64);
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        EXPECT_EQ(e->initialDelay, 0);
        EXPECT_EQ(e->version, VANTREL_VERSION_PACKED);
        // The flags are compared as a whole, so any flag added or dropped fails the test.
        EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsCanDoubleReplacing |
                                effFlagsProgramChunks | effFlagsIsSynth | effFlagsCanMono |
                                effFlagsHasEditor);
    }
    EXPECT_EQ(a.Text(effGetEffectName), "Vantrel");
    EXPECT_EQ(a.Text(effGetVendorString), "Harrow Lane Music");
    EXPECT_EQ(a.Text(effGetProductString), "");
    EXPECT_EQ(a.Call(effGetVendorVersion), VANTREL_VERSION_NUMBER);
    EXPECT_EQ(a.Call(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(a.Call(effGetTailSize), 0);
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                            "sendVstMidiEvent", "receiveVstTimeInfo"})
    {
        // The query text goes in ptr, and 1 means yes. The const_cast is needed only because the
        // dispatcher takes a non-const void*.
        EXPECT_EQ(a.Call(effCanDo, 0, 0, const_cast<char*>(yes)), 1) << yes;
    }
}

TEST_F(FrameE2E, ExportsExactlyTheTwoEntryPoints)
{
    EXPECT_NE(dlsym(lib.handle, "VSTPluginMain"), nullptr);
    EXPECT_NE(dlsym(lib.handle, "main"), nullptr);
    // Nothing of ours leaks out under its own name.
    EXPECT_EQ(dlsym(lib.handle, "_ZN7VantrelC1Ev"), nullptr);
}

TEST_F(FrameE2E, ParametersShowTheirNamesAndDefaultTexts)
{
    Instance plug(lib.handle);
    ASSERT_NE(plug.effect, nullptr);
    // The factory bank's last program, "Init", holds every default.
    plug.Call(effSetProgram, 0, 63);
    ASSERT_EQ(plug.Text(effGetProgramName), "Init");
    struct Expect
    {
        int index;
        const char* name;
        const char* display;
        const char* label;
    };
    const Expect cases[] = {
        {0, "Final", "0.25", ""},         {5, "PB Range", "0", ""},
        {6, "Waveform", "Sawtooth", ""},  {7, "PWM Int", "50.0", "%"},
        {10, "Octave", "8'", ""},         {11, "FM Mod", "off", ""},
        {47, "MG1 Freq", "0.2", "Hz"},    {58, "GEG Trig", "Off", ""},
        {70, "VP2 Sel", "VP2 Input", ""}, {86, "Trg1 Src", "000    Bank Select", ""},
        {92, "Use Hold", "on", ""},       {94, "EM O.Rel", "0.000", ""},
        {95, "Res Mix", "-1.000", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(plug.Text(effGetParamName, c.index), c.name) << c.index;
        EXPECT_EQ(plug.Text(effGetParamDisplay, c.index), c.display) << c.index;
        EXPECT_EQ(plug.Text(effGetParamLabel, c.index), c.label) << c.index;
    }
    // A controller text keeps its trailing blank.
    plug.effect->setParameter(plug.effect, 86, 91.0f / 119.0f);
    EXPECT_EQ(plug.Text(effGetParamDisplay, 86), "091    Effects 1 Depth ");
    // "Waveform" from the host lands on a whole entry.
    plug.effect->setParameter(plug.effect, 6, 0.5f);
    EXPECT_EQ(plug.Text(effGetParamDisplay, 6), "Rect");
}

TEST_F(FrameE2E, FirstStartCreatesTheConfigurationAndLeavesTheLocaleAlone)
{
    // A null query reads the locale without changing it. It is copied into a string because the
    // next setlocale call may overwrite the returned text.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    Instance plug(lib.handle);
    ASSERT_NE(plug.effect, nullptr);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    struct stat st
    {
    };
    const std::string ini = configHome + "/HarrowLaneMusic/vantrel.ini";
    ASSERT_EQ(stat(ini.c_str(), &st), 0) << ini;
    // A first start leaves an empty ini file in the vendor folder under the fresh settings home.
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(FrameE2E, DisplayTextsKeepTheDecimalPointUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null when the locale is not installed, so the test is skipped rather than
    // failed.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    {
        Instance plug(lib.handle);
        ASSERT_NE(plug.effect, nullptr);
        EXPECT_EQ(plug.Text(effGetParamDisplay, 0), "0.25");
        // Under a locale whose decimal mark is a comma, "12.5" must still parse, and 1 signals
        // that it was accepted.
        EXPECT_EQ(plug.Call(effString2Parameter, 52, 0, const_cast<char*>("12.5")), 1);
        EXPECT_EQ(plug.Text(effGetParamDisplay, 52), "12.5");
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(FrameE2E, ProcessingBeforeAnyResetAndAfterRateChanges)
{
    Instance plug(lib.handle);
    ASSERT_NE(plug.effect, nullptr);
    // The outputs start at 1.0 and are overwritten by every pass. Only the last pass, at 22050 Hz,
    // is checked for finite samples.
    std::vector<double> inL(512, 0.0), inR(512, 0.0), outL(512, 1.0), outR(512, 1.0);
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    // A host that never set the rate or resumed: buffers for 44100 Hz exist.
    plug.effect->processDoubleReplacing(plug.effect, in, out, 512);
    // Each round sets rate and block size while suspended, resumes, processes one block and
    // suspends again. The list covers a repeated rate, a rise, and a drop to 999 Hz.
    for (double rate : {44100.0, 44100.0, 96000.0, 999.0, 22050.0})
    {
        plug.Call(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        plug.Call(effSetBlockSize, 0, 512);
        plug.Call(effMainsChanged, 0, 1);
        plug.effect->processDoubleReplacing(plug.effect, in, out, 512);
        plug.Call(effMainsChanged, 0, 0);
    }
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE(std::isfinite(outL[static_cast<size_t>(i)]));
        ASSERT_TRUE(std::isfinite(outR[static_cast<size_t>(i)]));
    }
}
} // namespace
