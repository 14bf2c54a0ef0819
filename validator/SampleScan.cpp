/*
 * Classifies output samples by their floating-point kind, counting NaNs, infinities and subnormals
 * and keeping the largest finite magnitude, through one template shared by float and double.
 * SampleScan::append merges scans of consecutive data by shifting the later scan's first bad
 * position past the samples already counted. describe turns the counts into report text, and
 * toDecibels converts a peak to dBFS.
 */
#include "validator/SampleScan.h"

#include <cmath>

namespace vantrel::host::validator
{

namespace
{
// Reported for digital silence: below any level a 64-bit float can carry.
constexpr double kSilenceDecibels = -400.0;

template <typename Sample> SampleScan scan(const Sample* samples, size_t count) noexcept
{
    SampleScan result;
    result.samples = count;
    for (size_t i = 0; i < count; ++i)
    {
        const Sample value = samples[i];
        // std::fpclassify names each kind once; separate counters keep NaN, infinity and
        // subnormal apart however a caller reports them.
        switch (std::fpclassify(value))
        {
        case FP_NAN:
            ++result.nans;
            break;
        case FP_INFINITE:
            ++result.infinities;
            break;
        case FP_SUBNORMAL:
            ++result.subnormals;
            break;
        // Zeros and normal values land here. They update the peak, and the continue skips the
        // first-bad bookkeeping, which only the three bad kinds reach.
        default:
        {
            const double magnitude = std::fabs(static_cast<double>(value));
            if (magnitude > result.peak)
            {
                result.peak = magnitude;
            }
            continue;
        }
        }
        // Only the earliest bad sample is kept. A NaN at index 5 followed by an infinity at 9
        // gives firstBad 5.
        if (result.firstBad < 0)
        {
            result.firstBad = static_cast<int64_t>(i);
        }
    }
    return result;
}

void appendCount(std::string& text, size_t count, const char* singular, const char* plural)
{
    if (count == 0)
    {
        return;
    }
    // A separator goes only between entries, as in "2 NaNs, 1 infinity".
    text += text.empty() ? "" : ", ";
    text += std::to_string(count) + " " + (count == 1 ? singular : plural);
}
} // namespace

std::string SampleScan::describe() const
{
    std::string text;
    appendCount(text, nans, "NaN", "NaNs");
    appendCount(text, infinities, "infinity", "infinities");
    appendCount(text, subnormals, "subnormal", "subnormals");
    if (!text.empty())
    {
        // A non-empty text means some count is nonzero, and scan or append then always set
        // firstBad.
        text += " (first at sample " + std::to_string(firstBad) + ")";
    }
    return text;
}

void SampleScan::append(const SampleScan& later)
{
    if (firstBad < 0 && later.firstBad >= 0)
    {
        // The later position is shifted by the samples already scanned. If 512 clean samples are
        // followed by a scan with firstBad 17, the result is 529. An earlier bad value keeps
        // priority.
        firstBad = static_cast<int64_t>(samples) + later.firstBad;
    }
    samples += later.samples;
    nans += later.nans;
    infinities += later.infinities;
    subnormals += later.subnormals;
    peak = later.peak > peak ? later.peak : peak;
}

SampleScan scanSamples(const float* samples, size_t count) noexcept
{
    return scan(samples, count);
}

SampleScan scanSamples(const double* samples, size_t count) noexcept
{
    return scan(samples, count);
}

// For example, 1.0 gives 0 dB and 0.1 gives -20 dB. Zero or any negative input gives the silence
// floor.
double toDecibels(double magnitude) noexcept
{
    // 20·log10 turns an amplitude ratio into decibels.
    return magnitude > 0.0 ? 20.0 * std::log10(magnitude) : kSilenceDecibels;
}

} // namespace vantrel::host::validator
