// The general envelope generator (GEG): one envelope shared by all keys.
#pragma once

// Delay, attack to full level, then an automatic release ("GEG Auto" on) or a hold at full
// level until release(). Every stage is a one-pole move toward a target that lies beyond the
// stage's end, so each takes a fixed time: the delay timer runs from 0 toward 10/9 and ends
// at 1, the attack runs toward 1 and ends at 0.999, the release runs from 1 toward -1/9 and
// ends at 0. For a setting x the coefficient is 10^(2.3 - 4.5 x) * ln 10 / sample rate, which
// makes the delay and release last about 10^(4.5 x - 2.3) s (5 ms at 0, 158.5 s at 1) and the
// attack three times that.
//
// Outputs: the level (source 2 "GE+", 0..1) and the main output (source 1): level - 1 with
// "GEG Pol" "Positive", 1 - level with "Negative"; idle it reads -1 or +1.
class GeneralEnvelopeGenerator
{
  public:
    enum Stage
    {
        kIdle = 0,
        kDelay = 1,
        kAttack = 2,
        kReleaseOrHold = 3
    };
    // Keys-held counts of "GEG Trig": 0 is "Off", 1..5 start the GEG at that count.
    static constexpr int kMaxKeyTrigger = 5;
    // ln 10, the base change of the time law.
    static constexpr double kLn10 = 2.302585092994046;
    // The time law's exponent: 10^(kRateOffset - kRateSpan * x).
    static constexpr double kRateOffset = 2.3;
    static constexpr double kRateSpan = 4.5;
    // Targets beyond the stage ends: the delay timer and the release overshoot by a ninth of
    // their travel, so each ends after ln 10 time constants.
    static constexpr double kDelayTarget = 10.0 / 9.0;
    static constexpr double kReleaseTarget = -1.0 / 9.0;
    // The attack ends once the level is this close to 1.
    static constexpr double kAttackEnd = 0.999;
    // Time scale before the first reset (as for a rate of 1000 Hz).
    static constexpr double kInitialTimeScale = kLn10 / 1000.0;

    // The reset hook: time scale for the new rate (taken at single precision); the envelope
    // goes idle with every level, target, coefficient and timer at 0. [any thread, instance
    // lock]
    void setSampleRate(double sampleRate) noexcept;

    // "GEG Trig": held-key count that starts the GEG, 0 = off. [any thread, instance lock]
    void setKeyTrigger(int keyCount) noexcept { mKeyTrigger = keyCount; }
    // "GEG Dly": delay setting 0..1. A delay in progress takes the new time at once.
    // [any thread, instance lock]
    void setDelay(double setting) noexcept;
    // "GEG Atk": attack setting 0..1; a running attack takes it at once.
    // [any thread, instance lock]
    void setAttack(double setting) noexcept;
    // "GEG Rel": release setting 0..1; a running release takes it at once.
    // [any thread, instance lock]
    void setRelease(double setting) noexcept;
    // "GEG Auto": release right after the attack instead of holding. [any thread, instance lock]
    void setAutoRelease(bool on) noexcept { mAutoRelease = on; }
    // "GEG Pol": "Negative" inverts the main output (1 - level); takes effect at the next step.
    // [any thread, instance lock]
    void setNegativePolarity(bool on) noexcept { mNegative = on; }

    // Starts the delay stage; the level keeps moving toward its previous target meanwhile
    // (never below 0), so a restart during an attack or release continues from where it is.
    // Called for the "GEG Src" trigger at the control-rate update. [audio thread]
    void start() noexcept;
    // Release toward 0 from wherever the level is, whatever the stage. [audio thread]
    void release() noexcept;

    // Note-on, after the key has entered the held keys: starts when the count of held keys
    // equals "GEG Trig" (never with "Off"). [audio thread]
    void keyPressed(int heldKeys) noexcept
    {
        if (mKeyTrigger > 0 && heldKeys == mKeyTrigger)
        {
            start();
        }
    }
    // Note-off, after the key has left the held keys: releases when none are left.
    // [audio thread]
    void keyReleased(int heldKeys) noexcept
    {
        if (heldKeys == 0)
        {
            release();
        }
    }

    // One sample. [audio thread]
    void step() noexcept;

    // Source 1 and source 2 (their addresses are the live values source references point to).
    // [audio thread, or any thread under the instance lock]
    const double& mainOutput() const noexcept { return mMainOutput; }
    const double& levelOutput() const noexcept { return mLevelOutput; }
    // Current stage; the panel's GEG LED is lit while it is not idle. [any thread, instance
    // lock]
    int stage() const noexcept { return mStage; }
    double level() const noexcept { return mLevel; }

    // The one-pole coefficient of a setting 0..1 at the current rate. [any thread]
    double coefficient(double setting) const noexcept;

  private:
    double mMainOutput = 0.0;
    double mLevelOutput = 0.0;
    int mKeyTrigger = 0;
    double mDelaySetting = 0.0;
    double mAttackSetting = 0.0;
    double mReleaseSetting = 0.0;
    bool mAutoRelease = false;
    bool mNegative = false;
    int mStage = kIdle;
    double mLevelTarget = 0.0;
    double mLevelCoefficient = 0.0;
    double mLevel = 0.0;
    double mDelayTarget = 0.0;
    double mDelayCoefficient = 0.0;
    double mDelayTimer = 0.0;
    double mTimeScale = kInitialTimeScale;
};
