// Block processing: the host block is cut into passes along control periods. A new period
// drains the MIDI queue, runs the control-rate update and renders the voices of the whole
// period into the voice mix; every pass forms the effect path of its samples ("Final": host
// input by "Res Mix", resonators, amplitude modulation, ensemble, the amplifiers) and mixes it
// with the direct path into the outputs. How the host cuts its blocks never changes the sound.

#include <algorithm>
#include <cmath>

#include "instrument/Vantrel.h"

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

void Vantrel::RenderVoices(int period) noexcept
{
    // The voices depend on nothing the host gives within the period (MIDI acts at its start,
    // the input feeds only the effect path), so the whole period is rendered in one pass: every
    // voice steps its envelope once per sample and follows its own pitch from its generator's
    // phase at the period's start, whether the host's blocks split the period or not.
    double* mix = mVoiceMix.data();
    std::fill(mix, mix + period, 0.0);
    mVoices.render(mix, period, 0);
    mBank.advance(period);
}

void Vantrel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) noexcept
{
    if (!outputs || !outputs[0] || !outputs[1] || nFrames <= 0)
    {
        return;
    }
    HostTimeInfo hostTime;
    GetTime(hostTime);
    mTempoClock.hostTempoIntake(ToHostTime(hostTime));

    // Every output sample is written below, after the input samples of its pass are read: the
    // outputs may be the input buffers themselves.
    double* outLeft = outputs[0];
    double* outRight = outputs[1];
    const bool hasInput = inputs && inputs[0] && inputs[1];
    const double* inLeft = hasInput ? inputs[0] : nullptr;
    const double* inRight = hasInput ? inputs[1] : nullptr;

    // The period never outgrows the buffers sized at the last reset with a new rate.
    const int period = std::min(mControlPeriod, WorkBufferLength());
    const double* voiceMix = mVoiceMix.data();
    double* effect = mEffect.data();
    double* resonatorInput = mResonatorInput.data();
    const double* amplitude = mAmplitude.data();
    const double* mg1 = mMg1Buffer.data();

    for (int done = 0; done < nFrames;)
    {
        const int left = nFrames - done;
        int position = 0;
        int count = 0;
        if (mControlPeriodCounter <= 0)
        {
            DrainEvents(period);
            ControlRateUpdate(period);
            RenderVoices(period);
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
        const double* mix = voiceMix + position;
        std::fill(effect, effect + count, 0.0);
        // Read per pass: a learned controller drained above may have moved "Res Mix". Without
        // host input the effect path takes the voices alone, as at "Res Mix" <= 0.
        const double inputGain = hasInput ? mInputGain : 0.0;

        if (inputGain > 0.0)
        {
            double* target = mResonatorsOn ? resonatorInput : effect;
            for (int i = 0; i < count; ++i)
            {
                // Input that is not a finite number is silence: one such sample would stay in
                // the resonators' and the ensemble's state for good.
                double input = (inLeft[done + i] + inRight[done + i]) * inputGain;
                if (!std::isfinite(input))
                {
                    input = 0.0;
                }
                target[i] = mix[i] * mVoiceGain + input;
            }
            if (mResonatorsOn)
            {
                ResonatorPeak::processThree(mResonators[0], mResonators[1], mResonators[2],
                                            resonatorInput, effect, count);
            }
        }
        else if (mResonatorsOn)
        {
            ResonatorPeak::processThree(mResonators[0], mResonators[1], mResonators[2], mix, effect,
                                        count);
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
            // The delays take new targets once per control period, however the host cuts it.
            if (position == 0)
            {
                mEnsemble.update();
            }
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
