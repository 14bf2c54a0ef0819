/*
 * Checks that the voice bank's lockstep kernels (Sse2, and Avx2 where the machine has it) give
 * mixes that match the Scalar kernel bit for bit. A Rig gives one tone generator bank and two
 * modulation buffers to several voice banks, one per kernel, so every bank reads the same input.
 * The tests send each event to every bank, then compare with sameBits. Each period runs in this
 * order: events, filling the modulation buffers, tones.periodUpdate, controlUpdate on every bank,
 * and then render passes, each followed by tones.advance. Smaller tests cover silent voices,
 * kernel fallback, envelope stepping across split passes and cached coefficient sets under
 * changing "Peak".
 */
#include "engine/KeyVoiceBank.h"
#include "engine/ToneGeneratorBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// One generator bank and the plug-in's modulation buffers, read by several voice banks that
// render the same performance with different kernels.
struct Rig
{
    // Samples per control period, from integer division: 48000 gives 48, 44100 gives 44, 96000
    // gives 96.
    int period;
    // Their data pointers go to the generators and the banks, so the tests change what those read
    // by writing the contents in place; resizing them could move that storage.
    std::vector<std::int32_t> pitchModulation, cutoffModulation;
    ToneGeneratorBank tones;
    // Held by unique_ptr so each bank keeps its address while the vector grows.
    std::vector<std::unique_ptr<KeyVoiceBank>> banks;

    // Members are initialised in declaration order, so period is set before the two buffers are
    // sized from it; moving the period field below them would size them from an unset value.
    Rig(double rate, const std::vector<KeyVoiceBank::Kernel>& kernels)
        : period(static_cast<int>(rate) / 1000),
          pitchModulation(static_cast<std::size_t>(period), 0),
          cutoffModulation(static_cast<std::size_t>(period), 0)
    {
        tones.setSampleRate(rate, pitchModulation.data());
        for (KeyVoiceBank::Kernel k : kernels)
        {
            banks.push_back(std::make_unique<KeyVoiceBank>(tones));
            banks.back()->setKernel(k);
            // Every bank gets the same cutoff buffer, so one write reaches all kernels.
            banks.back()->setSampleRate(rate, cutoffModulation.data());
        }
    }

    // Applies f to the banks in kernel order, so the same call reaches each one.
    template <class F> void forEachBank(F f)
    {
        for (auto& b : banks)
        {
            f(*b);
        }
    }
};

// Compares the raw bits, so -0.0 and 0.0 count as different, which == would not catch.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A long random performance: notes on and off, every voice parameter, waveforms, tunings,
// pitch and cutoff modulation changing every sample, attack sources and release triggers,
// passes of random length. Every pass's mix must agree bit for bit across kernels.
void playRandomPerformance(double rate, unsigned seed, int periods)
{
    // Scalar comes first: mixes[0] is its output and the reference the other kernels are held to.
    std::vector<KeyVoiceBank::Kernel> kernels = {KeyVoiceBank::Kernel::Scalar,
                                                 KeyVoiceBank::Kernel::Sse2};
    // Avx2 is only tested where bestKernel reports it, since setKernel falls back otherwise.
    if (KeyVoiceBank::bestKernel() == KeyVoiceBank::Kernel::Avx2)
    {
        kernels.push_back(KeyVoiceBank::Kernel::Avx2);
    }
    Rig rig(rate, kernels);
    // A fixed seed makes each case replay the same performance.
    std::mt19937 random(seed);
    const auto uniform = [&](double lo, double hi)
    { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const auto integer = [&](int lo, int hi)
    { return std::uniform_int_distribution<int>(lo, hi)(random); };

    // Twelve settings, picked below by integer(0, 11).
    const KeyVoice::Setting voiceSettings[] = {KeyVoice::Setting::KeyboardBalance,
                                               KeyVoice::Setting::Peak,
                                               KeyVoice::Setting::CutoffBalance,
                                               KeyVoice::Setting::Expand,
                                               KeyVoice::Setting::Attack,
                                               KeyVoice::Setting::Decay,
                                               KeyVoice::Setting::Sustain,
                                               KeyVoice::Setting::ReleaseMode,
                                               KeyVoice::Setting::Hold,
                                               KeyVoice::Setting::UseHold,
                                               KeyVoice::Setting::OverRelease,
                                               KeyVoice::Setting::ContinuousRelease};
    // Shared by pointer with every bank, so the per-period assignments below change what all of
    // them read.
    double attackSource = 0.0;
    bool releaseTrigger = false;
    rig.forEachBank(
        [&](KeyVoiceBank& b)
        {
            b.set(KeyVoice::Setting::Sustain, 0.7);
            b.set(KeyVoice::Setting::ReleaseMode, 2.0);
            b.set(KeyVoice::Setting::KeyboardBalance, 0.5);
            b.setAttackSource(&attackSource);
            b.setReleaseTrigger(&releaseTrigger);
        });

    // One mix buffer per bank, refilled for each pass.
    std::vector<std::vector<double>> mixes(rig.banks.size());
    std::vector<std::int32_t> cutoffValues;
    // Starts at 17280, the top of the range later drawn from.
    int cutoffBase = 17280;
    // Incremented once per note start, so each start passes a new serial.
    int serial = 0;
    long soundingVoicePeriods = 0;
    int mostSounding = 0;
    for (int p = 0; p < periods; ++p)
    {
        // Events at the period's start, as the MIDI drain applies them.
        const int events = integer(0, 4);
        for (int e = 0; e < events; ++e)
        {
            // Kinds 0 to 4 start a note (half the events), 5 and 6 release one, 7 and 8 change a
            // setting, and 9 changes the tone generators.
            const int kind = integer(0, 9);
            const int v = integer(0, KeyVoiceBank::kVoiceCount - 1);
            if (kind < 5)
            {
                const int key = integer(0, 127);
                ++serial;
                rig.forEachBank([&](KeyVoiceBank& b) { b.voice(v).start(key, serial); });
            }
            else if (kind < 7)
            {
                rig.forEachBank([&](KeyVoiceBank& b) { b.voice(v).release(); });
            }
            else if (kind < 9)
            {
                const KeyVoice::Setting setting = voiceSettings[integer(0, 11)];
                double value = uniform(0.0, 1.0);
                if (setting == KeyVoice::Setting::ReleaseMode)
                {
                    // ReleaseMode takes a whole number from 0 to 2, not a fraction.
                    value = integer(0, 2);
                }
                if (setting == KeyVoice::Setting::CutoffBalance)
                {
                    // CutoffBalance is drawn from -1 to 1, not the 0 to 1 of the other settings.
                    value = uniform(-1.0, 1.0);
                }
                // Now and then one voice's own "Peak": lanes with different k, which the
                // coefficient table of a common k cannot serve.
                if (setting == KeyVoice::Setting::Peak && integer(0, 3) == 0)
                {
                    // One time in four, a voice-level "Peak" rather than one for the whole bank.
                    rig.forEachBank([&](KeyVoiceBank& b) { b.voice(v).set(setting, value); });
                }
                else
                {
                    rig.forEachBank([&](KeyVoiceBank& b) { b.set(setting, value); });
                }
            }
            else
            {
                // Generator changes reach every bank at once, because the banks share rig.tones.
                rig.tones.setWaveform(integer(0, 5));
                rig.tones.setFootage(integer(0, 3));
                rig.tones.setNoteTune(integer(0, 11), uniform(-100.0, 100.0));
                rig.tones.setPwmIntensity(uniform(0.0, 100.0));
            }
        }
        // The control-rate update: modulation buffers, generator increments, voice steps.
        const bool pitchMoves = integer(0, 2) == 0;
        // The cutoff holds, wanders, or (like a fast modulator) keeps returning to a few
        // values, sometimes more of them than the lanes keep sets for; the values and the
        // cutoff base stay for some periods, as an unchanging modulator's would.
        const int cutoffPattern = integer(0, 3);
        // Pattern 0 holds the cutoff, 1 and 2 make it wander by up to 300 per sample, and 3 jumps
        // among cutoffValues.
        const bool cutoffMoves = cutoffPattern != 0;
        // The value list is redrawn on the first period and then one period in four, with 2 to 30
        // entries, so a list can outlast several periods.
        if (cutoffValues.empty() || integer(0, 3) == 0)
        {
            cutoffValues.assign(static_cast<std::size_t>(integer(2, 30)), 0);
            for (std::int32_t& value : cutoffValues)
            {
                value = integer(-20000, 20000);
            }
        }
        // Drawn fresh each period, as is cutoffOffset below; within a period, the offset is
        // carried from sample to sample.
        const std::int32_t pitchBase = integer(-3000, 3000);
        std::int32_t cutoffOffset = integer(-20000, 20000);
        for (int i = 0; i < rig.period; ++i)
        {
            // A moving pitch holds its value now and then for a sample or more.
            const std::int32_t held =
                i > 0 ? rig.pitchModulation[static_cast<std::size_t>(i - 1)] : pitchBase;
            // While pitch moves, about one sample in three repeats the previous value (pitchBase
            // at sample 0), and the rest are pitchBase plus up to ±200.
            rig.pitchModulation[static_cast<std::size_t>(i)] =
                pitchMoves ? (integer(0, 2) == 0 ? held : pitchBase + integer(-200, 200))
                           : pitchBase;
            if (cutoffPattern == 3)
            {
                cutoffOffset = cutoffValues[static_cast<std::size_t>(
                    integer(0, static_cast<int>(cutoffValues.size()) - 1))];
            }
            else if (cutoffMoves)
            {
                cutoffOffset += integer(-300, 300);
            }
            rig.cutoffModulation[static_cast<std::size_t>(i)] = cutoffOffset;
        }
        attackSource = uniform(-0.5, 0.5);
        // Fires in about one period in 401.
        releaseTrigger = integer(0, 400) == 0;
        // Runs before the banks' controlUpdate, so they see this period's generator state.
        rig.tones.periodUpdate(uniform(-1.0, 1.0));
        if (integer(0, 1) == 0)
        {
            // Half the periods change the cutoff base handed to controlUpdate.
            cutoffBase = integer(0, 17280);
        }
        rig.forEachBank([&](KeyVoiceBank& b) { b.controlUpdate(cutoffBase); });

        // The period in one to three passes.
        int position = 0;
        while (position < rig.period)
        {
            const int left = rig.period - position;
            // Short passes too: one- and two-sample passes take the envelope's edge cases.
            const int split = integer(0, 5);
            // Split 0 gives one sample, 1 gives two (or one if only one is left), 2 gives a random
            // length up to what is left, and 3 to 5 take the rest; at 48 samples, a pass starting
            // at position 47 has left = 1 and is always one sample.
            const int n = split == 0 ? 1
                                     : (split == 1 ? std::min(2, left)
                                                   : (split == 2 ? integer(1, left) : left));
            for (std::size_t b = 0; b < rig.banks.size(); ++b)
            {
                // Prefilled with 0.25 for every bank, so they add onto the same starting value.
                mixes[b].assign(static_cast<std::size_t>(n), 0.25);
                // The position tells render which modulation samples of the period this pass
                // covers.
                rig.banks[b]->render(mixes[b].data(), n, position);
            }
            for (std::size_t b = 1; b < rig.banks.size(); ++b)
            {
                for (int j = 0; j < n; ++j)
                {
                    // ASSERT ends the performance at the first mismatch, so one fault is not
                    // reported thousands of times.
                    ASSERT_TRUE(sameBits(mixes[0][static_cast<std::size_t>(j)],
                                         mixes[b][static_cast<std::size_t>(j)]))
                        << "kernel " << static_cast<int>(rig.banks[b]->kernel()) << " period " << p
                        << " sample " << position + j << ": "
                        << mixes[0][static_cast<std::size_t>(j)] << " vs "
                        << mixes[b][static_cast<std::size_t>(j)];
                }
            }
            // Advanced only after every bank has rendered the pass, so all of them read the same
            // generator state.
            rig.tones.advance(n);
            position += n;
        }
        int sounding = 0;
        for (int v = 0; v < KeyVoiceBank::kVoiceCount; ++v)
        {
            // Counted on the Scalar bank, since the kernels' voice states are compared at the end.
            sounding += rig.banks[0]->voice(v).isActive() ? 1 : 0;
        }
        soundingVoicePeriods += sounding;
        mostSounding = std::max(mostSounding, sounding);
    }
    // Voice states match too, so later passes would keep agreeing.
    for (std::size_t b = 1; b < rig.banks.size(); ++b)
    {
        for (int v = 0; v < KeyVoiceBank::kVoiceCount; ++v)
        {
            const KeyVoice& a = rig.banks[0]->voice(v);
            const KeyVoice& c = rig.banks[b]->voice(v);
            // Envelope level, envelope state, filter state and activity are compared, since they
            // carry over into later periods.
            EXPECT_TRUE(sameBits(a.envelope().level(), c.envelope().level()));
            EXPECT_EQ(a.envelope().state(), c.envelope().state());
            EXPECT_TRUE(sameBits(a.filter().s2(), c.filter().s2()));
            EXPECT_EQ(a.isActive(), c.isActive());
        }
    }
    // Many voices were busy, at times enough to fill the widest lockstep chunks (32 lanes).
    EXPECT_GT(soundingVoicePeriods, 32L * periods);
    // At least 40 voices sounding at once, more than one chunk of 32 lanes.
    EXPECT_GE(mostSounding, 40);
}
} // namespace

TEST(KeyVoiceBank, LockstepKernelsMatchTheOneVoiceFormBitForBit)
{
    struct Case
    {
        double rate;
        unsigned seed;
    };
    // Each rate has its own seed, so the three runs play different performances.
    const Case cases[] = {{48000.0, 1u}, {44100.0, 2u}, {96000.0, 3u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        playRandomPerformance(c.rate, c.seed, 3000);
    }
}

TEST(KeyVoiceBank, InactiveVoicesAddNothing)
{
    // No voice is started, so every voice is inactive.
    Rig rig(48000.0, {KeyVoiceBank::bestKernel()});
    KeyVoiceBank& bank = *rig.banks[0];
    std::vector<double> mix(48, 0.5);
    // controlUpdate comes before render, as in the performance.
    bank.controlUpdate(17280);
    bank.render(mix.data(), 48, 0);
    for (double s : mix)
    {
        // Exact equality: the input must be left untouched, not just nearly so.
        EXPECT_EQ(s, 0.5);
    }
}

TEST(KeyVoiceBank, UnsupportedKernelRequestFallsBack)
{
    ToneGeneratorBank tones;
    KeyVoiceBank bank(tones);
    // On a machine with Avx2, the request is kept; without it, bestKernel is chosen instead. The
    // check holds in both cases.
    bank.setKernel(KeyVoiceBank::Kernel::Avx2);
    EXPECT_EQ(bank.kernel(), KeyVoiceBank::bestKernel());
    bank.setKernel(KeyVoiceBank::Kernel::Scalar);
    EXPECT_EQ(bank.kernel(), KeyVoiceBank::Kernel::Scalar);
}

TEST(KeyVoiceBank, PeriodSplitOverPassesStepsTheEnvelopeOncePerSample)
{
    constexpr double kRate = 48000.0;
    constexpr int kPeriod = 48;
    constexpr double kAttack = 0.5; // about 0.16 s: the level rises at every step of the period
    // Reference: the envelope alone, stepped once per sample of one period.
    KeyEnvelope reference;
    reference.setSampleRate(kRate);
    reference.setAttackValue(kAttack);
    reference.start();
    for (int i = 0; i < kPeriod; ++i)
    {
        reference.step();
    }
    // The reference must have risen, or equal levels would prove nothing about stepping.
    ASSERT_GT(reference.level(), 0.0);

    std::vector<KeyVoiceBank::Kernel> kernels = {KeyVoiceBank::Kernel::Scalar,
                                                 KeyVoiceBank::Kernel::Sse2};
    if (KeyVoiceBank::bestKernel() == KeyVoiceBank::Kernel::Avx2)
    {
        kernels.push_back(KeyVoiceBank::Kernel::Avx2);
    }
    // Each split adds up to 48 samples, one whole period, and includes one- and two-sample passes
    // at either end.
    const std::vector<std::vector<int>> splits = {{48},       {1, 47}, {2, 46},         {20, 28},
                                                  {1, 1, 46}, {47, 1}, {10, 10, 10, 18}};
    for (KeyVoiceBank::Kernel kernel : kernels)
    {
        for (const std::vector<int>& passes : splits)
        {
            SCOPED_TRACE(::testing::Message()
                         << "kernel " << static_cast<int>(kernel) << ", first pass " << passes[0]
                         << " of " << passes.size());
            // A new rig for each case, so each split starts from a fresh envelope.
            Rig rig(kRate, {kernel});
            KeyVoiceBank& bank = *rig.banks[0];
            bank.set(KeyVoice::Setting::Attack, kAttack);
            bank.set(KeyVoice::Setting::Sustain, 1.0);
            // Ten voices on keys 40 to 49, with serials 1 to 10.
            for (int v = 0; v < 10; ++v)
            {
                bank.voice(v).start(40 + v, v + 1);
            }
            // The same order as a real period: generators first, then the control update, then
            // rendering.
            rig.tones.periodUpdate(0.0);
            bank.controlUpdate(17280);
            std::vector<double> mix(kPeriod, 0.0);
            int position = 0;
            for (int n : passes)
            {
                bank.render(mix.data() + position, n, position);
                position += n;
            }
            for (int v = 0; v < 10; ++v)
            {
                // Each voice's envelope must end where the reference's one-step-per-sample run
                // ends, however the period was split.
                EXPECT_TRUE(sameBits(bank.voice(v).envelope().level(), reference.level()))
                    << "voice " << v << ": " << bank.voice(v).envelope().level() << " vs "
                    << reference.level();
            }
        }
    }
}

TEST(KeyVoiceBank, SetsKeptForAFastModulatorFollowTheResonance)
{
    // The same voices and the same few cutoff offsets pass after pass, as under a fast
    // modulator: the lockstep kernels keep each offset's coefficient sets from pass to pass,
    // and a new "Peak" (another k, the same cutoff indices) must not leave the old sets in use.
    std::vector<KeyVoiceBank::Kernel> kernels = {KeyVoiceBank::Kernel::Scalar,
                                                 KeyVoiceBank::Kernel::Sse2};
    if (KeyVoiceBank::bestKernel() == KeyVoiceBank::Kernel::Avx2)
    {
        kernels.push_back(KeyVoiceBank::Kernel::Avx2);
    }
    Rig rig(48000.0, kernels);
    rig.forEachBank(
        [&](KeyVoiceBank& b)
        {
            b.set(KeyVoice::Setting::Sustain, 1.0);
            b.set(KeyVoice::Setting::CutoffBalance, 0.8); // every voice its own cutoff
            // Forty voices on keys 30 to 69, more than one 32-lane chunk.
            for (int v = 0; v < 40; ++v)
            {
                b.voice(v).start(30 + v, v + 1);
            }
        });
    // Five offsets repeating every five samples; the 48 samples of a period take each of them
    // about ten times.
    const std::int32_t offsets[] = {-6000, -1500, 0, 2500, 7000};
    for (int i = 0; i < rig.period; ++i)
    {
        rig.cutoffModulation[static_cast<std::size_t>(i)] = offsets[i % 5];
    }
    // Periods 0 and 1 share a "Peak", so kept sets may be reused; period 2 changes it with the
    // same offsets, so sets made for 0.2 must not stay in use.
    const double peaks[] = {0.2, 0.2, 0.9, 0.9, 0.5};
    std::vector<std::vector<double>> mixes(rig.banks.size());
    for (int p = 0; p < 5; ++p)
    {
        rig.forEachBank([&](KeyVoiceBank& b) { b.set(KeyVoice::Setting::Peak, peaks[p]); });
        rig.tones.periodUpdate(0.0);
        // A fixed cutoff base, so only "Peak" changes from period to period.
        rig.forEachBank([&](KeyVoiceBank& b) { b.controlUpdate(9000); });
        for (std::size_t b = 0; b < rig.banks.size(); ++b)
        {
            mixes[b].assign(static_cast<std::size_t>(rig.period), 0.0);
            rig.banks[b]->render(mixes[b].data(), rig.period, 0);
        }
        // Advanced by a whole period, since each period is rendered in one pass.
        rig.tones.advance(rig.period);
        for (std::size_t b = 1; b < rig.banks.size(); ++b)
        {
            for (int j = 0; j < rig.period; ++j)
            {
                ASSERT_TRUE(sameBits(mixes[0][static_cast<std::size_t>(j)],
                                     mixes[b][static_cast<std::size_t>(j)]))
                    << "kernel " << static_cast<int>(rig.banks[b]->kernel()) << ", period " << p
                    << ", sample " << j;
            }
        }
    }
}
