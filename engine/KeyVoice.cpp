/*
 * Implements one key's voice: a sample-rate reset, note start, setting intake split between the
 * voice's fields and its envelope, a once-per-period control update that steps the envelope and
 * sets cutoff and resonance, and rendering that reads the bank, filters and mixes.
 */
#include "engine/KeyVoice.h"

#include "engine/ToneGeneratorBank.h"

#include <cmath>

namespace
{
// Samples per control period: one millisecond.
int controlPeriod(double sampleRate)
{
    // Integer division: 44100 Hz gives 44 samples, 48000 Hz gives 48, and a rate below 1000 Hz
    // gives 0.
    return static_cast<int>(sampleRate) / 1000;
}
} // namespace

void KeyVoice::setSampleRate(double sampleRate, const KeyFilterTable& table,
                             const std::int32_t* cutoffModulation)
{
    const double rate = static_cast<double>(static_cast<float>(sampleRate));
    mActive = false;
    mKeyDown = false;
    mSustained = false;
    mKey = 48;
    mOctave = 4;
    mNote = 0;
    mSerial = 0;
    const int period = controlPeriod(sampleRate);
    // Reallocates only when the period length changes, so a reset at the same rate keeps the
    // buffer.
    if (static_cast<int>(mSamples.size()) != period)
    {
        mSamples.assign(static_cast<std::size_t>(period > 0 ? period : 0), 0.0);
    }
    mEnvelope.setSampleRate(rate);
    mFilter.setTable(&table, cutoffModulation);
}

void KeyVoice::start(int key, int serial) noexcept
{
    // Out-of-range keys are clamped, so key 130 sounds as 127.
    key = key < 0 ? 0 : (key > 127 ? 127 : key);
    mKey = key;
    mActive = true;
    mKeyDown = true;
    mSerial = serial;
    mOctave = key / 12;
    mNote = key % 12;
    mEnvelope.start();
    // Keytrack is 0 at key 48 and 1 seven octaves higher; the balance is a smooth step over
    // the keyboard centred on key 63.5.
    mKeytrack = (key - 48) / 84.0;
    mKeyBalance = 0.5 + 0.5 * std::tanh(6.0 * key / 127.0 - 3.0);
}

void KeyVoice::set(Setting setting, double value) noexcept
{
    switch (setting)
    {
    case Setting::KeyboardBalance:
        mKeyboardBalance = value;
        break;
    case Setting::Peak:
        mPeak = value;
        break;
    case Setting::CutoffBalance:
        mCutoffBalance = value;
        break;
    case Setting::Expand:
        mExpand = value;
        break;
    case Setting::Attack:
        mAttackBase = value;
        break;
    case Setting::Decay:
        mEnvelope.setDecay(value);
        break;
    case Setting::Sustain:
        mEnvelope.setSustain(value);
        break;
    case Setting::ReleaseMode:
        mEnvelope.setReleaseMode(value);
        break;
    case Setting::Hold:
        // Switch-like settings count as on from 0.5 upward.
        mEnvelope.setHold(value >= 0.5);
        break;
    case Setting::UseHold:
        mEnvelope.setUseHold(value >= 0.5);
        break;
    case Setting::OverRelease:
        mEnvelope.setOverRelease(value >= 0.5);
        break;
    case Setting::ContinuousRelease:
        mEnvelope.setContinuousRelease(value);
        break;
    }
}

void KeyVoice::controlUpdate(int cutoffBase) noexcept
{
    if (!mActive)
    {
        return;
    }
    // Re-evaluated every period so the source can move the attack; the envelope clamps the sum to
    // 0..1.
    mEnvelope.setAttackValue(mAttackBase + (mAttackSource != nullptr ? *mAttackSource : 0.0));
    if (mReleaseTrigger != nullptr && *mReleaseTrigger)
    {
        mEnvelope.release();
    }
    mEnvelope.step();
    // With balance 1, keytrack 0.143, expand 0.5 and level 1 this is about 6912.6 steps plus the
    // base, truncated to an int.
    mFilter.setCutoffIndex(static_cast<int>(
        (mCutoffBalance * mKeytrack + mExpand * mEnvelope.level()) * kCutoffSpan + cutoffBase));
    // "Peak" 0..1 gives k from 0.01 to 1.71.
    mFilter.setResonance(mPeak * 1.7 + 0.01);
    // Checked after the step, so a voice whose envelope ended in this period is skipped by render
    // from now on.
    mActive = !mEnvelope.isIdle();
}

void KeyVoice::render(double* mix, int sampleCount, int position) noexcept
{
    if (!mActive)
    {
        return;
    }
    // A pass never leaves the control period the buffers were sized for.
    const int room = static_cast<int>(mSamples.size()) - position;
    // A negative position renders nothing; a count past the buffer is cut, so buffer 44, position
    // 40, count 10 renders 4.
    if (position < 0 || sampleCount > room)
    {
        sampleCount = position < 0 ? 0 : room;
    }
    double* samples = mSamples.data();
    mBank->readout(mKey, samples, sampleCount, position);
    mFilter.process(samples, sampleCount, position);
    const double g = gain();
    for (int i = 0; i < sampleCount; ++i)
    {
        // The level is read per sample because the envelope steps inside this loop.
        mix[i] = mix[i] + samples[i] * mEnvelope.level() * g;
        // The control update took the step of the period's first sample; a pass later in the
        // period steps at every one of its samples.
        if (position + i > 0)
        {
            mEnvelope.step();
        }
    }
}
