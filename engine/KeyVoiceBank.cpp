/*
 * Builds the 64 key voices, each reading the one generator bank, and passes every setting, source
 * and control step on to all of them in index order. setSampleRate must run before rendering,
 * since it sizes the per-period lane buffers that renderLockstep uses. render then takes either
 * the one-voice scalar path or the lockstep path.
 */
#include "engine/KeyVoiceBank.h"

#include "engine/ToneGeneratorBank.h"

#include "engine/VoiceLanes.h"

#include <utility>

namespace
{
template <std::size_t... I>
std::array<KeyVoice, sizeof...(I)> makeVoices(const ToneGeneratorBank& bank,
                                              std::index_sequence<I...>)
{
    // The cast discards I, so the pack expansion only repeats KeyVoice(bank) once per index,
    // kVoiceCount times.
    return {{(static_cast<void>(I), KeyVoice(bank))...}};
}
} // namespace

KeyVoiceBank::KeyVoiceBank(const ToneGeneratorBank& bank)
    : mVoices(makeVoices(bank, std::make_index_sequence<kVoiceCount>{})), mBank(&bank),
      mLanes(new VoiceLanes()), mKernel(bestKernel())
{
}

KeyVoiceBank::~KeyVoiceBank() = default;

KeyVoiceBank::Kernel KeyVoiceBank::bestKernel() noexcept
{
    return voicelanes::avx2Available() ? Kernel::Avx2 : Kernel::Sse2;
}

void KeyVoiceBank::setKernel(Kernel kernel) noexcept
{
    // A request for Avx2 on a processor without it falls back to Sse2; Scalar and Sse2 are kept as
    // asked.
    mKernel = (kernel == Kernel::Avx2 && bestKernel() != Kernel::Avx2) ? bestKernel() : kernel;
}

void KeyVoiceBank::setSampleRate(double sampleRate, const std::int32_t* cutoffModulation)
{
    mFilterTable.build(sampleRate);
    // Kept so renderLockstep can read each pass's cutoff offsets from this same buffer.
    mCutoffModulation = cutoffModulation;
    for (KeyVoice& v : mVoices)
    {
        v.setSampleRate(sampleRate, mFilterTable, cutoffModulation);
    }
    // Signals of the lanes rendered together, inputs and outputs alike sample by sample (all
    // lanes of a sample side by side).
    mPeriod = static_cast<int>(mVoices[0].mSamples.size());
    mInputs.assign(static_cast<std::size_t>(mPeriod * VoiceLanes::kMax), 0.0);
    mOutputs.assign(static_cast<std::size_t>(mPeriod * VoiceLanes::kMax), 0.0);
    // One slot byte per sample of the period.
    mOffsetSlots.assign(static_cast<std::size_t>(mPeriod), 0);
}

void KeyVoiceBank::set(KeyVoice::Setting setting, double value) noexcept
{
    for (KeyVoice& v : mVoices)
    {
        v.set(setting, value);
    }
}

void KeyVoiceBank::setAttackSource(const double* source) noexcept
{
    for (KeyVoice& v : mVoices)
    {
        v.setAttackSource(source);
    }
}

void KeyVoiceBank::setReleaseTrigger(const bool* trigger) noexcept
{
    for (KeyVoice& v : mVoices)
    {
        v.setReleaseTrigger(trigger);
    }
}

void KeyVoiceBank::controlUpdate(int cutoffBase) noexcept
{
    for (KeyVoice& v : mVoices)
    {
        v.controlUpdate(cutoffBase);
    }
}

void KeyVoiceBank::render(double* mix, int sampleCount, int position) noexcept
{
    // The scalar reference: each voice adds into mix in turn.
    if (mKernel == Kernel::Scalar)
    {
        for (KeyVoice& v : mVoices)
        {
            v.render(mix, sampleCount, position);
        }
        return;
    }
    renderLockstep(mix, sampleCount, position);
}
