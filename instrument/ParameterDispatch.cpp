// Parameter changes: a parameter's current value (in its own units) becomes the engine's
// working values: stored numbers, flags, resolved source references, the tone generators'
// settings. Nothing is recomputed per sample because of a parameter; what the control-rate
// update derives from these values follows at the start of the next control period.

#include <cmath>

#include "instrument/Vantrel.h"

namespace
{
// Switch-like parameters are on from the middle of their range.
bool IsOn(double value)
{
    return value >= 0.5;
}
int Truncated(double value)
{
    return static_cast<int>(value);
}

// The parameters every key voice follows, and what each is to the voice: the one place the
// voice's settings meet the parameter numbers.
struct VoiceParameter
{
    int param;
    KeyVoice::Setting setting;
};
constexpr VoiceParameter kVoiceParameters[] = {
    {kKbdBalance, KeyVoice::Setting::KeyboardBalance},
    {kPeak, KeyVoice::Setting::Peak},
    {kCutoffBalance, KeyVoice::Setting::CutoffBalance},
    {kExpand, KeyVoice::Setting::Expand},
    {kEnvAttack, KeyVoice::Setting::Attack},
    {kEnvDecay, KeyVoice::Setting::Decay},
    {kEnvSustain, KeyVoice::Setting::Sustain},
    {kEnvRelease, KeyVoice::Setting::ReleaseMode},
    {kEnvHold, KeyVoice::Setting::Hold},
    {kUseHold, KeyVoice::Setting::UseHold},
    {kOverRelease, KeyVoice::Setting::OverRelease},
    {kEnvOverRelease, KeyVoice::Setting::ContinuousRelease},
};
} // namespace

void Vantrel::OnParamChange(int paramIdx) noexcept
{
    // The caller holds the instance lock (IPlugBase::ParamChanged); the learn step has looked
    // at the change already.
    const IParam* param = GetParam(paramIdx);
    if (!param)
    {
        return;
    }
    const double value = param->Value();
    ApplyParameter(paramIdx, value);
    for (const VoiceParameter& voiceParameter : kVoiceParameters)
    {
        if (voiceParameter.param == paramIdx)
        {
            mVoices.set(voiceParameter.setting, value);
        }
    }
}

void Vantrel::RestoreFrequencyParameter(int paramIdx, double hz)
{
    IParam* param = GetParam(paramIdx);
    param->Set(hz); // limited to the parameter's range
    ApplyParameter(paramIdx, param->Value());
}

void Vantrel::ApplyParameter(int paramIdx, double value) noexcept
{
    using S = ModulationSource;
    // A "Src" index from a parameter value.
    const int index = Truncated(value);
    // Two voltages (2 * 0..1) give the output stage's levels.
    constexpr double kLevelScale = 2.0;

    if (paramIdx >= kTuneC && paramIdx <= kTuneB)
    {
        mBank.setNoteTune(paramIdx - kTuneC, value);
        return;
    }
    switch (paramIdx)
    {
    case kFinal:
        mFinalLevel = kLevelScale * value;
        break;
    case kDirect:
        mDirectLevel = kLevelScale * value;
        break;
    case kPanFinal:
        mPanFinal = value;
        break;
    case kPanDirect:
        mPanDirect = value;
        break;
    case kPitchBendRange:
        // Semitones to pitch-index steps.
        mPitchBendSpan = ToneGeneratorBank::kStepsPerSemitone * value;
        break;
    case kWaveform:
        mBank.setWaveform(index);
        break;
    case kPwmIntensity:
        mBank.setPwmIntensity(value);
        break;
    case kFine:
        mBank.setFine(value);
        break;
    case kCoarse:
        mBank.setCoarse(value);
        break;
    case kOctave:
        mBank.setFootage(index);
        break;
    case kFmMod:
        mFmMod = IsOn(value);
        break;
    case kFmReverse:
        mFmNegative = IsOn(value);
        break;
    case kFmMg1:
        mFmMg1 = value;
        break;
    case kFmGeg:
        mFmGeg = value;
        break;
    case kFmSource:
        mFmSource = mSourceTable.resolveSourceOr(index, S::kGeg);
        break;
    case kPwmSource:
        mPwmSource = mSourceTable.resolveSourceOr(index, S::kMg2);
        break;
    case kCutoff:
        if (mVoices.anyActive())
        {
            // The glide moves towards the square root, in equal steps, one per control period.
            mGlideRemaining = kCutoffGlideSteps;
            mGlideStep = (std::sqrt(value) - mGlideValue) / kCutoffGlideSteps;
        }
        else
        {
            // Nothing sounds to glide: the next note starts at the new cutoff (the first note
            // after loading would otherwise start fully open and sound bright).
            mGlideRemaining = 0;
            mGlideStep = 0.0;
            mGlideValue = std::sqrt(value);
        }
        break;
    case kCutoffMod:
        mCutoffModOn = IsOn(value);
        break;
    case kCutoffMg1:
        mCutoffMg1 = value;
        break;
    case kCutoffGeg:
        mCutoffGeg = value;
        break;
    case kCutoffSource:
        mCutoffSource = mSourceTable.resolveSourceOr(index, S::kGeg);
        break;
    case kEnvAttackSource:
    {
        mVoices.setAttackSource(mSourceTable.resolveSource(index));
        break;
    }
    case kEnvReleaseSource:
    {
        mVoices.setReleaseTrigger(mSourceTable.resolveTrigger(index));
        break;
    }
    case kResIntensity:
        mResonatorsOn = value > 0.0;
        for (ResonatorPeak& peak : mResonators)
        {
            peak.setIntensity(value);
        }
        break;
    case kResFreq1:
    case kResFreq2:
    case kResFreq3:
        mResonators[static_cast<std::size_t>(paramIdx - kResFreq1)].setFrequency(value);
        break;
    case kResMod:
        mResMod = IsOn(value);
        break;
    case kResExt:
        mResExt = value;
        break;
    case kResCutoffSource:
        mResCutoffSource = mSourceTable.resolveSource(index);
        break;
    case kAmIntensity:
        mAmplitudeControl.setAmIntensity(value);
        break;
    case kAmMod:
        mAmMod = IsOn(value);
        break;
    case kEnsemble:
        mEnsembleOn = IsOn(value);
        break;
    case kVca1Geg:
        mAmplitudeControl.setVca1FollowsGeg(IsOn(value));
        break;
    case kVca1Source:
        mVca1Source = mSourceTable.resolveSource(index);
        break;
    case kVca2Vp1:
        mAmplitudeControl.setVca2FollowsVp1(IsOn(value));
        break;
    case kVca2Source:
        mVca2Source = mSourceTable.resolveSource(index);
        break;
    case kMg1Wave:
        mMg1.setWaveform(index);
        break;
    case kMg1Freq:
        mMg1.setFrequency(value);
        break;
    case kMg1FreqSource:
        mMg1FreqSource = mSourceTable.resolveSource(index);
        if (!mMg1FreqSource)
        {
            // Back to the knob's period, wherever the source had moved it.
            RestoreFrequencyParameter(kMg1Freq, mMg1.frequency());
        }
        break;
    case kMg1Select:
        mMg1Selected = IsOn(value);
        break;
    case kMg1ModSource:
        mMg1ModSource = mSourceTable.resolveSource(index);
        break;
    case kMg1Host:
        mMg1.setHostDivision(index);
        if (index <= 0)
        {
            RestoreFrequencyParameter(kMg1Freq, mMg1.frequency());
        }
        break;
    case kMg2Freq:
        mMg2.setFrequency(value);
        break;
    case kMg2Host:
        mMg2.setHostDivision(index);
        if (index <= 0)
        {
            RestoreFrequencyParameter(kMg2Freq, mMg2.frequency());
        }
        break;
    case kShFreq:
        mSampleHold.setFrequency(value);
        break;
    case kShSync:
        mSampleHold.setPeriodFollowsSample(IsOn(value));
        break;
    case kShInput:
        mShInputSource = mSourceTable.resolveSource(index);
        mShInputNoise = index == kShInputNoise;
        break;
    case kShHost:
        mSampleHold.setHostDivision(index);
        if (index <= 0)
        {
            RestoreFrequencyParameter(kShFreq, mSampleHold.frequency());
        }
        break;
    case kGegTrigger:
        mGeg.setKeyTrigger(index);
        break;
    case kGegDelay:
        mGeg.setDelay(value);
        break;
    case kGegAttack:
        mGeg.setAttack(value);
        break;
    case kGegRelease:
        mGeg.setRelease(value);
        break;
    case kGegAuto:
        mGeg.setAutoRelease(IsOn(value));
        break;
    case kGegPolarity:
        mGeg.setNegativePolarity(IsOn(value));
        break;
    case kGegSource:
        mGegTrigger = mSourceTable.resolveTrigger(index);
        break;
    case kVp1A:
        mVp1.setA(value);
        break;
    case kVp1B:
        mVp1.setB(value);
        break;
    case kVp1Source:
        mVp1Source = mSourceTable.resolveSource(index);
        break;
    case kVp2A:
        mVp2.setA(value);
        break;
    case kVp2B:
        mVp2.setB(value);
        break;
    case kVp2Select:
        mVp2OwnInput = IsOn(value);
        break;
    case kVp2Source:
        mVp2Source = mSourceTable.resolveSource(index);
        break;
    case kClk1Source:
        mClock1Division = index;
        break;
    case kClk2Source:
        mClock2Division = index;
        break;
    case kTrg1Source:
    case kTrg2Source:
        mExternal.setTriggerController(paramIdx - kTrg1Source, index);
        break;
    case kVc1Source:
    case kVc2Source:
    case kVc3Source:
    case kVc4Source:
        mExternal.setVoltageController(paramIdx - kVc1Source, index);
        break;
    case kResMix:
        // Up to the middle the host input fades in at full voices; beyond it the voices fade
        // out at full input.
        if (value < 0.5)
        {
            mVoiceGain = 1.0;
            mInputGain = 2.0 * value;
        }
        else
        {
            mVoiceGain = 2.0 - 2.0 * value;
            mInputGain = 1.0;
        }
        break;
    default:
        // "KBD Bal", "Peak", "fC Bal", "Expand", the "EM" settings, "Use Hold", "Over Rel" and
        // "EM O.Rel" act in the voices alone.
        break;
    }
}
