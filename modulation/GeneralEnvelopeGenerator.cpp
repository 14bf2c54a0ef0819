/*
 * Runs the single delay-attack-release envelope one sample per step() call, each stage a one-pole
 * glide whose coefficient comes from coefficient(). The setters store settings and refresh the
 * live coefficient only for the stage they govern; start(), release() and the stage changes inside
 * step() pick up the stored settings. setSampleRate fixes the time scale and puts the envelope
 * idle.
 */
#include "modulation/GeneralEnvelopeGenerator.h"

#include <algorithm>
#include <cmath>

void GeneralEnvelopeGenerator::setSampleRate(double sampleRate) noexcept
{
    mStage = kIdle;
    mLevelOutput = 0.0;
    mLevel = 0.0;
    mLevelTarget = 0.0;
    mLevelCoefficient = 0.0;
    mDelayTarget = 0.0;
    mDelayCoefficient = 0.0;
    mDelayTimer = 0.0;
    mTimeScale = kLn10 / static_cast<double>(static_cast<float>(sampleRate));
}

double GeneralEnvelopeGenerator::coefficient(double setting) const noexcept
{
    // Example at 44100 Hz: setting 0 gives 10^2.3 * 2.3026 / 44100 ≈ 0.0104, about 96 samples per
    // time constant, so the ln 10 time constants of a delay take about 221 samples (5 ms).
    return std::pow(10.0, kRateOffset - kRateSpan * setting) * mTimeScale;
}

void GeneralEnvelopeGenerator::setDelay(double setting) noexcept
{
    mDelaySetting = setting;
    if (mStage == kDelay)
    {
        mDelayCoefficient = coefficient(setting);
    }
}

void GeneralEnvelopeGenerator::setAttack(double setting) noexcept
{
    mAttackSetting = setting;
    if (mStage == kAttack)
    {
        mLevelCoefficient = coefficient(setting);
    }
}

void GeneralEnvelopeGenerator::setRelease(double setting) noexcept
{
    mReleaseSetting = setting;
    if (mStage == kReleaseOrHold)
    {
        mLevelCoefficient = coefficient(setting);
    }
}

void GeneralEnvelopeGenerator::start() noexcept
{
    mStage = kDelay;
    mDelayTimer = 0.0;
    mDelayTarget = kDelayTarget;
    mDelayCoefficient = coefficient(mDelaySetting);
}

void GeneralEnvelopeGenerator::release() noexcept
{
    mStage = kReleaseOrHold;
    mLevelTarget = kReleaseTarget;
    mLevelCoefficient = coefficient(mReleaseSetting);
}

void GeneralEnvelopeGenerator::step() noexcept
{
    if (mStage == kIdle)
    {
        mMainOutput = mNegative ? 1.0 : -1.0;
        return;
    }
    mLevel += (mLevelTarget - mLevel) * mLevelCoefficient;
    switch (mStage)
    {
    case kDelay:
        // Clamped because a delay begun during a release still glides toward -1/9.
        mLevel = std::max(mLevel, 0.0);
        mDelayTimer += (mDelayTarget - mDelayTimer) * mDelayCoefficient;
        if (mDelayTimer >= 1.0)
        {
            mStage = kAttack;
            mLevelTarget = 1.0;
            mLevelCoefficient = coefficient(mAttackSetting);
        }
        break;
    case kAttack:
        if (mLevel >= kAttackEnd)
        {
            mStage = kReleaseOrHold;
            mLevelCoefficient = coefficient(mReleaseSetting);
            if (mAutoRelease)
            {
                mLevelTarget = kReleaseTarget;
            }
            else
            {
                // Holding snaps the level to exactly 1, so with target 1 it stays still until
                // release() lowers the target.
                mLevel = 1.0;
                mLevelTarget = 1.0;
            }
        }
        break;
    default:
        // The release overshoots toward -1/9, so the level crosses 0 after a finite time; a hold
        // at 1 never meets this test.
        if (mLevel <= 0.0)
        {
            mLevel = 0.0;
            mStage = kIdle;
        }
        break;
    }
    mLevelOutput = mLevel;
    mMainOutput = mNegative ? 1.0 - mLevel : mLevel - 1.0;
}
