// The overview page `render-programs` writes beside its WAV files: one row per program with its
// number, name, kind, level (RMS over the phrase and peak, dB full scale), stereo width, the
// octave band with most energy, brightness, attack time and DC offset, each marked where it
// falls outside its category's window, and a small spectrogram, so a bank can be looked
// through and its programs compared at a glance.
#pragma once

#include "cli/ProgramPhrases.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vantrel::host
{

// What a render of one program sounded like, the figures of a sound designer's first look.
struct SoundFigures
{
    double rmsDb = 0.0;      // both channels over the phrase, dB full scale
    double peakDb = 0.0;     // both channels over everything, dB full scale
    double widthDb = 0.0;    // side (L-R)/2 against mid (L+R)/2 over the phrase, dB
    double balanceDb = 0.0;  // the louder channel against the quieter over the phrase, dB
    double bandHz = 0.0;     // centre of the octave band with most energy (31.25 Hz .. 16 kHz)
    double centroidHz = 0.0; // centre of gravity of the phrase's power spectrum
    double attackMs = 0.0;   // from the first note-on until within 3 dB of that note's loudest
    double dcDb = 0.0;       // the larger channel mean over the phrase against the level, dB
};

// Collects a render: the level over the phrase (both channels together), the peak over
// everything, the sums that give width and offset, and per-frame copies for the spectrum, the
// attack and the spectrogram.
class LevelMeter
{
  public:
    // [main thread] The phrase ends after this many frames; the level is taken up to there.
    explicit LevelMeter(int64_t phraseFrames) : mPhraseFrames(phraseFrames) {}

    // [main thread] The next frames of the render, one pointer per channel. One channel counts
    // as both sides of a centred image.
    template <typename Sample>
    void add(const Sample* const* channels, int32_t channelCount, int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            double sum = 0.0;
            double squares = 0.0;
            for (int32_t c = 0; c < channelCount; ++c)
            {
                const auto sample = static_cast<double>(channels[c][i]);
                sum += sample;
                squares += sample * sample;
                mPeak = peakOf(mPeak, sample);
            }
            const double left = channelCount > 0 ? static_cast<double>(channels[0][i]) : 0.0;
            const double right = channelCount > 1 ? static_cast<double>(channels[1][i]) : left;
            if (mFrames < mPhraseFrames)
            {
                mSquares += squares;
                mPhraseSamples += channelCount;
                mLeftSum += left;
                mRightSum += right;
                mLeftSquares += left * left;
                mRightSquares += right * right;
                const double mid = (left + right) * 0.5;
                const double side = (left - right) * 0.5;
                mMidSquares += mid * mid;
                mSideSquares += side * side;
            }
            mMono.push_back(static_cast<float>(channelCount > 0 ? sum / channelCount : 0.0));
            mPower.push_back(static_cast<float>(channelCount > 0 ? squares / channelCount : 0.0));
            ++mFrames;
        }
    }

    double rmsDb() const;
    double peakDb() const;
    double peak() const { return mPeak; }
    // Side against mid over the phrase in dB; the floor for a centred (mono) image.
    double widthDb() const;
    // The louder channel against the quieter over the phrase, in dB: 0 for a centred image.
    double balanceDb() const;
    // The larger of the two channels' means over the phrase against the phrase's level, in dB.
    double dcDb() const;
    const std::vector<float>& mono() const { return mMono; }

    // [main thread] Every figure; the note that times the attack starts at onsetFrame and
    // lasts noteFrames.
    SoundFigures figures(double sampleRate, int64_t onsetFrame, int64_t noteFrames) const;

  private:
    static double peakOf(double peak, double sample)
    {
        const double magnitude = sample < 0 ? -sample : sample;
        return magnitude > peak ? magnitude : peak;
    }

    int64_t mPhraseFrames;
    int64_t mFrames = 0;
    int64_t mPhraseSamples = 0;
    double mSquares = 0.0;
    double mPeak = 0.0;
    double mLeftSum = 0.0;
    double mRightSum = 0.0;
    double mMidSquares = 0.0;
    double mSideSquares = 0.0;
    double mLeftSquares = 0.0;
    double mRightSquares = 0.0;
    std::vector<float> mMono;
    std::vector<float> mPower;
};

// The octave band with most energy and the centre of gravity of a signal's power spectrum
// over its first `frames` samples (all of it when frames is larger).
struct SpectrumFigures
{
    double bandHz = 0.0;
    double centroidHz = 0.0;
};
SpectrumFigures spectrumFigures(const std::vector<float>& signal, int64_t frames,
                                double sampleRate);

// Milliseconds from onsetFrame until the level (the mean square of `power`, the per-frame mean
// square, over 1 ms steps, each averaged with the 2 ms either side) first comes within 3 dB of
// its highest value in [onsetFrame, onsetFrame + noteFrames).
double attackMs(const std::vector<float>& power, double sampleRate, int64_t onsetFrame,
                int64_t noteFrames);

// A closed range of a figure; either end may be open.
struct FigureRange
{
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool contains(double value) const { return value >= low && value <= high; }
    bool open() const
    {
        return low == -std::numeric_limits<double>::infinity() &&
               high == std::numeric_limits<double>::infinity();
    }
};

// Where each figure of a program of one category is expected to lie. Level is counted from
// the bank's median phrase level (programs of every kind but "other").
struct CategoryWindows
{
    ProgramKind kind;
    FigureRange levelFromMedianDb;
    FigureRange peakDb;
    FigureRange widthDb; // pads always, every other kind while its ensemble is on
    FigureRange balanceDb;
    FigureRange bandHz;
    FigureRange centroidHz;
    FigureRange attackMs;
    FigureRange dcDb;
};

// [any thread] The windows of every category, in the order of ProgramKind.
const std::vector<CategoryWindows>& categoryWindows();

// [any thread] The windows a program is held to: its category's, with the width window of the
// wide sounds when its ensemble is on.
CategoryWindows windowsFor(ProgramKind kind, bool ensemble);

// Which figures fall outside their windows.
struct FigureMarks
{
    bool level = false;
    bool peak = false;
    bool width = false;
    bool balance = false;
    bool band = false;
    bool centroid = false;
    bool attack = false;
    bool dc = false;
    bool any() const
    {
        return level || peak || width || balance || band || centroid || attack || dc;
    }
};
FigureMarks outsideWindows(const SoundFigures& figures, const CategoryWindows& windows,
                           double medianRmsDb);

// Whether a program runs its ensemble: the parameter "Ensembl" shows "on".
bool showsEnsembleOn(const std::string& parameterName, const std::string& display);

// The median phrase level of the programs of every kind but "other"; 0 when there are none.
double medianLevelDb(const std::vector<double>& levels);

struct OverviewRow
{
    int32_t number;
    std::string name;
    ProgramKind kind;
    bool wheel;
    bool ensemble;
    SoundFigures figures;
    std::string wavFile;
    std::string pictureFile; // empty when no picture could be written
};

// [main thread] Writes `index.html` into folder (under a temporary name, renamed into place).
// False with `error` when it cannot be written.
bool writeOverviewPage(const std::string& folder, const std::string& title,
                       const std::vector<OverviewRow>& rows, std::string& error);

// The text with the characters HTML gives a meaning (& < > " ') written as references.
std::string escapeHtml(const std::string& text);

} // namespace vantrel::host
