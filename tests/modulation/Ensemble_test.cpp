#include "modulation/Ensemble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(Ensemble, LinesHoldSixteenMilliseconds)
{
    struct Case
    {
        double rate;
        int length;
    };
    for (const Case c : {Case{44100.0, 706}, Case{48000.0, 769}, Case{96000.0, 1537}})
    {
        Ensemble ensemble;
        ensemble.prepare(c.rate);
        EXPECT_EQ(ensemble.lineLength(), c.length) << c.rate;
    }
}

class EnsembleDelay : public ::testing::TestWithParam<double>
{
};

TEST_P(EnsembleDelay, ImpulseComesBackBetween15AndAHalfAnd16Milliseconds)
{
    // The output is half the filtered input plus two taps; an impulse returns twice, delayed by
    // the two taps. Their mean delay, measured as the shift of the late part's energy centroid
    // against the direct part's, must lie within the 15.5..16 ms the LFOs sweep.
    const double rate = GetParam();
    const int period = static_cast<int>(rate) / 1000;
    const int window = static_cast<int>(0.02 * rate);
    Ensemble ensemble;
    ensemble.prepare(rate);
    std::vector<double> buffer(static_cast<std::size_t>(period));
    double shortest = 1e9;
    double longest = 0.0;
    for (int impulse = 0; impulse < 60; ++impulse)
    {
        // Let the LFOs move on between impulses (about 50 ms of silence).
        for (int i = 0; i < 50; ++i)
        {
            std::fill(buffer.begin(), buffer.end(), 0.0);
            ensemble.update();
            ensemble.process(buffer.data(), period);
        }
        std::vector<double> response;
        for (int done = 0; done < window; done += period)
        {
            std::fill(buffer.begin(), buffer.end(), 0.0);
            if (done == 0)
            {
                buffer[0] = 1.0;
            }
            ensemble.update();
            ensemble.process(buffer.data(), period);
            response.insert(response.end(), buffer.begin(), buffer.end());
        }
        const std::size_t split = static_cast<std::size_t>(0.01 * rate);
        auto centroid = [&](std::size_t from, std::size_t to)
        {
            double moment = 0.0;
            double energy = 0.0;
            for (std::size_t n = from; n < to; ++n)
            {
                moment += static_cast<double>(n) * response[n] * response[n];
                energy += response[n] * response[n];
            }
            return std::make_pair(moment / energy, energy);
        };
        const auto direct = centroid(0, split);
        const auto late = centroid(split, response.size());
        // Two taps of the direct part's level: twice its energy apart, four times at one place.
        EXPECT_GT(late.second, 1.5 * direct.second);
        EXPECT_LT(late.second, 4.0 * direct.second);
        const double delayMs = (late.first - direct.first) / rate * 1000.0;
        shortest = std::min(shortest, delayMs);
        longest = std::max(longest, delayMs);
    }
    const double sampleMs = 1000.0 / rate;
    EXPECT_GE(shortest, 15.5 - sampleMs);
    EXPECT_LE(longest, 16.0 + sampleMs);
    EXPECT_GT(longest - shortest, 0.1); // the delays move
}

INSTANTIATE_TEST_SUITE_P(SampleRates, EnsembleDelay, ::testing::Values(44100.0, 96000.0));

TEST(Ensemble, SilenceStaysSilentAndUnpreparedPassesUnchanged)
{
    Ensemble ensemble;
    std::vector<double> buffer = {0.5, -0.25, 1.0};
    ensemble.update();
    ensemble.process(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<double>{0.5, -0.25, 1.0}));

    ensemble.prepare(44100.0);
    std::vector<double> zeros(44);
    for (int i = 0; i < 1000; ++i)
    {
        std::fill(zeros.begin(), zeros.end(), 0.0);
        ensemble.update();
        ensemble.process(zeros.data(), 44);
        for (double v : zeros)
        {
            ASSERT_LT(std::fabs(v), 1e-11);
        }
    }
}
