#pragma once
// Measurements on rendered audio, shared by the tests: pitch by zero crossings, level, and
// checks for numbers that no sound should contain.

#include <cstddef>
#include <vector>

namespace vtest
{

// Frequency in Hz of a periodic signal from its rising zero crossings (linearly interpolated
// between samples) over samples [begin, end). 0 when fewer than two crossings are found.
double MeasureFrequency(const std::vector<double>& signal, double sampleRate, std::size_t begin,
                        std::size_t end);

// Root mean square over [begin, end).
double Rms(const std::vector<double>& signal, std::size_t begin, std::size_t end);

// Largest magnitude over the whole signal.
double Peak(const std::vector<double>& signal);

// True when every sample is a finite number.
bool AllFinite(const std::vector<double>& signal);

} // namespace vtest
