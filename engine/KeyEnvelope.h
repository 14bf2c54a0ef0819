#pragma once

#include <array>
// The key envelope ("EM"): attack, decay to a sustain level, release, with an optional hold
// that latches a note after its key is let go. Each stage approaches a target beyond its end
// point exponentially (attack towards 1/0.9, release towards -1/9), so a full stage from 0 to 1
// or 1 to 0 takes 10^(4.5 x - 2.3) seconds for a time value x: 5 ms at 0, 158 s at 1.

#include <cmath>

class KeyVoiceBank;

class KeyEnvelope
{
  public:
    enum State
    {
        kIdle = 0,
        kAttack = 1,
        kDecay = 2, // also the sustain phase
        kRelease = 3
    };

    static constexpr double kLn10 = 2.302585092994045684;
    static constexpr double kAttackTarget = 1.0 / 0.9;
    static constexpr double kReleaseTarget = -1.0 / 9.0;
    // "EM Rel" modes "Damp", "Halp Damp", "Release": about 8.4 ms, 0.43 s and 11.9 s.
    static constexpr double kReleaseModeValues[3] = {0.05, 0.43, 0.75};
    static constexpr std::array<const char*, 3> kReleaseModeNames = {"Damp", "Halp Damp",
                                                                     "Release"};

    // Coefficient per sample that reaches the end of a stage in 10^(4.5 x - 2.3) seconds
    // (10^2.3 per second at x = 0). [audio thread]
    double rate(double timeValue) const noexcept
    {
        return std::pow(10.0, 2.3 - 4.5 * timeValue) * mRateScale;
    }

    // Idle and silent at once; rates follow the sample rate (taken in single precision by the
    // caller). [any thread, instance lock]
    void setSampleRate(double sampleRate) noexcept
    {
        mState = kIdle;
        mLevel = 0.0;
        mRateScale = kLn10 / sampleRate;
    }

    // Note on: attack from the current level, or, for a latched held note whose key is pressed
    // again, its release. [audio thread]
    void start() noexcept
    {
        if (mHold && mLatch && mUseHold && mState != kIdle)
        {
            release();
            return;
        }
        mState = kAttack;
        mTarget = kAttackTarget;
        mRate = rate(mAttackValue);
    }

    // [audio thread]
    void release() noexcept
    {
        mLatch = false;
        mState = kRelease;
        mTarget = kReleaseTarget;
        mRate = rate(mReleaseInEffect);
    }

    // Effective "EM Atk" of this control period (base plus source, limited to 0..1); an
    // attacking envelope follows it at once. [audio thread]
    void setAttackValue(double value) noexcept
    {
        mAttackValue = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
        if (mState == kAttack)
        {
            mRate = rate(mAttackValue);
        }
    }

    // The hold logic of one step: latch while hold is on (once the attack value passes 0.7 when
    // hold follows it), release a latched note when hold ends (once the attack value falls
    // below 0.3 when hold follows it). [audio thread]
    void stepHold() noexcept
    {
        if (mHold)
        {
            if (!mUseHold || mAttackValue > 0.7)
            {
                mLatch = true;
            }
        }
        else if (mLatch && (!mUseHold || mAttackValue < 0.3))
        {
            release();
        }
    }

    // The level's move of one step, without the hold logic. [audio thread]
    void stepLevel() noexcept
    {
        if (mState == kIdle)
        {
            return;
        }
        mLevel = mLevel + (mTarget - mLevel) * mRate;
        if (mState == kAttack)
        {
            if (mLevel >= 1.0)
            {
                endAttack();
            }
        }
        else if (mLevel <= 0.0)
        {
            endDecayOrRelease();
        }
    }

    // One step per sample. [audio thread]
    void step() noexcept
    {
        stepHold();
        stepLevel();
    }

    // Parameter intake. [any thread, instance lock]
    void setDecay(double value) noexcept
    {
        mDecayValue = 0.2 + 0.8 * value;
        if (mState == kDecay)
        {
            mRate = rate(mDecayValue);
        }
    }
    void setSustain(double value) noexcept
    {
        mSustain = value;
        if (mState == kDecay)
        {
            mTarget = value;
        }
    }
    void setReleaseMode(double value) noexcept
    {
        int mode = static_cast<int>(value);
        mode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
        mReleaseModeValue = kReleaseModeValues[mode];
        if (!mOverRelease)
        {
            setReleaseInEffect(mReleaseModeValue);
        }
    }
    void setHold(bool on) noexcept { mHold = on; }
    void setUseHold(bool on) noexcept { mUseHold = on; }
    void setOverRelease(bool on) noexcept
    {
        mOverRelease = on;
        setReleaseInEffect(on ? mContinuousRelease : mReleaseModeValue);
    }
    void setContinuousRelease(double value) noexcept
    {
        mContinuousRelease = value;
        if (mOverRelease)
        {
            setReleaseInEffect(value);
        }
    }

    // [audio thread or instance lock]
    double level() const noexcept { return mLevel; }
    int state() const noexcept { return mState; }
    bool isIdle() const noexcept { return mState == kIdle; }
    bool hold() const noexcept { return mHold; }
    bool latch() const noexcept { return mLatch; }
    bool useHold() const noexcept { return mUseHold; }
    double attackValue() const noexcept { return mAttackValue; }
    double target() const noexcept { return mTarget; }
    double stageRate() const noexcept { return mRate; }
    double releaseInEffect() const noexcept { return mReleaseInEffect; }

  private:
    friend class KeyVoiceBank;
    friend struct VoiceLanes;

    void endAttack() noexcept
    {
        mLevel = 1.0;
        mState = kDecay;
        mTarget = mSustain;
        mRate = rate(mDecayValue);
    }
    void endDecayOrRelease() noexcept
    {
        mLevel = 0.0;
        mState = kIdle;
    }
    void setReleaseInEffect(double value) noexcept
    {
        mReleaseInEffect = value;
        if (mState == kRelease)
        {
            mRate = rate(value);
        }
    }

    double mLevel = 0.0;
    double mAttackValue = 0.0;
    double mDecayValue = 0.0;
    double mSustain = 0.0;
    double mReleaseModeValue = 0.0;
    double mContinuousRelease = 0.0;
    bool mHold = false;
    bool mUseHold = false;
    bool mOverRelease = false;
    int mState = kIdle;
    bool mLatch = false;
    double mReleaseInEffect = 0.0;
    double mTarget = 0.0;
    double mRate = 0.0;
    double mRateScale = kLn10 / 1000.0; // until the first sample rate is known
};
