// Golden renders: long performances through the whole instrument, each reduced to a hash of
// its output samples' bit patterns and compared exactly with the hash the instrument gave when
// the case was recorded. Any change in any voice's arithmetic, in the order the voices are
// mixed, or in the modulation that feeds them changes the hash; a speed-up must leave them all
// as they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/InstrumentHarness.h"

namespace
{

struct Setting
{
    int index;
    const char* text;
};

// One stretch of a performance: MIDI sent before its first block, then frames rendered.
struct Segment
{
    std::vector<vtest::MidiEvent> events;
    int frames;
};

struct GoldenCase
{
    const char* name;
    double sampleRate;
    std::vector<Setting> settings;
    std::vector<int> blockSizes;
    bool hostTime; // the host reports a playing transport at 128 BPM
    std::vector<Segment> segments;
    std::uint64_t expected;
};

// 64-bit FNV-1a over the samples' bytes.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// Every case sounds well above this peak level.
constexpr double kAudible = 0.05;

void HashInto(std::uint64_t& hash, const std::vector<double>& samples)
{
    for (double s : samples)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &s, sizeof bits);
        for (int b = 0; b < 8; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= kFnvPrime;
        }
    }
}

// 64 keys from 28 up, all at offset 0.
std::vector<vtest::MidiEvent> FullChord()
{
    std::vector<vtest::MidiEvent> events;
    for (int k = 0; k < 64; ++k)
    {
        events.push_back({0, 0x90, static_cast<std::uint8_t>(28 + k), 100});
    }
    return events;
}

// Notes starting and ending at odd offsets, with the pedal, bends and the wheel in between.
std::vector<Segment> BusyPerformance()
{
    std::vector<Segment> segments;
    std::vector<vtest::MidiEvent> first;
    for (int k = 0; k < 40; ++k)
    {
        first.push_back({(k * 13) % 500, 0x90, static_cast<std::uint8_t>(30 + 2 * k), 100});
    }
    segments.push_back({first, 24000});
    segments.push_back({{{3, 0xB0, 64, 127},
                         {17, 0xE0, 0, 90},
                         {40, 0xB0, 1, 100},
                         {101, 0x80, 30, 0},
                         {250, 0x80, 40, 0},
                         {333, 0x80, 52, 0}},
                        12000});
    std::vector<vtest::MidiEvent> releases;
    for (int k = 0; k < 20; ++k)
    {
        releases.push_back({k * 7, 0x80, static_cast<std::uint8_t>(60 + 2 * k), 0});
    }
    releases.push_back({200, 0xB0, 64, 0});
    releases.push_back({201, 0x90, 61, 100});
    releases.push_back({202, 0x90, 63, 100});
    segments.push_back({releases, 30000});
    segments.push_back({{{0, 0xB0, 123, 0}}, 20000});
    return segments;
}

// The recorded hashes were taken from the instrument before its key engine's speed-ups.
std::vector<GoldenCase> Cases()
{
    return {
        {"plain chord", 48000.0, {}, {512}, false, {{FullChord(), 96000}}, 0xa4a41e37b1fa4da1ull},
        {"square, cutoff swept every sample",
         48000.0,
         {{kWaveform, "Square"},
          {kCutoffMod, "on"},
          {kCutoffMg1, "1"},
          {kMg1Freq, "1500"},
          {kPeak, "0.5"},
          {kCutoff, "0.6"}},
         {512, 37, 1, 300},
         false,
         {{FullChord(), 48000}, {{{0, 0xB0, 18, 0}}, 48000}},
         0x34880c492bafadd5ull},
        {"keyed cutoff, envelope, resonance moving",
         44100.0,
         {{kWaveform, "Rect"},
          {kCutoffBalance, "1"},
          {kExpand, "0.5"},
          {kEnvAttack, "0.3"},
          {kEnvDecay, "0.4"},
          {kEnvSustain, "0.5"},
          {kEnvRelease, "Halp Damp"},
          {kEnvAttackSource, "MW"},
          {kPeak, "0.8"},
          {kCutoff, "0.5"},
          {kCutoffMod, "on"},
          {kCutoffMg1, "0.3"},
          {kMg1Freq, "40"}},
         {441, 64, 7},
         false,
         BusyPerformance(),
         0xb6e13bd5e61bd375ull},
        {"everything, host tempo",
         48000.0,
         {{kResIntensity, "0.5"},
          {kEnsemble, "on"},
          {kAmMod, "on"},
          {kAmIntensity, "0.5"},
          {kVca1Geg, "on"},
          {kVca2Vp1, "on"},
          {kMg1Freq, "390"},
          {kFmMod, "on"},
          {kFmMg1, "0.3"},
          {kCutoffMod, "on"},
          {kCutoffMg1, "0.5"},
          {kWaveform, "PWM"},
          {kPwmIntensity, "80"},
          {kResMod, "on"},
          {kResCutoffSource, "S/H"},
          {kResExt, "0.5"},
          {kShHost, "1/16"},
          {kMg2Host, "1/8"},
          {kGegSource, "Clk1"},
          {kClk1Source, "1/16"},
          {kClk2Source, "1/8T"},
          {kEnvReleaseSource, "Clk2"},
          {kGegTrigger, "1"},
          {kEnvHold, "on"},
          {kUseHold, "off"},
          {kDirect, "0.4"},
          {kResMix, "0.3"}},
         {512, 100},
         true,
         BusyPerformance(),
         0xf58358a0e9e7d35dull},
    };
}

TEST(Golden, LongRendersKeepTheirRecordedSamples)
{
    for (const GoldenCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        vtest::InstrumentHarness h(c.sampleRate, 512);
        for (const Setting& s : c.settings)
        {
            ASSERT_TRUE(h.Plugin().SetParameterText(s.index, s.text)) << s.index << " " << s.text;
        }
        if (c.hostTime)
        {
            VstTimeInfo& t = h.Plugin().Host().time;
            t.sampleRate = c.sampleRate;
            t.tempo = 128.0;
            t.timeSigNumerator = 4;
            t.timeSigDenominator = 4;
            t.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
            h.Plugin().Host().answerTime = true;
        }
        std::uint64_t hash = kFnvOffset;
        double frames = 0.0;
        double loudest = 0.0;
        // The host's song position moves on with every rendered sample.
        for (const Segment& s : c.segments)
        {
            for (const vtest::MidiEvent& e : s.events)
            {
                h.Plugin().Midi(e.offset, e.status, e.data1, e.data2);
            }
            int left = s.frames;
            std::size_t next = 0;
            while (left > 0)
            {
                const int block = std::min(left, c.blockSizes[next++ % c.blockSizes.size()]);
                VstTimeInfo& t = h.Plugin().Host().time;
                t.samplePos = frames;
                t.ppqPos = frames / c.sampleRate * t.tempo / 60.0;
                const vtest::StereoBuffer out = h.Plugin().Render(block, block);
                HashInto(hash, out.left);
                HashInto(hash, out.right);
                for (std::size_t i = 0; i < out.left.size(); ++i)
                {
                    loudest = std::max({loudest, std::abs(out.left[i]), std::abs(out.right[i])});
                }
                left -= block;
                frames += block;
            }
        }
        // A hash of silence would guard nothing.
        EXPECT_GT(loudest, kAudible);
        EXPECT_EQ(hash, c.expected) << std::hex << "0x" << hash << std::dec << " " << loudest;
    }
}

} // namespace
