// The overview page `render-programs` writes beside its WAV files: one row per program with its
// number, name, kind, level (RMS over the phrase and peak, dB full scale) and a small
// spectrogram, so a bank can be looked through and its levels compared at a glance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

// Collects what a render of one program sounded like: the level over the phrase (both channels
// together) and the peak over everything, and a one-channel copy for the spectrogram.
class LevelMeter
{
  public:
    // [main thread] The phrase ends after this many frames; the level is taken up to there.
    explicit LevelMeter(int64_t phraseFrames) : mPhraseFrames(phraseFrames) {}

    // [main thread] The next frames of the render, one pointer per channel.
    template <typename Sample>
    void add(const Sample* const* channels, int32_t channelCount, int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            double sum = 0.0;
            for (int32_t c = 0; c < channelCount; ++c)
            {
                const auto sample = static_cast<double>(channels[c][i]);
                sum += sample;
                mPeak = peakOf(mPeak, sample);
                if (mFrames < mPhraseFrames)
                {
                    mSquares += sample * sample;
                    ++mPhraseSamples;
                }
            }
            mMono.push_back(static_cast<float>(channelCount > 0 ? sum / channelCount : 0.0));
            ++mFrames;
        }
    }

    double rmsDb() const;
    double peakDb() const;
    double peak() const { return mPeak; }
    const std::vector<float>& mono() const { return mMono; }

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
    std::vector<float> mMono;
};

struct OverviewRow
{
    int32_t number;
    std::string name;
    std::string kind;
    bool wheel;
    double rmsDb;
    double peakDb;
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
