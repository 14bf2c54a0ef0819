// The control-rate update: once per control period, after the period's MIDI events, the
// modulation modules step in a fixed order and fill the per-sample pitch-, cutoff-, amplitude-
// and MG1 buffers that the sound path reads while it renders the period; the generator
// increments, the cutoff glide, every voice's control step and the resonator frequencies
// follow once per period.

#include "instrument/Vantrel.h"

namespace
{
// A cutoff modulation of 1.0 (5 volts) moves the key filter by seven octaves of cutoff index.
constexpr double kCutoffModulationSpan = KeyVoice::kCutoffSpan;
} // namespace

void Vantrel::DeriveTriggers() noexcept
{
    auto flag = [this](TriggerSource t) -> bool& { return mTriggers[static_cast<std::size_t>(t)]; };
    flag(TriggerSource::kMg1Clock) = mMg1.takeCycleEdge();
    flag(TriggerSource::kMg2Clock) = mMg2.takeCycleEdge();
    flag(TriggerSource::kShClock) = mSampleHold.takeCycleEdge();
    // Clk1 is asked first: when both clocks choose one division, Clk1 takes its edges.
    flag(TriggerSource::kClock1) = mTempoClock.takeClockEdge(mClock1Division);
    flag(TriggerSource::kClock2) = mTempoClock.takeClockEdge(mClock2Division);
    flag(TriggerSource::kTrigger1) = mExternal.takeTrigger(0);
    flag(TriggerSource::kTrigger2) = mExternal.takeTrigger(1);
}

void Vantrel::ResonatorControl() noexcept
{
    const double external = mResCutoffSource ? mResExt * *mResCutoffSource : 0.0;
    const double mg2 = mResMod ? mMg2.output() : 0.0;
    const double shared = ResonatorPeak::sharedControl(mg2, external);
    for (ResonatorPeak& peak : mResonators)
    {
        peak.updateFrequency(shared);
    }
}

void Vantrel::ControlRateUpdate(int period) noexcept
{
    // Once, before the per-sample pass.
    mTempoClock.tick();
    if (mMg1FreqSource)
    {
        mMg1.modulateFrequency(*mMg1FreqSource);
    }
    mMg1.step(mTempoClock, mNoise);
    mMg2.step(mTempoClock, mNoise);
    // The S&H draws its noise after MG1's first step and before MG1's other steps.
    const double shInput = mShInputNoise    ? mNoise.draw()
                           : mShInputSource ? *mShInputSource
                                            : mMg1.output();
    mSampleHold.update(shInput, mTempoClock);
    DeriveTriggers();
    if (mGegTrigger && *mGegTrigger)
    {
        mGeg.start();
    }
    const double bendOffset = mPitchBend * mPitchBendSpan;

    for (int i = 0; i < period; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        if (i > 0)
        {
            mTempoClock.tick();
            mMg1.step(mTempoClock, mNoise);
        }
        mMg1Buffer[at] = mMg1.output();
        mGeg.step();
        mMg1Copy = mMg1.output();
        const double modulationBase = mMg1Selected ? mMg1.output() : mSampleHold.output();
        mModulatedMg = MG::modulatedValue(modulationBase, mMg1ModSource);
        mVp1.process(mVp1Source);
        mVp2.process(mVp2OwnInput ? mVp2Source : mVp1Source);

        double pitch = 0.0;
        if (mFmMod)
        {
            const double source = mFmSource ? *mFmSource : 0.0;
            pitch = source * mFmGeg + mFmMg1 * mModulatedMg;
            if (mFmNegative)
            {
                pitch = -pitch;
            }
        }
        mPitchMod[at] = static_cast<int32_t>(pitch + bendOffset);

        double cutoff = 0.0;
        if (mCutoffModOn)
        {
            const double source = mCutoffSource ? *mCutoffSource : 0.0;
            cutoff = source * mCutoffGeg + mCutoffMg1 * mModulatedMg;
        }
        mCutoffMod[at] = static_cast<int32_t>(cutoff * kCutoffModulationSpan);

        if (i == 0)
        {
            // Pulse width ("PWM" only) and the twelve increments from the first pitch entry.
            mBank.periodUpdate(mPwmSource ? *mPwmSource : 0.0);
            if (mGlideRemaining > 0)
            {
                --mGlideRemaining;
                mGlideValue += mGlideStep;
            }
            mCutoffBase = static_cast<int>(mGlideValue * kCutoffBaseSpan);
            mVoices.controlUpdate(mCutoffBase);
            if (mResonatorsOn)
            {
                ResonatorControl();
            }
            mFinalLeft = (1.0 - mPanFinal) * mFinalLevel;
            mFinalRight = mPanFinal * mFinalLevel;
            mDirectLeft = (1.0 - mPanDirect) * mDirectLevel;
            mDirectRight = mPanDirect * mDirectLevel;
        }
        mAmplitude[at] =
            mAmplitudeControl.factor(mVca1Source, mVca2Source, mGeg.levelOutput(), mVp1.output());
    }
    // Keyboard triggers last exactly one update.
    mTriggers[static_cast<std::size_t>(TriggerSource::kSingle)] = false;
    mTriggers[static_cast<std::size_t>(TriggerSource::kMultiple)] = false;
}
