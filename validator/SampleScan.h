// The one place that looks at a plug-in's output samples for values no host should ever
// receive. Every check that renders audio scans through here, so "NaN", "infinity" and
// "subnormal" each mean exactly one thing everywhere in the validator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::host::validator
{

// What one scan (or an accumulation of scans) found.
struct SampleScan
{
    size_t samples = 0;
    size_t nans = 0;
    size_t infinities = 0;
    size_t subnormals = 0;
    // Where the first bad value (of any kind) sat, counted from the start of the scanned data.
    int64_t firstBad = -1;
    // Largest finite magnitude seen.
    double peak = 0.0;

    bool clean() const { return nans == 0 && infinities == 0 && subnormals == 0; }
    // "2 NaN, 1 infinity (first at sample 17)"; empty when clean.
    std::string describe() const;
    // Adds another scan of later data (its positions continue after ours).
    void append(const SampleScan& later);
};

// [any thread] Scans single- or double-precision samples. No allocation, so it may run inside
// a measured processing window.
SampleScan scanSamples(const float* samples, size_t count) noexcept;
SampleScan scanSamples(const double* samples, size_t count) noexcept;

// [any thread] Level in dBFS of a magnitude (full scale 1.0); a very low floor for silence.
double toDecibels(double magnitude) noexcept;

} // namespace vantrel::host::validator
