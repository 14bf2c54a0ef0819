// The factory bank played as a musician steps through it, through the loaded library: each
// program's phrase for its kind (the wheel brought in where the program listens to it), a held
// four-note chord with the wheel half up, and eight-note chords at full velocity across the
// keyboard. Each program's figures (level against the bank's median, width, loudest octave
// band, brightness, attack, DC offset) lie inside its category's windows, the ones
// render-programs marks its page with; none is silent, none clips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ProgramOverview.h"
#include "cli/ProgramPhrases.h"
#include "support/HostTransport.h"
#include "support/PluginFixture.h"

namespace
{
using vantrel::host::ProgramKind;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kPrograms = 64;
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
    bool ensemble = false;
    vantrel::host::SoundFigures figures;
    double phraseRmsDb = 0.0;
    double phrasePeak = 0.0;
    double chordRmsDb = 0.0;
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
    {
        sum += out.left[i] * out.left[i] + out.right[i] * out.right[i];
    }
    return end > begin ? std::sqrt(sum / (2.0 * static_cast<double>(end - begin))) : 0.0;
}

double StereoPeak(const vtest::StereoBuffer& out)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        peak = std::max({peak, std::abs(out.left[i]), std::abs(out.right[i])});
    }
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
    {
        events.push_back({0, 0xB0, 1, static_cast<uint8_t>(wheel)});
    }
    for (int key : keys)
    {
        events.push_back({0, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    }
    for (int key : keys)
    {
        events.push_back({offFrame, 0x80, static_cast<uint8_t>(key), 0});
    }
    return events;
}

Levels Measure(int program)
{
    Levels levels;
    vtest::HostTransport transport(kRate, vantrel::host::kPhraseTempo);
    auto plug = LoadProgram(program);
    if (!plug)
    {
        return levels;
    }
    char name[kVstMaxProgNameLen + 40] = {};
    plug->Dispatch(effGetProgramNameIndexed, program, 0, name);
    levels.name = name;
    levels.kind = vantrel::host::programKind(levels.name);
    for (int i = 0; i < plug->Effect()->numParams; ++i)
    {
        char parameterName[64] = {};
        plug->Dispatch(effGetParamName, i, 0, parameterName);
        const std::string display = plug->ParameterDisplay(i);
        levels.wheel = levels.wheel || vantrel::host::selectsModWheel(parameterName, display);
        levels.ensemble = levels.ensemble || vantrel::host::showsEnsembleOn(parameterName, display);
    }

    // The phrase, as render-programs plays it.
    const vantrel::host::Phrase phrase = vantrel::host::phraseFor(levels.name, levels.wheel);
    std::vector<vtest::MidiEvent> events;
    for (const auto& e : vantrel::host::phraseEvents(phrase, transport.SamplesPerBeat()))
    {
        events.push_back({static_cast<int>(e.sample), e.bytes[0], e.bytes[1], e.bytes[2]});
    }
    const auto phraseEnd = static_cast<std::size_t>(
        std::llround(vantrel::host::phraseEndBeat(phrase) * transport.SamplesPerBeat()));
    const auto played = transport.Render(
        *plug, static_cast<int>(phraseEnd) + static_cast<int>(kRate), kBlock, events);
    levels.phrasePeak = StereoPeak(played);
    // The same render through the overview's meter, as render-programs measures it.
    vantrel::host::LevelMeter meter(static_cast<int64_t>(phraseEnd));
    const double* channels[2] = {played.left.data(), played.right.data()};
    meter.add(channels, 2, static_cast<int32_t>(played.left.size()));
    const vantrel::host::PhraseNote first = vantrel::host::firstNote(phrase);
    levels.figures =
        meter.figures(kRate, std::llround(first.startBeat * transport.SamplesPerBeat()),
                      std::llround(first.lengthBeats * transport.SamplesPerBeat()));
    levels.phraseRmsDb = levels.figures.rmsDb;

    // A held Am7 with the wheel half up, on a fresh instance.
    const int chordFrames = static_cast<int>(kChordSeconds * kRate);
    plug = LoadProgram(program);
    vtest::HostTransport chordTransport(kRate, vantrel::host::kPhraseTempo);
    const auto chord = chordTransport.Render(*plug, chordFrames, kBlock,
                                             Chord({57, 60, 64, 67}, 90, chordFrames, kWheelHalf));
    levels.chordRmsDb = Decibels(StereoRms(chord, chord.left.size() / 2, chord.left.size()));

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

const char* Mark(bool outside)
{
    return outside ? "!" : " ";
}

TEST(FactoryLevels, EveryProgramKeepsItsCategorysWindows)
{
    vtest::ScopedConfigHome home;
    std::vector<Levels> bank;
    for (int program = 0; program < kPrograms; ++program)
    {
        bank.push_back(Measure(program));
    }
    ASSERT_EQ(bank.size(), static_cast<std::size_t>(kPrograms));

    // The median over the programs of the seven kinds ("Init" is a starting point, not a sound).
    std::vector<double> phraseLevels;
    std::vector<double> chordLevels;
    for (const Levels& l : bank)
    {
        if (l.kind == ProgramKind::Other)
        {
            continue;
        }
        phraseLevels.push_back(l.phraseRmsDb);
        chordLevels.push_back(l.chordRmsDb);
    }
    ASSERT_EQ(phraseLevels.size(), static_cast<std::size_t>(kPrograms - 1));
    const double median = vantrel::host::medianLevelDb(phraseLevels);

    // The table a sound designer reads: every figure, "!" where it leaves its window.
    std::printf("%2s  %-28s %-8s %3s %7s  %6s  %6s  %5s  %6s  %7s  %6s  %6s  %7s\n", "#", "name",
                "kind", "", "RMS", "peak", "width", "bal", "band", "centroid", "attack", "DC",
                "chord");
    for (std::size_t i = 0; i < bank.size(); ++i)
    {
        const Levels& l = bank[i];
        const auto& f = l.figures;
        const auto marks =
            vantrel::host::outsideWindows(f, vantrel::host::windowsFor(l.kind, l.ensemble), median);
        std::printf("%2zu  %-28s %-8s %1s%1s %6.1f%s %6.1f%s %6.1f%s %5.1f%s %6.0f%s %7.0f%s "
                    "%6.0f%s %6.1f%s %7.1f\n",
                    i, l.name.c_str(), vantrel::host::programKindName(l.kind), l.wheel ? "W" : "",
                    l.ensemble ? "E" : "", f.rmsDb, Mark(marks.level), f.peakDb, Mark(marks.peak),
                    f.widthDb, Mark(marks.width), f.balanceDb, Mark(marks.balance), f.bandHz,
                    Mark(marks.band), f.centroidHz, Mark(marks.centroid), f.attackMs,
                    Mark(marks.attack), f.dcDb, Mark(marks.dc), l.chordRmsDb);
    }
    PrintSpread("phrase RMS", phraseLevels);
    PrintSpread("held chord, wheel half, RMS", chordLevels);

    for (const Levels& l : bank)
    {
        SCOPED_TRACE(l.name + " (" + vantrel::host::programKindName(l.kind) +
                     (l.ensemble ? ", ensemble)" : ")"));
        EXPECT_GT(l.phrasePeak, kSilentPeak) << "silent in its phrase";
        EXPECT_LE(l.phrasePeak, kFullScale) << "clips in its phrase";
        const auto& f = l.figures;
        const auto marks =
            vantrel::host::outsideWindows(f, vantrel::host::windowsFor(l.kind, l.ensemble), median);
        EXPECT_FALSE(marks.level) << "level " << f.rmsDb - median << " dB from the median";
        EXPECT_FALSE(marks.width) << "width " << f.widthDb << " dB side against mid";
        EXPECT_FALSE(marks.balance) << "one channel " << f.balanceDb << " dB over the other";
        EXPECT_FALSE(marks.band) << "loudest octave band " << f.bandHz << " Hz";
        EXPECT_FALSE(marks.centroid) << "centroid " << f.centroidHz << " Hz";
        EXPECT_FALSE(marks.attack) << "attack " << f.attackMs << " ms";
        EXPECT_FALSE(marks.dc) << "DC offset " << f.dcDb << " dB under the level";
    }
}

// Eight keys struck together at full velocity with the wheel all the way up, from clusters at
// either end of the keyboard to chords spread over seven octaves: no program goes over full
// scale with any of them.
TEST(FactoryLevels, NoProgramClipsWithAnEightNoteChordAtFullVelocity)
{
    struct EightKeys
    {
        const char* shape;
        std::initializer_list<int> keys;
    };
    const EightKeys chords[] = {
        {"low cluster", {24, 26, 28, 29, 31, 33, 35, 36}},
        {"middle cluster", {60, 62, 64, 65, 67, 69, 71, 72}},
        {"high cluster", {96, 98, 100, 101, 103, 105, 107, 108}},
        {"C major over three octaves", {36, 48, 55, 60, 64, 67, 72, 76}},
        {"open fifths and thirds", {36, 43, 52, 60, 67, 76, 84, 91}},
        {"stacked fifths", {36, 43, 50, 57, 64, 71, 78, 85}},
        {"octaves of C", {24, 36, 48, 60, 72, 84, 96, 108}},
        {"two hands, wide", {28, 35, 40, 47, 76, 83, 88, 95}},
    };
    const int frames = static_cast<int>(kChordSeconds * kRate);
    vtest::ScopedConfigHome home;
    for (int program = 0; program < kPrograms; ++program)
    {
        double loudest = 0.0;
        const char* loudestShape = "";
        std::string name;
        for (const EightKeys& chord : chords)
        {
            auto plug = LoadProgram(program);
            ASSERT_TRUE(plug);
            char text[kVstMaxProgNameLen + 40] = {};
            plug->Dispatch(effGetProgramNameIndexed, program, 0, text);
            name = text;
            vtest::HostTransport transport(kRate, vantrel::host::kPhraseTempo);
            const double peak = StereoPeak(
                transport.Render(*plug, frames, kBlock, Chord(chord.keys, 127, frames / 2, 127)));
            if (peak > loudest)
            {
                loudest = peak;
                loudestShape = chord.shape;
            }
        }
        std::printf("%2d  %-28s %6.2f dBFS  (%s)\n", program, name.c_str(), Decibels(loudest),
                    loudestShape);
        EXPECT_LE(loudest, kFullScale) << name << " clips with the chord \"" << loudestShape
                                       << "\" at full velocity (" << Decibels(loudest) << " dB)";
    }
}
} // namespace
