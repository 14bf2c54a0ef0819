// The instrument driven through the format-neutral interface alone (this binary links no
// plug-in format) renders exactly the samples of the VST 2.4 library, loaded through its
// binary interface, for the same parameters, MIDI, input, host time, rate and block pattern.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "instrument/Vantrel.h"
#include "support/CoreBinding.h"
#include "support/PluginFixture.h"

namespace
{

struct Event
{
    int frame; // from the start of the render
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

struct Setting
{
    int index;
    float normalized; // what a VST 2.4 host can say: a single-precision number
};

struct Case
{
    const char* name;
    double sampleRate;
    std::vector<int> blockPattern; // cycled through
    std::vector<Setting> settings;
    std::vector<Event> events;
    int frames;
    bool hostTime;  // the host reports a playing transport
    bool hostInput; // a test tone on the inputs
};

std::vector<double> Tone(int frames, double hz, double rate)
{
    std::vector<double> tone(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        tone[static_cast<size_t>(i)] = 0.5 * std::sin(2.0 * M_PI * hz * i / rate);
    }
    return tone;
}

// A playing transport at 128 BPM, two bars in.
constexpr double kTempo = 128.0;
constexpr double kPpq = 8.0;

struct Output
{
    std::vector<double> left;
    std::vector<double> right;
};

// Walks the case's blocks, giving each its events (offsets within the block) and its input.
template <typename SendEvent, typename ProcessBlock>
Output Walk(const Case& c, SendEvent sendEvent, ProcessBlock processBlock)
{
    Output out;
    out.left.assign(static_cast<size_t>(c.frames), 0.0);
    out.right.assign(static_cast<size_t>(c.frames), 0.0);
    const std::vector<double> input =
        c.hostInput ? Tone(c.frames, 220.0, c.sampleRate) : std::vector<double>();
    for (int start = 0, block = 0; start < c.frames; ++block)
    {
        const int size = std::min(
            c.blockPattern[static_cast<size_t>(block) % c.blockPattern.size()], c.frames - start);
        for (const Event& e : c.events)
        {
            if (e.frame >= start && e.frame < start + size)
            {
                sendEvent(e.frame - start, e);
            }
        }
        const double* in = c.hostInput ? input.data() + start : nullptr;
        processBlock(size, in, out.left.data() + start, out.right.data() + start);
        start += size;
    }
    return out;
}

Output RenderThroughVst2(const Case& c)
{
    auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    EXPECT_NE(vst, nullptr);
    if (!vst)
    {
        return {};
    }
    if (c.hostTime)
    {
        VstTimeInfo& time = vst->Host().time;
        time.sampleRate = c.sampleRate;
        time.tempo = kTempo;
        time.ppqPos = kPpq;
        time.barStartPos = kPpq;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                     kVstTimeSigValid;
        vst->Host().answerTime = true;
    }
    const int largest = *std::max_element(c.blockPattern.begin(), c.blockPattern.end());
    vst->Start(c.sampleRate, largest);
    for (const Setting& s : c.settings)
    {
        vst->SetParameter(s.index, s.normalized);
    }
    return Walk(
        c, [&](int offset, const Event& e) { vst->Midi(offset, e.status, e.data1, e.data2); },
        [&](int frames, const double* in, double* left, double* right)
        { vst->ProcessBlock(frames, left, right, in, in); });
}

Output RenderThroughCore(const Case& c)
{
    Vantrel plug;
    // What every format's entry point does before handing the instance over.
    plug.FillEmptySlots("Empty");
    vtest::CoreBinding core(plug);
    if (c.hostTime)
    {
        core.time.tempo = kTempo;
        core.time.samplePos = 0.0;
        core.time.ppqPos = kPpq;
        core.time.lastBarPos = kPpq;
        core.time.transportIsRunning = true;
    }
    const int largest = *std::max_element(c.blockPattern.begin(), c.blockPattern.end());
    core.Start(c.sampleRate, largest);
    for (const Setting& s : c.settings)
    {
        core.SetParameter(s.index, static_cast<double>(s.normalized));
    }
    return Walk(
        c,
        [&](int offset, const Event& e)
        {
            MidiMessage msg;
            msg.offset = offset;
            msg.status = e.status;
            msg.data1 = e.data1;
            msg.data2 = e.data2;
            core.Midi(msg);
        },
        [&](int frames, const double* in, double* left, double* right)
        { core.Process(in, in, left, right, frames); });
}

// Chords, releases, a pitch bend and the mod wheel: enough to move every voice and source.
std::vector<Event> Performance(int frames)
{
    const int q = frames / 8;
    return {
        {0, 0x90, 48, 100},       {3, 0x90, 55, 90},          {q + 17, 0x90, 64, 110},
        {q + 17, 0xB0, 1, 64},    {2 * q, 0xE0, 0, 96},       {3 * q + 5, 0x80, 55, 0},
        {4 * q, 0x90, 72, 127},   {5 * q - 1, 0xB0, 64, 127}, {5 * q, 0x80, 48, 0},
        {6 * q + 9, 0xB0, 64, 0}, {7 * q, 0x80, 64, 0},       {7 * q + 1, 0x80, 72, 0},
    };
}

const std::vector<Case>& Cases()
{
    // Parameter numbers as the table gives them (kFinal, kCutoff, ...).
    static const std::vector<Case> cases = {
        {"factory program, steady blocks",
         44100.0,
         {512},
         {},
         Performance(44100),
         44100,
         false,
         false},
        {"ragged blocks at 48 kHz",
         48000.0,
         {1, 37, 480, 1000, 64},
         {},
         Performance(48000),
         48000,
         false,
         false},
        {"parameters moved, tempo-synced modulation",
         96000.0,
         {256, 1024, 3},
         {{kCutoff, 0.375f},
          {kPeak, 0.75f},
          {kMg1Host, 0.5f},
          {kFmMod, 1.0f},
          {kFmMg1, 0.25f},
          {kEnsemble, 1.0f},
          {kResIntensity, 0.5f}},
         Performance(48000),
         48000,
         true,
         false},
        {"host input through the resonators",
         44100.0,
         {128, 333},
         {{kResMix, 0.625f}, {kResIntensity, 0.75f}, {kResFreq1, 0.25f}},
         Performance(22050),
         22050,
         false,
         true},
    };
    return cases;
}

class CoreBindingTest : public ::testing::TestWithParam<size_t>
{
  protected:
    vtest::ScopedConfigHome home;
};

TEST_P(CoreBindingTest, RendersTheSamplesOfTheVst2Library)
{
    const Case& c = Cases()[GetParam()];
    SCOPED_TRACE(c.name);
    const Output vst = RenderThroughVst2(c);
    const Output core = RenderThroughCore(c);
    ASSERT_EQ(vst.left.size(), static_cast<size_t>(c.frames));
    ASSERT_EQ(core.left.size(), vst.left.size());
    double peak = 0.0;
    for (size_t i = 0; i < vst.left.size(); ++i)
    {
        peak = std::max(peak, std::fabs(vst.left[i]));
        // Bit for bit: the same arithmetic, not merely close.
        ASSERT_EQ(std::memcmp(&vst.left[i], &core.left[i], sizeof(double)), 0)
            << "left sample " << i << ": " << vst.left[i] << " vs " << core.left[i];
        ASSERT_EQ(std::memcmp(&vst.right[i], &core.right[i], sizeof(double)), 0)
            << "right sample " << i << ": " << vst.right[i] << " vs " << core.right[i];
    }
    // A render of silence would prove nothing.
    EXPECT_GT(peak, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreBindingTest, ::testing::Range<size_t>(0, 4));

} // namespace
