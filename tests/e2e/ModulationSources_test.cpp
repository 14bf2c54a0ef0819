// Every modulation source, selected into "FM Src", moves the pitch of a held key by its value
// times "FM GEG", measured from the rendered output through the loaded plug-in; a source in
// "fC Src" moves the filter's cutoff, heard as brightness.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/HostTransport.h"
#include "support/Patch.h"
#include "support/Signal.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr int kKey = 60;
// "FM GEG" of 1536 pitch steps: one octave (12 · 128) for a source at 1 (5 volts).
constexpr double kDepth = 1536.0;

// Pitch index p (1/128 semitone above MIDI note 0) to Hz: tempered semitones, linear in
// frequency between them.
double PitchToHz(double pitch)
{
    const auto tempered = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    const int semitone = static_cast<int>(pitch) / 128;
    const double fraction = (pitch - semitone * 128) / 128.0;
    return tempered(semitone) + (tempered(semitone + 1) - tempered(semitone)) * fraction;
}

vtest::MidiEvent Cc(int controller, int value)
{
    return {0, 0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)};
}

struct SourceCase
{
    const char* name;
    std::vector<vtest::Setting> patch;
    std::vector<vtest::MidiEvent> events; // before the note
    double value;                         // the source's value while measured, from its definition
    double tolerance = 0.0;               // pitch steps, for sources that move while measured
};

class FmSource : public ::testing::TestWithParam<SourceCase>
{
};

// MG1 as a square at 0.05 Hz: its cycle starts on the second sample with the +1 half, which
// lasts 10 s, so it reads +1 throughout the render.
const std::vector<vtest::Setting> kMg1High = {
    {kMg1Wave, "Square"}, {kMg1Freq, "0.05"}, {kMg1Select, "MG1"}};

const SourceCase kSources[] = {
    // "off" in "FM Src" is the GEG's main output, idle at -1 with "Positive".
    {"off", {{kFmSource, "off"}}, {}, -1.0},
    {"GEG", {{kFmSource, "GEG"}}, {}, -1.0},
    // Started by the key ("GEG Trig" 1) and holding at full level after 20 ms.
    {"GEplus", {{kFmSource, "GE+"}, {kGegTrigger, "1"}}, {}, 1.0},
    // MG1 scaled by "MG1 MSrc" = MW+ at 64/127.
    {"MG",
     {{kFmSource, "MG"},
      {kMg1Wave, "Square"},
      {kMg1Freq, "0.05"},
      {kMg1Select, "MG1"},
      {kMg1ModSource, "MW+"}},
     {Cc(1, 64)},
     64.0 / 127.0},
    // The same patch: MG1 itself is not scaled.
    {"MG1",
     {{kFmSource, "MG1"},
      {kMg1Wave, "Square"},
      {kMg1Freq, "0.05"},
      {kMg1Select, "MG1"},
      {kMg1ModSource, "MW+"}},
     {Cc(1, 64)},
     1.0},
    // A 0.01 Hz triangle (100000 control periods a cycle) starts at -1 and rises 4 / 100000 per
    // period: -0.992 at 0.2 s, the middle of the measurement; it moves by 0.004 (6 steps) on
    // either side.
    {"MG2", {{kFmSource, "MG2"}, {kMg2Freq, "0.01"}}, {}, -1.0 + 4.0 * 199.0 / 99999.0, 8.0},
    // Sampling MW+ at 100/127 twenty times a second: taken at the second control period.
    {"SH", {{kFmSource, "S/H"}, {kShInput, "MW+"}, {kShFreq, "20"}}, {Cc(1, 100)}, 100.0 / 127.0},
    // (A - B) (s + 1) / 2 + B with s = 100/127.
    {"VP1",
     {{kFmSource, "VP1"}, {kVp1Source, "MW+"}, {kVp1A, "0.6"}, {kVp1B, "-0.2"}},
     {Cc(1, 100)},
     0.8 * (100.0 / 127.0 + 1.0) / 2.0 - 0.2},
    // A = -1, B = 1 inverts.
    {"VP2",
     {{kFmSource, "VP2"}, {kVp2Source, "MW+"}, {kVp2A, "-1"}, {kVp2B, "1"}},
     {Cc(1, 100)},
     -100.0 / 127.0},
    {"Key", {{kFmSource, "Key"}}, {}, kKey * 2.0 / 127.0 - 1.0},
    // Bend 12288: (12288 - 8192) / 8192 = 0.5; "PB Range" is 0, so only the source moves it.
    {"PB", {{kFmSource, "PB"}}, {{0, 0xE0, 0, 96}}, 0.5},
    {"PBplus", {{kFmSource, "PB+"}}, {{0, 0xE0, 0, 96}}, 0.75},
    {"MW", {{kFmSource, "MW"}}, {Cc(1, 32)}, 2.0 * 32.0 / 127.0 - 1.0},
    {"MWplus", {{kFmSource, "MW+"}}, {Cc(1, 32)}, 32.0 / 127.0},
    {"VC1", {{kFmSource, "VC1"}, {kVc1Source, "7"}}, {Cc(7, 100)}, 100.0 / 127.0},
    // The sustain pedal makes a 0/1 switch.
    {"VC2", {{kFmSource, "VC2"}, {kVc2Source, "64"}}, {Cc(64, 90)}, 1.0},
    {"VC3", {{kFmSource, "VC3"}, {kVc3Source, "11"}}, {Cc(11, 64)}, 64.0 / 127.0},
    {"VC4", {{kFmSource, "VC4"}, {kVc4Source, "74"}}, {Cc(74, 20)}, 20.0 / 127.0},
};

TEST_P(FmSource, MovesThePitchByItsValue)
{
    const SourceCase& c = GetParam();
    vtest::ScopedConfigHome home;
    std::vector<vtest::Setting> patch = {{kFmMod, "on"}, {kFmGeg, "1536"}};
    patch.insert(patch.end(), c.patch.begin(), c.patch.end());
    auto plugin = vtest::LoadPatched(kRate, patch);
    ASSERT_TRUE(plugin);
    for (const vtest::MidiEvent& e : c.events)
    {
        plugin->Midi(e.offset, e.status, e.data1, e.data2);
    }
    plugin->NoteOn(0, kKey);
    const vtest::StereoBuffer out = plugin->Render(static_cast<int>(0.3 * kRate), 512);

    // The pitch buffer truncates toward zero.
    const double steps = std::trunc(c.value * kDepth);
    const double hz = PitchToHz(kKey * 128 + steps);
    // The generators' frequencies are held to three decimals (see NotePitch); a moving source
    // adds its own span.
    const double tolerance = hz * 4e-5 + 0.005 + (PitchToHz(kKey * 128 + steps + c.tolerance) - hz);
    EXPECT_NEAR(vtest::MeasureFrequency(out.left, kRate, static_cast<std::size_t>(0.1 * kRate),
                                        out.left.size()),
                hz, tolerance)
        << "expected " << steps << " pitch steps";
}

INSTANTIATE_TEST_SUITE_P(AllEighteen, FmSource, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase>& p)
                         { return std::string(p.param.name); });

// Brightness of a tone: the RMS of its sample-to-sample difference over its own RMS, which
// for a single sine is 2 sin(π f / rate), rising with the frequency of what passes the filter.
double Brightness(const std::vector<double>& x, std::size_t begin)
{
    std::vector<double> difference;
    for (std::size_t i = begin + 1; i < x.size(); ++i)
    {
        difference.push_back(x[i] - x[i - 1]);
    }
    return vtest::Rms(difference, 0, difference.size()) / vtest::Rms(x, begin, x.size());
}

// "fC Src" with "fC GEG" 0.5 adds the source's value times 5376 cutoff steps: the idle GEG
// ("off", -1) closes the filter below its "Cutoff", "MW+" at 0 leaves it, "MW+" at 127 opens
// it. A sawtooth through it gets duller or brighter accordingly.
TEST(CutoffSource, MovesTheCutoffByItsValue)
{
    struct Case
    {
        const char* source;
        int wheel;
    };
    std::vector<double> brightness;
    for (const Case& c : {Case{"off", 0}, Case{"MW+", 0}, Case{"MW+", 127}})
    {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.wheel));
        vtest::ScopedConfigHome home;
        auto plugin = vtest::LoadPatched(
            kRate,
            {{kCutoff, "0.6"}, {kCutoffMod, "on"}, {kCutoffGeg, "0.5"}, {kCutoffSource, c.source}});
        ASSERT_TRUE(plugin);
        plugin->Controller(0, 1, c.wheel);
        plugin->NoteOn(0, 48);
        const vtest::StereoBuffer out = plugin->Render(static_cast<int>(0.4 * kRate), 512);
        // From 0.2 s: the cutoff glides to a new "Cutoff" over 100 control periods.
        const auto from = static_cast<std::size_t>(0.2 * kRate);
        ASSERT_GT(vtest::Rms(out.left, from, out.left.size()), 1e-3);
        brightness.push_back(Brightness(out.left, from));
    }
    EXPECT_LT(brightness[0] * 1.2, brightness[1]) << testing::PrintToString(brightness);
    EXPECT_LT(brightness[1] * 1.2, brightness[2]) << testing::PrintToString(brightness);
}

} // namespace
