// The validator's one output scanner tells NaN, infinity and subnormal apart, in both
// precisions, and keeps the position of the first bad sample across appended scans.
#include "validator/SampleScan.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{

using vantrel::host::validator::SampleScan;
using vantrel::host::validator::scanSamples;

// Puts each value at index 5 of eight 0.5 samples, in the given precision, and checks that it
// lands in its own count and no other. -min/2 is a negative subnormal. firstBad is 5 only when
// something was counted.
template <typename Sample> void expectKindsCountedApart()
{
    using Limits = std::numeric_limits<Sample>;
    const struct
    {
        Sample value;
        size_t nans, infinities, subnormals;
    } cases[] = {
        {Limits::quiet_NaN(), 1, 0, 0},
        {Limits::infinity(), 0, 1, 0},
        {-Limits::infinity(), 0, 1, 0},
        {Limits::denorm_min(), 0, 0, 1},
        {-Limits::min() / 2, 0, 0, 1},
        // The smallest normal number is not subnormal; zero is neither.
        {Limits::min(), 0, 0, 0},
        {Sample(0), 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<Sample> block(8, Sample(0.5));
        block[5] = c.value;
        const SampleScan scan = scanSamples(block.data(), block.size());
        EXPECT_EQ(scan.nans, c.nans) << double(c.value);
        EXPECT_EQ(scan.infinities, c.infinities) << double(c.value);
        EXPECT_EQ(scan.subnormals, c.subnormals) << double(c.value);
        EXPECT_EQ(scan.firstBad, scan.clean() ? -1 : 5) << double(c.value);
        // The peak stays 0.5 even when an infinity is present, so non-finite samples are kept out
        // of it.
        EXPECT_EQ(scan.peak, 0.5);
    }
}

TEST(ValidateSampleScan, CountsEachKindOnlyAsItself)
{
    expectKindsCountedApart<float>();
    expectKindsCountedApart<double>();
}

TEST(ValidateSampleScan, AppendedScansKeepTheFirstPositionAndSumCounts)
{
    const float clean[4] = {0.1f, -0.9f, 0.2f, 0.0f};
    const float bad[4] = {0.0f, std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::quiet_NaN(), 0.3f};
    // firstBad 5 is the four clean samples plus the subnormal at index 1 of the first bad block.
    // The second bad block adds to the counts but not to the position. The peak of 0.9 comes from
    // -0.9, so the peak is taken by magnitude.
    SampleScan total = scanSamples(clean, 4);
    total.append(scanSamples(bad, 4));
    total.append(scanSamples(bad, 4));
    EXPECT_EQ(total.samples, 12u);
    EXPECT_EQ(total.nans, 2u);
    EXPECT_EQ(total.subnormals, 2u);
    EXPECT_EQ(total.infinities, 0u);
    EXPECT_EQ(total.firstBad, 5);
    EXPECT_FLOAT_EQ(float(total.peak), 0.9f);
    EXPECT_EQ(total.describe(), "2 NaNs, 2 subnormals (first at sample 5)");
}

} // namespace
