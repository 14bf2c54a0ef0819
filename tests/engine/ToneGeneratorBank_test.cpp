#include "engine/ToneGeneratorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kPeriod = 48;            // one millisecond at 48 kHz
constexpr double kCycle = 268435456.0; // 2^28

// A bank at 48 kHz with its own (unmodulated) pitch-modulation buffer.
struct BankFixture
{
    std::vector<std::int32_t> pitchModulation = std::vector<std::int32_t>(kPeriod, 0);
    ToneGeneratorBank bank;

    BankFixture() { bank.setSampleRate(kRate, pitchModulation.data()); }

    // The key's signal over a number of control periods, one pass per period, as the block
    // loop drives it.
    std::vector<double> play(int key, int periods)
    {
        std::vector<double> out(static_cast<std::size_t>(periods * kPeriod));
        for (int p = 0; p < periods; ++p)
        {
            bank.periodUpdate(0.0);
            bank.readout(key, out.data() + p * kPeriod, kPeriod, 0);
            bank.advance(kPeriod);
        }
        return out;
    }
};

// Frequency from rising zero crossings, each placed by linear interpolation between samples.
double measureFrequency(const std::vector<double>& signal, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < signal.size(); ++i)
    {
        if (signal[i - 1] < 0.0 && signal[i] >= 0.0)
        {
            const double at =
                static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
            if (first < 0.0)
            {
                first = at;
            }
            else
            {
                ++crossings;
            }
            last = at;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}
} // namespace

TEST(ToneGeneratorBank, FrequencyLawAtTheTabulatedNotesAndEnds)
{
    struct Case
    {
        int pitch;
        double hz;
    };
    const Case cases[] = {
        {0, 8.176},
        {128 * 69, 440.0},
        {128 * 60, 261.626},                    // 261.6256 held to three decimals
        {128 * 69 + 64, (440.0 + 466.164) / 2}, // linear between semitones
        {17280, 19912.127},
        {40000, 19912.127},
        {-17280, 0.0033570162},
        {-128 * 12, 4.088}, // 8.176 one octave down
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(ToneGeneratorBank::frequency(c.pitch), c.hz, 1e-9) << c.pitch;
    }
}

TEST(ToneGeneratorBank, KeysSoundAtTheirFootagePitch)
{
    struct Case
    {
        int key;
        int footage;
        double hz;
    };
    const Case cases[] = {
        {60, ToneGeneratorBank::kFoot8, 261.626},  {60, ToneGeneratorBank::kFoot4, 523.251},
        {60, ToneGeneratorBank::kFoot16, 130.813}, {60, ToneGeneratorBank::kFoot2, 1046.502},
        {0, ToneGeneratorBank::kFoot4, 16.352},    {69, ToneGeneratorBank::kFoot8, 440.0},
    };
    for (const Case& c : cases)
    {
        BankFixture f;
        f.bank.setWaveform(ToneGeneratorBank::kTriangle);
        f.bank.setFootage(c.footage);
        const double measured = measureFrequency(f.play(c.key, 4000), kRate);
        // Each pass relocks to the top-octave generator, whose three-decimal pitch times 2^n
        // may differ from the key's own by up to 0.04 cent; allow 0.17 cent.
        EXPECT_NEAR(measured / c.hz, 1.0, 1e-4) << "key " << c.key << " footage " << c.footage;
    }
}

TEST(ToneGeneratorBank, KeysBelowTheFootagesLowestOctaveAreSilent)
{
    struct Case
    {
        int key;
        int footage;
        bool silent;
    };
    const Case cases[] = {
        {11, ToneGeneratorBank::kFoot8, true},  {12, ToneGeneratorBank::kFoot8, false},
        {23, ToneGeneratorBank::kFoot16, true}, {24, ToneGeneratorBank::kFoot16, false},
        {0, ToneGeneratorBank::kFoot4, false},  {0, ToneGeneratorBank::kFoot2, false},
    };
    for (const Case& c : cases)
    {
        BankFixture f;
        f.bank.setFootage(c.footage);
        double peak = 0.0;
        for (double s : f.play(c.key, 50))
        {
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_EQ(peak == 0.0, c.silent) << "key " << c.key << " footage " << c.footage;
    }
}

TEST(ToneGeneratorBank, TuningIsTruncatedToPitchStepsAndShiftsEveryKey)
{
    BankFixture f;
    f.bank.setCoarse(50.0);
    EXPECT_EQ(f.bank.noteOffset(0), 64);
    f.bank.setCoarse(0.0);
    f.bank.setFine(-1.0); // -1.28 truncates towards zero
    EXPECT_EQ(f.bank.noteOffset(5), -1);
    f.bank.setNoteTune(9, 100.0);
    EXPECT_EQ(f.bank.noteOffset(9), 127);
    EXPECT_EQ(f.bank.noteOffset(8), -1);

    // "Fine" -100 and "Coarse" -800 lower every key by nine semitones.
    BankFixture low;
    low.bank.setWaveform(ToneGeneratorBank::kTriangle);
    low.bank.setFine(-100.0);
    low.bank.setCoarse(-800.0);
    for (int n = 0; n < 12; ++n)
    {
        EXPECT_EQ(low.bank.noteOffset(n), -1152);
    }
    const double measured = measureFrequency(low.play(69, 4000), kRate);
    EXPECT_NEAR(measured / 261.626, 1.0, 1e-4);
}

TEST(ToneGeneratorBank, PitchTableEndsHoldTheirFrequencies)
{
    BankFixture f;
    const auto expected = [](int pitch)
    { return static_cast<std::int32_t>(ToneGeneratorBank::frequency(pitch) * kCycle / kRate); };
    // The table covers pitches -17281..17279.
    EXPECT_EQ(f.bank.incrementForPitch(17279), expected(17279));
    EXPECT_EQ(f.bank.incrementForPitch(19328), expected(17279));
    EXPECT_EQ(f.bank.incrementForPitch(-17281), expected(-17281));
    EXPECT_EQ(f.bank.incrementForPitch(-30000), expected(-17281));

    // Key 127 at 2' lies beyond the top: it reads the one-harmonic table at the top increment.
    f.bank.setFootage(ToneGeneratorBank::kFoot2);
    f.bank.setWaveform(ToneGeneratorBank::kTriangle);
    std::vector<double> out(kPeriod);
    f.bank.readout(127, out.data(), kPeriod, 0); // all phases are 0 after the reset
    const std::uint32_t step = static_cast<std::uint32_t>(expected(17279));
    for (int j = 0; j < kPeriod; ++j)
    {
        const std::uint32_t phase = (static_cast<std::uint32_t>(j + 1) * step) & 0x0FFFFFFFu;
        const double entry = std::floor(phase / 65536.0);
        EXPECT_NEAR(out[static_cast<std::size_t>(j)],
                    0.5 * std::cos(2 * 3.14159265358979323846 * entry / 4096), 1e-12);
    }
}

TEST(ToneGeneratorBank, PulsesAreDifferencesOfTwoSawtoothReadouts)
{
    // The second readout starts the pulse width's fraction of a cycle later; "Square" (half a
    // cycle) thus cancels every even harmonic.
    const Wavetable& tables = Wavetable::instance();
    struct Case
    {
        int waveform;
        double width;
    };
    const Case cases[] = {{ToneGeneratorBank::kSquare, 0.5},
                          {ToneGeneratorBank::kRect, 0.3},
                          {ToneGeneratorBank::kPulse, 0.1}};
    // Keys of several octaves after several spans of time, so the second readout's start
    // wraps past the cycle's end too.
    struct Key
    {
        int key;
        int note;
        int octaves; // the generator phase's shift at 8'
    };
    const Key keys[] = {{57, 9, 3}, {30, 6, 1}, {95, 11, 6}};
    const int spans[] = {1000, 77777, 1234567};
    for (const Case& c : cases)
    {
        for (const Key& k : keys)
        {
            for (int span : spans)
            {
                SCOPED_TRACE(::testing::Message() << "width " << c.width << ", key " << k.key
                                                  << ", after " << span << " samples");
                BankFixture f;
                f.bank.setWaveform(c.waveform);
                EXPECT_DOUBLE_EQ(f.bank.pulseWidth(), c.width);
                f.bank.periodUpdate(0.0);
                f.bank.advance(span);
                std::vector<double> out(kPeriod);
                f.bank.readout(k.key, out.data(), kPeriod, 0);
                const std::uint32_t step =
                    static_cast<std::uint32_t>(f.bank.incrementForPitch(128 * k.key));
                const int t = ToneGeneratorBank::tableForIncrement(static_cast<std::int32_t>(step));
                const double* saw = tables.table(Wavetable::kSawtooth, t);
                std::uint32_t phase = (f.bank.phase(k.note) << k.octaves) & 0x0FFFFFFFu;
                std::uint32_t second =
                    static_cast<std::uint32_t>(c.width * kCycle + phase) & 0x0FFFFFFFu;
                // To the phase unit, not only to the table entry the readout lands on.
                EXPECT_EQ(f.bank.keyReadout(k.key).pulsePhase, second);
                for (int j = 0; j < kPeriod; ++j)
                {
                    phase = (phase + step) & 0x0FFFFFFFu;
                    second = (second + step) & 0x0FFFFFFFu;
                    ASSERT_EQ(out[static_cast<std::size_t>(j)],
                              saw[phase >> 16] - saw[second >> 16])
                        << "sample " << j;
                }
            }
        }
    }
}

TEST(ToneGeneratorBank, KeysOfOneNoteShareTheirGeneratorsPhase)
{
    // Key K at 4' reads the same octave of the same generator as key K + 12 at 8', and key K
    // at 2' as key K + 24 at 8', so their signals are identical.
    BankFixture f;
    f.pitchModulation.assign(kPeriod, 37); // a little modulation changes nothing
    f.bank.periodUpdate(0.0);
    f.bank.advance(12345);
    std::vector<double> a(kPeriod), b(kPeriod), c(kPeriod);
    f.bank.setFootage(ToneGeneratorBank::kFoot8);
    f.bank.readout(64, a.data(), kPeriod, 0);
    f.bank.setFootage(ToneGeneratorBank::kFoot4);
    f.bank.readout(52, b.data(), kPeriod, 0);
    f.bank.setFootage(ToneGeneratorBank::kFoot2);
    f.bank.readout(40, c.data(), kPeriod, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST(ToneGeneratorBank, PwmWidthFollowsItsSourceAndIntensity)
{
    BankFixture f;
    f.bank.setWaveform(ToneGeneratorBank::kPwm);
    f.bank.setPwmIntensity(100.0);
    f.bank.periodUpdate(1.0);
    EXPECT_NEAR(f.bank.pulseWidth(), 0.95, 1e-12);
    f.bank.periodUpdate(-1.0);
    EXPECT_DOUBLE_EQ(f.bank.pulseWidth(), 0.5);
    // Other waveforms keep the width "Waveform" gave them.
    f.bank.setWaveform(ToneGeneratorBank::kRect);
    f.bank.periodUpdate(1.0);
    EXPECT_DOUBLE_EQ(f.bank.pulseWidth(), 0.3);
}

TEST(ToneGeneratorBank, AdvanceWrapsTheTwentyEightBitPhases)
{
    BankFixture f;
    f.bank.periodUpdate(0.0);
    const std::uint64_t increment = static_cast<std::uint64_t>(f.bank.increment(11));
    f.bank.advance(96);
    f.bank.advance(96);
    EXPECT_EQ(f.bank.phase(11), (2 * 96 * increment) % (1u << 28));
    // A new sample rate starts every generator again.
    f.bank.setSampleRate(96000.0, f.pitchModulation.data());
    EXPECT_EQ(f.bank.phase(11), 0u);
    EXPECT_EQ(f.bank.increment(11), 0);
}
