#include "engine/KeyVoice.h"
#include "engine/ToneGeneratorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr int kPeriod = 48;

// Seconds for a full envelope stage at time value x, from the exponential law.
double stageSeconds(double x)
{
    return std::pow(10.0, 4.5 * x - 2.3);
}

KeyEnvelope envelopeAt(double rate)
{
    KeyEnvelope e;
    e.setSampleRate(rate);
    e.setSustain(1.0);
    return e;
}

int stepsUntil(KeyEnvelope& e, bool (*done)(const KeyEnvelope&), int limit)
{
    int steps = 0;
    while (!done(e) && steps < limit)
    {
        e.step();
        ++steps;
    }
    return steps;
}

// A voice with the plug-in's buffers around it, driven period by period as the plug-in does.
struct VoiceFixture
{
    std::vector<std::int32_t> pitchModulation = std::vector<std::int32_t>(kPeriod, 0);
    std::vector<std::int32_t> cutoffModulation = std::vector<std::int32_t>(kPeriod, 0);
    ToneGeneratorBank bank;
    KeyFilterTable table;
    KeyVoice voice{bank};

    explicit VoiceFixture(double rate = kRate)
    {
        bank.setSampleRate(rate, pitchModulation.data());
        table.build(rate);
        voice.setSampleRate(rate, table, cutoffModulation.data());
        voice.set(KeyVoice::Setting::KeyboardBalance, 0.5);
        voice.set(KeyVoice::Setting::Sustain, 1.0);
        voice.set(KeyVoice::Setting::UseHold, 1.0);
    }

    std::vector<double> play(int periods, int cutoffBase = 17280)
    {
        std::vector<double> out(static_cast<std::size_t>(periods * kPeriod), 0.0);
        for (int p = 0; p < periods; ++p)
        {
            bank.periodUpdate(0.0);
            voice.controlUpdate(cutoffBase);
            voice.render(out.data() + p * kPeriod, kPeriod, 0);
            bank.advance(kPeriod);
        }
        return out;
    }
};

// Steady-state gain of the filter for a sine at a given frequency.
double filterGain(const KeyFilterTable& table, int cutoffIndex, double k, double hz)
{
    std::vector<std::int32_t> noModulation(1, 0);
    KeyFilter filter;
    filter.setTable(&table, noModulation.data());
    filter.setCutoffIndex(cutoffIndex);
    filter.setResonance(k);
    const int settle = 48000, measure = 48000;
    double peak = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double y = filter.tick(0.1 * std::sin(2 * kPi * hz * i / kRate), 0);
        if (i >= settle)
        {
            peak = std::max(peak, std::abs(y));
        }
    }
    return peak / 0.1;
}
} // namespace

TEST(KeyEnvelope, AttackTakesTheExponentialLawsTime)
{
    for (double x : {0.0, 0.25, 0.5})
    {
        KeyEnvelope e = envelopeAt(kRate);
        e.setAttackValue(x);
        e.start();
        const int steps = stepsUntil(
            e, [](const KeyEnvelope& s) { return s.state() == KeyEnvelope::kDecay; }, 10000000);
        // The law's time is that of the continuous exponential; one step per sample.
        EXPECT_NEAR(steps / kRate, stageSeconds(x), stageSeconds(x) * 0.005 + 1.0 / kRate) << x;
    }
    // 5 ms at "EM Atk" 0.
    EXPECT_NEAR(stageSeconds(0.0), 0.005, 0.00002);
}

TEST(KeyEnvelope, ReleaseModesAndContinuousRelease)
{
    struct Case
    {
        double mode;
        bool over;
        double continuous;
        double seconds;
    };
    const Case cases[] = {
        {0, false, 0.0, 0.0084}, // "Damp"
        {1, false, 0.0, 0.431},  // "Halp Damp"
        {2, false, 0.0, 11.885}, // "Release"
        {2, true, 0.0, 0.005},   // "Over Rel" with "EM O.Rel" 0, whatever "EM Rel" says
        {0, true, 0.5, stageSeconds(0.5)},
    };
    for (const Case& c : cases)
    {
        KeyEnvelope e = envelopeAt(kRate);
        e.setReleaseMode(c.mode);
        e.setContinuousRelease(c.continuous);
        e.setOverRelease(c.over);
        e.start();
        stepsUntil(
            e, [](const KeyEnvelope& s) { return s.state() == KeyEnvelope::kDecay; }, 1000);
        ASSERT_EQ(e.level(), 1.0);
        e.release();
        const int steps = stepsUntil(
            e, [](const KeyEnvelope& s) { return s.isIdle(); }, 10000000);
        EXPECT_NEAR(steps / kRate, c.seconds, c.seconds * 0.006 + 1.0 / kRate)
            << c.mode << " " << c.over;
        EXPECT_EQ(e.level(), 0.0);
    }
}

TEST(KeyEnvelope, DecayToZeroSustainHasSeventeenMillisecondTimeConstant)
{
    // "EM Dcy" 0 gives the decay value 0.2: rate 10^1.4 ln 10 per second, tau about 17.3 ms.
    KeyEnvelope e = envelopeAt(kRate);
    e.setSustain(0.0);
    e.setDecay(0.0);
    e.start();
    stepsUntil(
        e, [](const KeyEnvelope& s) { return s.state() == KeyEnvelope::kDecay; }, 1000);
    const double tau = 1.0 / (std::pow(10.0, 1.4) * std::log(10.0));
    for (int i = 0; i < static_cast<int>(std::lround(tau * kRate)); ++i)
    {
        e.step();
    }
    EXPECT_NEAR(e.level(), std::exp(-1.0), 0.005);
    EXPECT_EQ(e.state(), KeyEnvelope::kDecay);
}

TEST(KeyEnvelope, HoldLatchesAndReleasesLatchedNotes)
{
    // Hold without "Use Hold": latched at once; ending hold releases.
    KeyEnvelope e = envelopeAt(kRate);
    e.setHold(true);
    e.start();
    e.step();
    EXPECT_TRUE(e.latch());
    e.setHold(false);
    e.step();
    EXPECT_EQ(e.state(), KeyEnvelope::kRelease);
    EXPECT_FALSE(e.latch());

    // With "Use Hold": only an attack value above 0.7 latches, and pressing the key of a latched
    // note releases it.
    KeyEnvelope u = envelopeAt(kRate);
    u.setHold(true);
    u.setUseHold(true);
    u.setAttackValue(0.5);
    u.start();
    u.step();
    EXPECT_FALSE(u.latch());
    u.setAttackValue(0.8);
    u.step();
    EXPECT_TRUE(u.latch());
    u.start();
    EXPECT_EQ(u.state(), KeyEnvelope::kRelease);
    // Ending hold releases a latched note only once the attack value is below 0.3.
    u.start();
    u.step();
    ASSERT_TRUE(u.latch());
    u.setHold(false);
    u.step();
    EXPECT_EQ(u.state(), KeyEnvelope::kAttack);
    u.setAttackValue(0.2);
    u.step();
    EXPECT_FALSE(u.latch());
    EXPECT_TRUE(u.state() == KeyEnvelope::kRelease || u.isIdle()); // the level was tiny
}

TEST(KeyFilter, CoefficientTableEndsAndClampedIndices)
{
    KeyFilterTable table;
    table.build(kRate);
    EXPECT_DOUBLE_EQ(table.gain(0), std::tan(kPi * 8.176 / kRate));
    EXPECT_DOUBLE_EQ(table.gain(17280), std::tan(kPi * 19912.127 / kRate));
    EXPECT_EQ(table.gain(-500), table.gain(0));
    EXPECT_EQ(table.gain(40000), table.gain(17280));

    // At rates below twice the top cutoff the table stops short of half the rate, so every
    // entry stays positive and the filter stable.
    KeyFilterTable low;
    low.build(32000.0);
    for (int i = 0; i <= 17280; i += 80)
    {
        ASSERT_GT(low.gain(i), 0.0) << i;
    }
    std::vector<std::int32_t> noModulation(1, 0);
    KeyFilter filter;
    filter.setTable(&low, noModulation.data());
    filter.setCutoffIndex(17280);
    double peak = 0.0;
    for (int i = 0; i < 32000; ++i)
    {
        peak = std::max(peak, std::abs(filter.tick((i / 40) % 2 ? 0.5 : -0.5, 0)));
    }
    EXPECT_LT(peak, 2.0);
}

TEST(KeyFilter, ResponseOfTheTwoPoleLowPass)
{
    KeyFilterTable table;
    table.build(kRate);
    const int cutoff = 128 * 71; // MIDI note 71, 493.883 Hz
    const double fc = ToneGeneratorBank::frequency(cutoff);
    // Peak 0 (k = 0.01): two one-pole stages, each -3 dB at the cutoff and 1/sqrt(1 + r^2)
    // at r times the cutoff (pre-warping is negligible this far below half the rate); DC
    // passes at unity because the resonance path is high-passed.
    EXPECT_NEAR(filterGain(table, cutoff, 0.01, 1.0), 1.0, 0.01);
    EXPECT_NEAR(filterGain(table, cutoff, 0.01, fc), 0.5, 0.5 * 0.02);
    EXPECT_NEAR(filterGain(table, cutoff, 0.01, 4 * fc), 1.0 / 17.0, 1.0 / 17.0 * 0.03);
    // Peak 1 (k = 1.71): a resonance near the cutoff lifts it well above the pass band.
    EXPECT_GT(filterGain(table, cutoff, 1.71, fc), 1.0);
    EXPECT_NEAR(filterGain(table, cutoff, 1.71, 1.0), 1.0, 0.01);
}

TEST(KeyFilter, NewTableDiscardsCoefficientsOfTheOldRate)
{
    std::vector<std::int32_t> noModulation(1, 0);
    KeyFilterTable at44, at48;
    at44.build(44100.0);
    at48.build(48000.0);
    KeyFilter filter;
    filter.setTable(&at44, noModulation.data());
    filter.setCutoffIndex(17280);
    filter.setResonance(0.01);
    filter.tick(0.0, 0);
    filter.setTable(&at48, noModulation.data());
    filter.tick(0.0, 0);
    const KeyFilter::Coefficients expected = KeyFilter::coefficients(at48.gain(17280), 0.01);
    EXPECT_EQ(filter.cachedCoefficients().g, expected.g);
    EXPECT_EQ(filter.cachedCoefficients().cin, expected.cin);
}

TEST(KeyVoice, ControlUpdateSetsCutoffAndResonance)
{
    VoiceFixture f;
    f.voice.set(KeyVoice::Setting::Peak, 1.0);
    f.voice.set(KeyVoice::Setting::CutoffBalance, 1.0);
    f.voice.set(KeyVoice::Setting::Expand, 0.5);
    f.voice.start(90, 1); // keytrack 0.5
    f.voice.controlUpdate(1000);
    EXPECT_DOUBLE_EQ(f.voice.filter().resonance(), 1.71);
    const double level = f.voice.envelope().level();
    EXPECT_GT(level, 0.0);
    EXPECT_EQ(f.voice.filter().cutoffIndex(),
              static_cast<int>((0.5 + 0.5 * level) * 10753.0 + 1000));
}

TEST(KeyVoice, KeyboardBalanceGain)
{
    struct Case
    {
        int key;
        double balance;
        double gain;
        double tolerance;
    };
    const Case cases[] = {{0, 1.0, 0.0025, 0.0002},
                          {127, 1.0, 0.9975, 0.0002},
                          {0, 0.0, 0.9975, 0.0002},
                          {30, 0.5, 0.5, 1e-15},
                          {127, 0.5, 0.5, 1e-15}};
    for (const Case& c : cases)
    {
        VoiceFixture f;
        f.voice.set(KeyVoice::Setting::KeyboardBalance, c.balance);
        f.voice.start(c.key, 1);
        EXPECT_NEAR(f.voice.gain(), c.gain, c.tolerance) << c.key << " " << c.balance;
    }
}

TEST(KeyVoice, SoundsAtItsKeysPitchAndFallsSilentAfterRelease)
{
    VoiceFixture f;
    f.bank.setWaveform(ToneGeneratorBank::kTriangle);
    f.voice.start(69, 1);
    const std::vector<double> out = f.play(2000);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        if (out[i - 1] < 0.0 && out[i] >= 0.0)
        {
            const double at = static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]);
            if (first >= 0.0)
            {
                ++crossings;
            }
            else
            {
                first = at;
            }
            last = at;
        }
    }
    EXPECT_NEAR(crossings * kRate / (last - first), 440.0, 0.05);

    f.voice.release(); // "Damp": about 8.4 ms
    f.play(12);
    EXPECT_FALSE(f.voice.isActive());
    for (double s : f.play(5))
    {
        EXPECT_EQ(s, 0.0);
    }
}

TEST(KeyVoice, RestartContinuesFromTheCurrentLevel)
{
    VoiceFixture f;
    f.voice.set(KeyVoice::Setting::Attack, 0.5);
    f.voice.start(60, 1);
    f.play(20);
    const double level = f.voice.envelope().level();
    ASSERT_GT(level, 0.0);
    f.voice.start(60, 2);
    EXPECT_EQ(f.voice.envelope().level(), level);
    EXPECT_EQ(f.voice.envelope().state(), KeyEnvelope::kAttack);
    EXPECT_EQ(f.voice.serial(), 2);
}

TEST(KeyVoice, NewSampleRateSilencesAtOnce)
{
    VoiceFixture f;
    f.voice.start(60, 7);
    f.voice.setSustained(true);
    f.play(10);
    f.voice.setSampleRate(96000.0, f.table, f.cutoffModulation.data());
    EXPECT_FALSE(f.voice.isActive());
    EXPECT_FALSE(f.voice.isKeyDown());
    EXPECT_FALSE(f.voice.isSustained());
    EXPECT_EQ(f.voice.key(), 48);
    EXPECT_EQ(f.voice.serial(), 0);
    EXPECT_EQ(f.voice.envelope().level(), 0.0);
}

TEST(KeyVoice, ReleaseTriggerAndAttackSourceActAtTheControlUpdate)
{
    VoiceFixture f;
    bool trigger = false;
    double attackSource = 0.6;
    f.voice.setReleaseTrigger(&trigger);
    f.voice.setAttackSource(&attackSource);
    f.voice.set(KeyVoice::Setting::Attack, 0.2);
    f.voice.set(KeyVoice::Setting::ReleaseMode, 2.0); // slow, so the release is still running
    f.voice.start(60, 1);
    f.play(1);
    EXPECT_DOUBLE_EQ(f.voice.envelope().attackValue(), 0.8);
    attackSource = 2.0; // limited to 1
    f.play(1);
    EXPECT_EQ(f.voice.envelope().attackValue(), 1.0);
    trigger = true;
    f.voice.controlUpdate(17280);
    EXPECT_EQ(f.voice.envelope().state(), KeyEnvelope::kRelease);
}
