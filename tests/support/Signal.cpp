/*
 * Measures rendered audio. MeasureFrequency times rising zero crossings, Rms and Peak measure
 * level, and AllFinite rejects NaN and infinity. A range end past the signal is cut down to the
 * signal's size.
 */
#include "support/Signal.h"

#include <algorithm>
#include <cmath>

namespace vtest
{

double MeasureFrequency(const std::vector<double>& signal, double sampleRate, std::size_t begin,
                        std::size_t end)
{
    end = std::min(end, signal.size());
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    // The loop starts at 1 or later because each step reads the sample before it.
    for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i)
    {
        const double a = signal[i - 1];
        const double b = signal[i];
        if (a < 0.0 && b >= 0.0)
        {
            // Where the straight line between the two samples meets zero.
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (crossings == 0)
            {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
    {
        return 0.0;
    }
    // Crossings minus one full periods lie between the first and last crossing. For example, 5
    // crossings spanning 400 samples at 48000 Hz give 4 * 48000 / 400 = 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

double Rms(const std::vector<double>& signal, std::size_t begin, std::size_t end)
{
    end = std::min(end, signal.size());
    // An empty or reversed range gives 0 instead of dividing by zero.
    if (end <= begin)
    {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        sum += signal[i] * signal[i];
    }
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double Peak(const std::vector<double>& signal)
{
    // An empty signal gives 0. A NaN sample never replaces the peak, because std::max keeps its
    // first argument when the comparison is false.
    double peak = 0.0;
    for (double v : signal)
    {
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

bool AllFinite(const std::vector<double>& signal)
{
    return std::all_of(signal.begin(), signal.end(), [](double v) { return std::isfinite(v); });
}

} // namespace vtest
