/*
 * Drives a recording instrument through the plug-in record that IPlugVST::Attach builds, calling
 * the dispatcher and the record's process and parameter entry points the way a host would.
 * RecordingHost stands in for the host callback: it notes every opcode and answers time requests
 * from globals that a test fills in. RecordingPlug notes which hooks ran, the MIDI it received,
 * each block's length and the transport each block saw. The fixture builds a fresh instrument
 * before each test and closes it through effClose afterwards.
 */
#include "framework/vst2/IPlugVST.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A two-parameter instrument that records which hooks ran, in order.
class RecordingPlug : public IPlugBase
{
  public:
    RecordingPlug() : IPlugBase(Config())
    {
        GetParam(0)->InitDouble("Level", 0.5, 0, 1, 0.01, "dB", 2);
        // Kept static so the name pointers handed to InitEnum stay valid after the constructor
        // returns.
        static const char* const modes[] = {"Soft", "Hard"};
        GetParam(1)->InitEnum("Mode", 0, 2, modes);
    }
    // The tests below check these settings against the record: two parameters, four programs, MIDI
    // in and out, chunk programs and the instrument flag. A channelIO that lists both 1-1 and 2-2
    // is expected to give two inputs, two outputs and the mono flag.
    static IPlugConfig Config()
    {
        IPlugConfig c;
        c.nParams = 2;
        c.channelIO = "1-1 2-2";
        c.nPrograms = 4;
        c.effectName = "Recorder";
        c.vendorName = "Tests";
        // Reported through effGetVendorVersion as 10203: bytes 01, 02 and 03 become two decimal
        // digits each.
        c.vendorVersion = 0x00010203;
        c.uniqueID = VST2_FOURCC('T', 'e', 's', 't');
        c.doesMidiIn = true;
        c.doesMidiOut = true;
        c.programsAsChunks = true;
        c.isInstrument = true;
        return c;
    }
    void Reset() override { log.push_back("reset@" + std::to_string(GetSampleRate())); }
    void OnActivate(bool on) override { log.push_back(on ? "on" : "off"); }
    void OnParamChange(int i) override { log.push_back("param" + std::to_string(i)); }
    void ProcessMidiMsg(const MidiMessage& m) override { midi.push_back(m); }
    // Left output doubles the left input and right output adds 1 to the right input, so each
    // channel shows separately whether it passed through. When tinyFactor is set, left instead
    // gets a product that lands below the normal double range.
    void ProcessDoubleReplacing(double** in, double** out, int n) override
    {
        HostTimeInfo time;
        GetTime(time);
        times.push_back(time);
        for (int i = 0; i < n; ++i)
        {
            out[0][i] = tinyFactor > 0.0 ? tiny * tinyFactor : in[0][i] * 2.0;
            out[1][i] = in[1][i] + 1.0;
        }
        blocks.push_back(n);
    }
    std::vector<std::string> log;
    std::vector<MidiMessage> midi;
    std::vector<int> blocks;
    std::vector<HostTimeInfo> times;
    // A product whose arithmetic underflows: tiny * tinyFactor is below the normal range.
    volatile double tiny = 1e-300;
    volatile double tinyFactor = 0.0;
};

// The callback is a plain function, so what it records and answers lives in globals that SetUp
// resets.
std::vector<int32_t> gHostOpcodes;
VstTimeInfo gHostTime{};
bool gHostHasTime = false;
intptr_t RecordingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    gHostOpcodes.push_back(opcode);
    // Returning 0 is what the instrument receives when the host has no time to give;
    // HostTimeDefaultsWhenTheHostSaysNothing relies on this.
    if (opcode == audioMasterGetTime && gHostHasTime)
    {
        return reinterpret_cast<intptr_t>(&gHostTime);
    }
    return 0;
}

struct Fixture : ::testing::Test
{
    void SetUp() override
    {
        gHostOpcodes.clear();
        gHostHasTime = false;
        plug = new RecordingPlug();
        // Attach receives the host callback and the instrument and returns the record a host would
        // load.
        effect = IPlugVST::Attach(RecordingHost, *plug);
    }
    void TearDown() override
    {
        if (effect)
        {
            // Closing goes through the dispatcher, as a host would do it.
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
        }
    }
    intptr_t Call(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0)
    {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    RecordingPlug* plug = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(Fixture, RecordCarriesTheIdentity)
{
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(effect->numPrograms, 4);
    // Both counts are expected to be 2, the widest pair in "1-1 2-2".
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsCanDoubleReplacing |
                                 effFlagsProgramChunks | effFlagsIsSynth | effFlagsCanMono);
    EXPECT_EQ(Call(effGetVendorVersion), 10203);
    EXPECT_EQ(Call(effGetPlugCategory), kPlugCategSynth);
    char text[64] = {};
    Call(effGetEffectName, 0, 0, text);
    EXPECT_STREQ(text, "Recorder");
    // Both MIDI directions and time info are expected to be accepted because the config sets
    // doesMidiIn and doesMidiOut. An unknown capability such as "offline" is expected to answer 0.
    for (const char* yes :
         {"receiveVstEvents", "receiveVstMidiEvent", "sendVstMidiEvent", "receiveVstTimeInfo"})
    {
        EXPECT_EQ(Call(effCanDo, 0, 0, const_cast<char*>(yes)), 1) << yes;
    }
    EXPECT_EQ(Call(effCanDo, 0, 0, const_cast<char*>("offline")), 0);
}

TEST_F(Fixture, SuspendActivatesOffThenResetsAndResumeActivates)
{
    Call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Call(effSetBlockSize, 0, 256);
    Call(effMainsChanged, 0, 1);
    Call(effMainsChanged, 0, 0);
    // Setting the sample rate resets once and setting the block size resets again. Switching mains
    // on then logs "on". Switching off logs "off" and then a third reset.
    const std::vector<std::string> expected = {"reset@48000.000000", "reset@48000.000000", "on",
                                               "off", "reset@48000.000000"};
    EXPECT_EQ(plug->log, expected);
}

TEST_F(Fixture, ParametersAndTheirTexts)
{
    // Mode has two states. A normalized 0.8 is expected to snap to state 1, so Value() is 1.0,
    // getParameter reads back 1.0f and the display shows "Hard".
    effect->setParameter(effect, 1, 0.8f);
    EXPECT_EQ(plug->GetParam(1)->Value(), 1.0);
    EXPECT_EQ(effect->getParameter(effect, 1), 1.0f);
    char text[64] = {};
    Call(effGetParamDisplay, 1, 0, text);
    EXPECT_STREQ(text, "Hard");
    Call(effGetParamLabel, 0, 0, text);
    EXPECT_STREQ(text, "dB");
    Call(effGetParamName, 0, 0, text);
    EXPECT_STREQ(text, "Level");
    // The typed text "0.36" is read as a plain Level value, not a normalized one. The call is
    // expected to return 1 and to run OnParamChange for parameter 0.
    EXPECT_EQ(Call(effString2Parameter, 0, 0, const_cast<char*>("0.36")), 1);
    EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 0.36);
    EXPECT_EQ(plug->log.back(), "param0");
    // The editor's path informs the host.
    plug->SetParameter(0, 0.5, ParamSource::Editor);
    EXPECT_EQ(gHostOpcodes.back(), audioMasterAutomate);
    // A gesture on the panel is one edit for the host: begin, automation, end.
    gHostOpcodes.clear();
    plug->BeginInformHostOfParamChange(0);
    plug->SetParameter(0, 0.6, ParamSource::Editor);
    plug->EndInformHostOfParamChange(0);
    const std::vector<int32_t> edit = {audioMasterBeginEdit, audioMasterAutomate,
                                       audioMasterEndEdit};
    EXPECT_EQ(gHostOpcodes, edit);
}

TEST_F(Fixture, HostNonsenseReturnsQuietly)
{
    char text[64] = "untouched";
    // Index 2 equals nParams and 4 equals nPrograms, so each loop covers below-range,
    // just-past-the-end and far-off indices. None of them may write into text, which the check
    // after the loops confirms.
    for (int32_t index : {-1, 2, 1 << 30})
    {
        effect->setParameter(effect, index, 0.5f);
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
        EXPECT_EQ(Call(effGetParamDisplay, index, 0, text), 0);
    }
    for (int32_t program : {-1, 4, 1 << 30})
    {
        EXPECT_EQ(Call(effGetProgramNameIndexed, program, 0, text), 0);
    }
    EXPECT_STREQ(text, "untouched");
    for (int32_t op : {effGetParamName, effGetParamDisplay, effGetProgramName, effCanDo,
                       effGetChunk, effSetChunk, effProcessEvents, effEditGetRect, effGetEffectName,
                       effSetProgramName, effString2Parameter, effGetInputProperties})
    {
        Call(op, 0, 0, nullptr); // null pointers
    }
    EXPECT_EQ(Call(9999), 0);
    // A chunk with a negative size is expected to be refused with 0.
    EXPECT_EQ(Call(effSetChunk, 1, -5, text), 0);
    EXPECT_EQ(Call(effSetSampleRate, 0, 0, nullptr, -1.0f), 0);
    EXPECT_EQ(Call(effSetBlockSize, 0, -3), 0);
    // Program 64 is beyond the four programs, so the current program is expected to stay 0.
    EXPECT_EQ(Call(effSetProgram, 0, 64), 0);
    EXPECT_EQ(Call(effGetProgram), 0);
    // Pre-loading a non-null value shows whether the call wrote anything. This instrument has no
    // editor rectangle, so it is expected to store nullptr.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(Call(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    // Null buffers with a non-zero frame count must return without touching memory.
    effect->processReplacing(effect, nullptr, nullptr, 64);
    effect->processDoubleReplacing(effect, nullptr, nullptr, 64);
}

TEST_F(Fixture, EventsBecomeMidiMessagesWithOffsets)
{
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.deltaFrames = 17;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 60;
    on.midiData[2] = 100;
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    // The record's array is declared with two entries; hosts pass as many as they have.
    struct
    {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[3];
    } list{3, 0, {reinterpret_cast<VstEvent*>(&on), &sysex, nullptr}};
    Call(effProcessEvents, 0, 0, &list);
    ASSERT_EQ(plug->midi.size(), 1u);
    // deltaFrames becomes the message's offset within the block.
    EXPECT_EQ(plug->midi[0].offset, 17);
    EXPECT_EQ(plug->midi[0].status, 0x90);
    EXPECT_EQ(plug->midi[0].data1, 60);
    EXPECT_EQ(plug->midi[0].data2, 100);
}

TEST_F(Fixture, FloatBuffersAreConvertedAndLongBlocksCut)
{
    Call(effSetBlockSize, 0, 64);
    // 3000 frames is expected to be rendered in pieces of at most 1024, for example 1024, 1024 and
    // 952, which together cover the whole block.
    const int n = 3000; // longer than announced, and than the conversion buffers
    std::vector<float> inL(n, 0.25f), inR(n, -0.5f), outL(n), outR(n);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, in, out, n);
    // Left: 0.25 × 2 = 0.5. Right: -0.5 + 1 = 0.5. Both survive the float-to-double conversion and
    // back exactly.
    EXPECT_EQ(outL[0], 0.5f);
    EXPECT_EQ(outL[n - 1], 0.5f);
    EXPECT_EQ(outR[n - 1], 0.5f);
    int total = 0;
    for (int b : plug->blocks)
    {
        total += b;
        EXPECT_LE(b, 1024);
    }
    EXPECT_EQ(total, n);

    // A host without inputs: the product sees silence.
    std::vector<double> dL(16), dR(16);
    double* dout[2] = {dL.data(), dR.data()};
    // With null inputs the instrument is expected to see zeros: the left output is 0 × 2 = 0 and
    // the right output is 0 + 1 = 1.
    effect->processDoubleReplacing(effect, nullptr, dout, 16);
    EXPECT_EQ(dL[5], 0.0);
    EXPECT_EQ(dR[5], 1.0);
}

// A host block longer than the buffers is rendered in slices; each slice sees the transport
// where that slice begins, not where the host block began.
TEST_F(Fixture, SlicesOfALongBlockSeeTheTransportMoveOn)
{
    Call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    gHostTime = VstTimeInfo{};
    gHostTime.samplePos = 96000.0;
    gHostTime.sampleRate = 48000.0;
    gHostTime.ppqPos = 4.0;
    gHostTime.tempo = 120.0;
    gHostTime.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
    gHostHasTime = true;
    std::vector<double> l(3000), r(3000);
    double* out[2] = {l.data(), r.data()};
    effect->processDoubleReplacing(effect, nullptr, out, 3000);
    // Frames 0, 1024 and 2048 start the three slices of 3000.
    ASSERT_EQ(plug->times.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const double frames = 1024.0 * static_cast<double>(i);
        EXPECT_EQ(plug->times[i].samplePos, 96000.0 + frames);
        // At 120 BPM two beats pass each second. The second slice starts at ppq 4 + 1024 / 48000 ×
        // 2 ≈ 4.0427, and its samplePos is 97024.
        EXPECT_DOUBLE_EQ(plug->times[i].ppqPos, 4.0 + frames / 48000.0 * 2.0); // 2 beats a second
    }
    // A stopped transport stands still in every slice.
    gHostTime.flags &= ~kVstTransportPlaying;
    plug->times.clear();
    effect->processDoubleReplacing(effect, nullptr, out, 3000);
    // With the playing flag cleared, even the last slice, at frame 2048, still reports the host's
    // starting position.
    EXPECT_EQ(plug->times.back().samplePos, 96000.0);
}

// A decaying tail never reaches the host as subnormal samples, and the host's own floating-point
// settings are as they were after the block.
TEST_F(Fixture, RenderingFlushesSubnormalResultsAndRestoresTheHostsSettings)
{
    double left[4] = {1, 1, 1, 1};
    double right[4];
    double* outputs[2] = {left, right};
    // 1e-310 is below the smallest normal double, about 2.2e-308, so outside a block it stays
    // subnormal. Inside a block it is expected to be flushed to zero.
    plug->tinyFactor = 1e-10; // 1e-300 * 1e-10 lies below the normal range
    effect->processDoubleReplacing(effect, nullptr, outputs, 4);
    for (double v : left)
    {
        EXPECT_EQ(v, 0.0);
    }
    volatile double outside = plug->tiny * plug->tinyFactor;
    // The same product computed after the block must still be subnormal, which shows the host's
    // floating-point mode was put back.
    EXPECT_EQ(std::fpclassify(outside), FP_SUBNORMAL) << "outside a block, the host's rules hold";
}

TEST_F(Fixture, HostTimeDefaultsWhenTheHostSaysNothing)
{
    HostTimeInfo t;
    // A value that would survive if GetTime left the field untouched. With no host time, the
    // defaults are 120 BPM, ppq -1, 4 beats to the bar and a stopped transport.
    t.tempo = 99;
    plug->GetTime(t);
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.ppqPos, -1.0);
    EXPECT_EQ(t.numerator, 4);
    EXPECT_FALSE(t.transportIsRunning);
}
} // namespace
