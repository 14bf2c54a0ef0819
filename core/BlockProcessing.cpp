// Block processing: the host block is cut into passes along control periods. A new period
// drains the MIDI queue and runs the control-rate update; every pass renders the voices into
// the voice mix, forms the effect path ("Final": host input by "Res Mix", resonators, amplitude
// modulation, ensemble, the amplifiers) and mixes it with the direct path into the outputs.

#include <algorithm>

#include "core/Vantrel.h"

namespace
{
// The host's transport as the tempo clock takes it. The binding has already applied the
// validity rules and left the defaults where the host said nothing, so every value counts as
// reported.
HostTime ToHostTime(const HostTimeInfo& info) noexcept
{
    HostTime time;
    time.tempo = info.tempo;
    time.samplePosition = info.samplePos;
    time.musicalPosition = info.ppqPos;
    time.barStart = info.lastBarPos;
    time.cycleStart = info.cycleStart;
    time.cycleEnd = info.cycleEnd;
    time.timeSigNumerator = info.numerator;
    time.timeSigDenominator = info.denominator;
    time.playing = info.transportIsRunning;
    time.tempoValid = true;
    time.musicalPositionValid = true;
    time.barStartValid = true;
    time.cycleValid = true;
    time.timeSignatureValid = true;
    return time;
}
} // namespace

void Vantrel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
    if (!outputs || !outputs[0] || !outputs[1] || nFrames <= 0)
    {
        return;
    }
    HostTimeInfo hostTime;
    GetTime(hostTime);
    mTempoClock.hostTempoIntake(ToHostTime(hostTime));

    double* outLeft = outputs[0];
    double* outRight = outputs[1];
    std::fill(outLeft, outLeft + nFrames, 0.0);
    std::fill(outRight, outRight + nFrames, 0.0);
    const bool hasInput = inputs && inputs[0] && inputs[1];
    const double* inLeft = hasInput ? inputs[0] : nullptr;
    const double* inRight = hasInput ? inputs[1] : nullptr;

    // The period never outgrows the buffers sized at the last reset with a new rate.
    const int period = std::min(mControlPeriod, WorkBufferLength());
    double* mix = mVoiceMix.data();
    double* effect = mEffect.data();
    double* resonatorInput = mResonatorInput.data();
    const double* amplitude = mAmplitude.data();
    const double* mg1 = mMg1Buffer.data();
    // Without host input the effect path takes the voices alone, as at "Res Mix" <= 0.
    const double inputGain = hasInput ? mInputGain : 0.0;

    for (int done = 0; done < nFrames;)
    {
        const int left = nFrames - done;
        int position = 0;
        int count = 0;
        if (mControlPeriodCounter <= 0)
        {
            DrainEvents(period);
            ControlRateUpdate(period);
            position = 0;
            count = std::min(period, left);
            mControlPeriodCounter = period - count;
        }
        else
        {
            position = period - mControlPeriodCounter;
            count = std::min(mControlPeriodCounter, left);
            mControlPeriodCounter -= count;
        }

        std::fill(mix, mix + count, 0.0);
        std::fill(effect, effect + count, 0.0);
        // Every voice, in index order, adds its pass into the voice mix.
        mVoices.render(mix, count, position);
        mBank.advance(count);

        if (inputGain > 0.0)
        {
            double* target = mResonatorsOn ? resonatorInput : effect;
            for (int i = 0; i < count; ++i)
            {
                target[i] =
                    mix[i] * mVoiceGain + (inLeft[done + i] + inRight[done + i]) * inputGain;
            }
            if (mResonatorsOn)
            {
                for (ResonatorPeak& peak : mResonators)
                {
                    peak.process(resonatorInput, effect, count);
                }
            }
        }
        else if (mResonatorsOn)
        {
            for (ResonatorPeak& peak : mResonators)
            {
                peak.process(mix, effect, count);
            }
        }
        else
        {
            std::copy(mix, mix + count, effect);
        }

        if (mAmMod)
        {
            for (int i = 0; i < count; ++i)
            {
                effect[i] *= mAmplitudeControl.amFactor(mg1[position + i]);
            }
        }
        if (mEnsembleOn)
        {
            mEnsemble.update();
            mEnsemble.process(effect, count);
        }

        for (int i = 0; i < count; ++i)
        {
            const double effectOut = amplitude[position + i] * effect[i];
            outLeft[done + i] = mix[i] * mDirectLeft + effectOut * mFinalLeft;
            outRight[done + i] = mix[i] * mDirectRight + effectOut * mFinalRight;
        }
        done += count;
    }
}
