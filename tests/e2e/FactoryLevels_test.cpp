// The factory bank played as a musician steps through it, through the loaded library: each
// program's phrase for its kind (the wheel brought in where the program listens to it), a held
// four-note chord with the wheel half up, and an eight-note chord at full velocity. Programs of
// one kind sit near the bank's median level, none is silent, none clips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ProgramPhrases.h"
#include "support/HostTransport.h"
#include "support/PluginFixture.h"

namespace
{
using vantrel::host::ProgramKind;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kPrograms = 64;
// Pads, keys, leads and basses within this many dB of the bank's median phrase level; the
// sequences, effects and drums, whose level moves with their pattern, within the wider window.
constexpr double kTonalWindowDb = 6.0;
constexpr double kPatternWindowDb = 10.0;
// Below this peak a phrase counts as silent (-60 dBFS).
constexpr double kSilentPeak = 1e-3;
constexpr double kFullScale = 1.0;
// The chords are held this long; the level is taken over their second half, when attacks have
// settled.
constexpr double kChordSeconds = 3.0;
constexpr uint8_t kWheelHalf = 64;

struct Levels
{
    std::string name;
    ProgramKind kind = ProgramKind::Other;
    bool wheel = false;
    double phraseRmsDb = 0.0;
    double phrasePeak = 0.0;
    double chordRmsDb = 0.0;
    double fullChordPeak = 0.0;
};

double Decibels(double level)
{
    return 20.0 * std::log10(std::max(level, 1e-12));
}

// Root mean square of both channels together over [begin, end), and the peak of both over all.
double StereoRms(const vtest::StereoBuffer& out, std::size_t begin, std::size_t end)
{
    end = std::min(end, out.left.size());
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += out.left[i] * out.left[i] + out.right[i] * out.right[i];
    return end > begin ? std::sqrt(sum / (2.0 * static_cast<double>(end - begin))) : 0.0;
}

double StereoPeak(const vtest::StereoBuffer& out)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < out.left.size(); ++i)
        peak = std::max({peak, std::abs(out.left[i]), std::abs(out.right[i])});
    return peak;
}

std::unique_ptr<vtest::PluginInstance> LoadProgram(int program)
{
    auto plug = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    if (plug)
    {
        plug->Start(kRate, kBlock);
        plug->Dispatch(effSetProgram, 0, program);
    }
    return plug;
}

std::vector<vtest::MidiEvent> Chord(std::initializer_list<int> keys, int velocity, int offFrame,
                                    int wheel)
{
    std::vector<vtest::MidiEvent> events;
    if (wheel > 0)
        events.push_back({0, 0xB0, 1, static_cast<uint8_t>(wheel)});
    for (int key : keys)
        events.push_back({0, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    for (int key : keys)
        events.push_back({offFrame, 0x80, static_cast<uint8_t>(key), 0});
    return events;
}

Levels Measure(int program)
{
    Levels levels;
    vtest::HostTransport transport(kRate, vantrel::host::kPhraseTempo);
    auto plug = LoadProgram(program);
    if (!plug)
        return levels;
    char name[kVstMaxProgNameLen + 40] = {};
    plug->Dispatch(effGetProgramNameIndexed, program, 0, name);
    levels.name = name;
    levels.kind = vantrel::host::programKind(levels.name);
    for (int i = 0; i < plug->Effect()->numParams; ++i)
    {
        char parameterName[64] = {};
        plug->Dispatch(effGetParamName, i, 0, parameterName);
        levels.wheel = levels.wheel ||
                       vantrel::host::selectsModWheel(parameterName, plug->ParameterDisplay(i));
    }

    // The phrase, as render-programs plays it.
    const vantrel::host::Phrase phrase = vantrel::host::phraseFor(levels.name, levels.wheel);
    std::vector<vtest::MidiEvent> events;
    for (const auto& e : vantrel::host::phraseEvents(phrase, transport.SamplesPerBeat()))
        events.push_back({static_cast<int>(e.sample), e.bytes[0], e.bytes[1], e.bytes[2]});
    const auto phraseEnd = static_cast<std::size_t>(
        std::llround(vantrel::host::phraseEndBeat(phrase) * transport.SamplesPerBeat()));
    const auto played = transport.Render(
        *plug, static_cast<int>(phraseEnd) + static_cast<int>(kRate), kBlock, events);
    levels.phraseRmsDb = Decibels(StereoRms(played, 0, phraseEnd));
    levels.phrasePeak = StereoPeak(played);

    // A held Am7 with the wheel half up, on a fresh instance.
    const int chordFrames = static_cast<int>(kChordSeconds * kRate);
    plug = LoadProgram(program);
    vtest::HostTransport chordTransport(kRate, vantrel::host::kPhraseTempo);
    const auto chord = chordTransport.Render(*plug, chordFrames, kBlock,
                                             Chord({57, 60, 64, 67}, 90, chordFrames, kWheelHalf));
    levels.chordRmsDb = Decibels(StereoRms(chord, chord.left.size() / 2, chord.left.size()));

    // Eight keys over three octaves struck at full velocity, the wheel all the way up.
    plug = LoadProgram(program);
    vtest::HostTransport fullTransport(kRate, vantrel::host::kPhraseTempo);
    const auto full =
        fullTransport.Render(*plug, chordFrames, kBlock,
                             Chord({36, 48, 55, 60, 64, 67, 72, 76}, 127, chordFrames / 2, 127));
    levels.fullChordPeak = StereoPeak(full);
    return levels;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const double at = fraction * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(at));
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

void PrintSpread(const char* what, const std::vector<double>& values)
{
    std::printf("%-28s median %6.1f  p10 %6.1f  p90 %6.1f  min %6.1f  max %6.1f dBFS\n", what,
                Percentile(values, 0.5), Percentile(values, 0.1), Percentile(values, 0.9),
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

TEST(FactoryLevels, EveryProgramSoundsNearItsKindsLevelWithoutClipping)
{
    vtest::ScopedConfigHome home;
    std::vector<Levels> bank;
    for (int program = 0; program < kPrograms; ++program)
        bank.push_back(Measure(program));
    ASSERT_EQ(bank.size(), static_cast<std::size_t>(kPrograms));

    // The median over the programs of the seven kinds ("Init" is a starting point, not a sound).
    std::vector<double> phraseLevels;
    std::vector<double> chordLevels;
    for (const Levels& l : bank)
    {
        if (l.kind == ProgramKind::Other)
            continue;
        phraseLevels.push_back(l.phraseRmsDb);
        chordLevels.push_back(l.chordRmsDb);
    }
    ASSERT_EQ(phraseLevels.size(), static_cast<std::size_t>(kPrograms - 1));
    const double median = Percentile(phraseLevels, 0.5);

    std::printf("%2s  %-28s %-8s %2s %8s %8s %8s %8s\n", "#", "name", "kind", "MW", "phrase",
                "peak", "chord", "8x127pk");
    for (std::size_t i = 0; i < bank.size(); ++i)
    {
        const Levels& l = bank[i];
        std::printf("%2zu  %-28s %-8s %2s %8.1f %8.3f %8.1f %8.3f\n", i, l.name.c_str(),
                    vantrel::host::programKindName(l.kind), l.wheel ? "MW" : "", l.phraseRmsDb,
                    l.phrasePeak, l.chordRmsDb, l.fullChordPeak);
    }
    PrintSpread("phrase RMS", phraseLevels);
    PrintSpread("held chord, wheel half, RMS", chordLevels);

    for (const Levels& l : bank)
    {
        SCOPED_TRACE(l.name);
        EXPECT_GT(l.phrasePeak, kSilentPeak) << "silent in its phrase";
        EXPECT_LE(l.phrasePeak, kFullScale) << "clips in its phrase";
        EXPECT_LE(l.fullChordPeak, kFullScale) << "clips with eight keys at full velocity";
        if (l.kind == ProgramKind::Other)
            continue;
        const bool tonal = l.kind == ProgramKind::Pad || l.kind == ProgramKind::Keys ||
                           l.kind == ProgramKind::Lead || l.kind == ProgramKind::Bass;
        const double window = tonal ? kTonalWindowDb : kPatternWindowDb;
        EXPECT_NEAR(l.phraseRmsDb, median, window)
            << vantrel::host::programKindName(l.kind) << " away from the bank's median";
    }
}
} // namespace
