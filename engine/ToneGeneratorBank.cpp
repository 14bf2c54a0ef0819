#include "engine/ToneGeneratorBank.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// Semitones tabulated on either side of MIDI note 0 (F[0..135], G[0..135]).
constexpr int kSemitones = 136;
// The sample rate a bank assumes before the host names one.
constexpr double kDefaultSampleRate = 44100.0;
// 2^28: one cycle of a generator's phase.
constexpr double kPhaseCycle = 268435456.0;

struct NoteFrequencies
{
    // F[n]: note n above MIDI note 0 (equal temperament, note 69 at 440 Hz); G[n]: n semitones
    // below note 0 (8.176 Hz). Both held to three decimals, rounded to nearest.
    double above[kSemitones];
    double below[kSemitones];

    NoteFrequencies()
    {
        for (int n = 0; n < kSemitones; ++n)
        {
            above[n] = std::round(440.0 * std::pow(2.0, (n - 69) / 12.0) * 1000.0) / 1000.0;
            below[n] = std::round(8.176 * std::pow(2.0, -n / 12.0) * 1000.0) / 1000.0;
        }
    }
};

const NoteFrequencies& noteFrequencies()
{
    static const NoteFrequencies table;
    return table;
}
} // namespace

ToneGeneratorBank::ToneGeneratorBank() : mTables(&Wavetable::instance())
{
    // A usable increment table from the start, so a host that plays before naming a sample
    // rate reads valid entries; setSampleRate rebuilds it.
    setSampleRate(kDefaultSampleRate, nullptr);
    setWaveform(mWaveform);
}

double ToneGeneratorBank::frequency(int pitch) noexcept
{
    if (pitch == 0)
    {
        return 8.176;
    }
    if (pitch >= kPitchTableReach)
    {
        return 19912.127;
    }
    if (pitch <= -kPitchTableReach)
    {
        return 0.0033570162;
    }
    const NoteFrequencies& notes = noteFrequencies();
    const int magnitude = std::abs(pitch);
    const int semitone = magnitude / kStepsPerSemitone;
    const int fraction = magnitude % kStepsPerSemitone;
    const double* table = pitch > 0 ? notes.above : notes.below;
    return table[semitone] + (table[semitone + 1] - table[semitone]) * fraction / 128.0;
}

void ToneGeneratorBank::setSampleRate(double sampleRate, const std::int32_t* pitchModulation)
{
    if (!(sampleRate >= 1.0))
    {
        return;
    }
    mPitchModulation = pitchModulation;
    const double rate = static_cast<double>(static_cast<float>(sampleRate));
    mIncrementTable.resize(kIncrementTableSize);
    for (int entry = 0; entry < kIncrementTableSize; ++entry)
    {
        const double increment = frequency(entry - (kPitchTableReach + 1)) * kPhaseCycle / rate;
        // Below about 2.5 kHz the top notes would step more than 2^31 per sample; hold them at
        // the largest increment instead of overflowing (they are far above half the rate).
        mIncrementTable[static_cast<std::size_t>(entry)] =
            increment < 2147483647.0 ? static_cast<std::int32_t>(increment)
                                     : std::numeric_limits<std::int32_t>::max();
    }
    // Where each table's entries start; entries below the first table's start read table 0,
    // and a table no entry reaches starts past the end.
    mTableStart.fill(kIncrementTableSize);
    mTableStart[0] = 0;
    for (int entry = kIncrementTableSize - 1; entry >= 0; --entry)
    {
        const int t = tableForIncrement(mIncrementTable[static_cast<std::size_t>(entry)]);
        for (int u = 1; u <= t; ++u)
        {
            mTableStart[static_cast<std::size_t>(u)] = entry;
        }
    }
    mPhase.fill(0);
    mIncrement.fill(0);
}

void ToneGeneratorBank::setWaveform(int waveform) noexcept
{
    mWaveform = waveform < kTriangle ? kTriangle : (waveform > kPwm ? kPwm : waveform);
    mTriangle = mWaveform == kTriangle;
    mPulse = mWaveform >= kSquare;
    // Fraction of a cycle between the two sawtooth readouts whose difference forms a pulse.
    switch (mWaveform)
    {
    case kSquare:
        setPulseWidth(0.5);
        break;
    case kRect:
        setPulseWidth(0.3);
        break;
    case kPulse:
        setPulseWidth(0.1);
        break;
    default:
        setPulseWidth(0.0); // "PWM" gets its width from the period update
        break;
    }
}

void ToneGeneratorBank::setFootage(int footage) noexcept
{
    mFootage = footage < kFoot16 ? kFoot16 : (footage > kFoot2 ? kFoot2 : footage);
}

void ToneGeneratorBank::setCoarse(double cents) noexcept
{
    mCoarse = static_cast<int>(cents * 1.28);
    recomputeNoteOffsets();
}

void ToneGeneratorBank::setFine(double cents) noexcept
{
    mFine = static_cast<int>(cents * 1.28);
    recomputeNoteOffsets();
}

void ToneGeneratorBank::setNoteTune(int note, double cents) noexcept
{
    if (note < 0 || note >= kNoteCount)
    {
        return;
    }
    mNoteTune[static_cast<std::size_t>(note)] = static_cast<int>(cents * 1.28);
    recomputeNoteOffsets();
}

void ToneGeneratorBank::setPwmIntensity(double percent) noexcept
{
    mPwmDepth = 0.009 * percent;
}

void ToneGeneratorBank::recomputeNoteOffsets() noexcept
{
    for (std::size_t n = 0; n < kNoteCount; ++n)
    {
        mNoteOffset[n] = mNoteTune[n] + mFine + mCoarse;
    }
}

void ToneGeneratorBank::setPulseWidth(double width) noexcept
{
    mPulseWidth = width;
    mPulseOffset = width * kPhaseCycle;
    // A whole offset (the square's half cycle) adds to a phase exactly: the sum is an integer
    // well within a double's, so the integer sum is the same number.
    constexpr double kWholeReach = 2147483648.0;
    mPulseOffsetWhole = std::floor(mPulseOffset) == mPulseOffset && mPulseOffset >= 0.0 &&
                        mPulseOffset < kWholeReach;
    mPulseSteps = mPulseOffsetWhole ? static_cast<std::uint32_t>(mPulseOffset) : 0u;
}

void ToneGeneratorBank::periodUpdate(double pulseWidthSource) noexcept
{
    // A source of -1..1 and "PWM Int" up to 100 % keep the width between 0.5 and 0.95.
    if (mWaveform == kPwm)
    {
        setPulseWidth(0.5 + (0.25 * pulseWidthSource + 0.25) * mPwmDepth);
    }
    refreshIncrements(mPitchModulation != nullptr ? mPitchModulation[0] : 0);
}

void ToneGeneratorBank::refreshIncrements(std::int32_t pitchOffset) noexcept
{
    // Generators run in the lowest octave, MIDI notes 12 to 23.
    for (int n = 0; n < kNoteCount; ++n)
    {
        mIncrement[static_cast<std::size_t>(n)] = incrementForPitch(
            kStepsPerSemitone * (12 + n) + mNoteOffset[static_cast<std::size_t>(n)] + pitchOffset);
    }
}

void ToneGeneratorBank::advance(int sampleCount) noexcept
{
    const std::uint32_t count = static_cast<std::uint32_t>(sampleCount);
    for (std::size_t n = 0; n < kNoteCount; ++n)
    {
        mPhase[n] = (mPhase[n] + count * static_cast<std::uint32_t>(mIncrement[n])) & kPhaseMask;
    }
}

ToneGeneratorBank::KeyReadout ToneGeneratorBank::keyReadout(int key) const noexcept
{
    KeyReadout r{};
    const int octave = key / 12;
    const int note = key % 12;
    // 16' sounds one octave below the key, 8' at the key, 4' and 2' one and two above; the
    // generators sit one octave above MIDI octave 0.
    r.exponent = octave + mFootage - 2;
    r.set = mTriangle ? Wavetable::kTriangle : Wavetable::kSawtooth;
    r.pulse = mPulse;
    if (r.exponent < 0)
    {
        return r;
    }
    r.phase = (mPhase[static_cast<std::size_t>(note)] << r.exponent) & kPhaseMask;
    if (mPulse)
    {
        if (mPulseOffsetWhole)
        {
            r.pulsePhase = (r.phase + mPulseSteps) & kPhaseMask;
        }
        else
        {
            const double second = mPulseOffset + static_cast<double>(r.phase);
            r.pulsePhase = static_cast<std::uint32_t>(second) & kPhaseMask;
        }
    }
    r.basePitch = kStepsPerSemitone * (12 * (r.exponent + 1) + note) +
                  mNoteOffset[static_cast<std::size_t>(note)];
    return r;
}

bool ToneGeneratorBank::isPitchSteady(int sampleCount, int position) const noexcept
{
    if (mPitchModulation == nullptr || sampleCount <= 0)
    {
        return true;
    }
    const std::int32_t* offsets = mPitchModulation + position;
    bool steady = true;
    for (int j = 1; j < sampleCount; ++j)
    {
        steady &= offsets[j] == offsets[0];
    }
    return steady;
}

void ToneGeneratorBank::readout(int key, double* out, int sampleCount, int position) const noexcept
{
    readout(key, out, sampleCount, position, isPitchSteady(sampleCount, position));
}

void ToneGeneratorBank::readout(int key, double* out, int sampleCount, int position,
                                bool steadyPitch, int outStride) const noexcept
{
    const std::ptrdiff_t stride = outStride;
    const KeyReadout r = keyReadout(key);
    if (r.exponent < 0)
    {
        for (int j = 0; j < sampleCount; ++j)
        {
            out[j * stride] = 0.0;
        }
        return;
    }
    const Wavetable& tables = *mTables;
    if (steadyPitch || mPitchModulation == nullptr)
    {
        // One increment and one table for the whole pass. The phases are carried four bits
        // up, so they wrap modulo 2^32 exactly as the 28-bit phase wraps modulo 2^28, and the
        // table index (the phase's bits 16 to 27) is their top 12 bits.
        constexpr int kCarry = 32 - kPhaseBits;
        constexpr int kIndexShift = 32 - Wavetable::kSizeBits;
        const std::int32_t offset =
            (mPitchModulation != nullptr && sampleCount > 0) ? mPitchModulation[position] : 0;
        const std::int32_t increment = incrementForPitch(r.basePitch + offset);
        const std::uint32_t step = static_cast<std::uint32_t>(increment) << kCarry;
        const double* table = tables.table(r.set, tableForIncrement(increment));
        std::uint32_t phase = r.phase << kCarry;
        double* o = out;
        int j = 0;
        if (r.pulse)
        {
            std::uint32_t second = r.pulsePhase << kCarry;
            for (; j + 2 <= sampleCount; j += 2, o += 2 * stride)
            {
                const std::uint32_t p0 = phase + step, p1 = p0 + step;
                const std::uint32_t q0 = second + step, q1 = q0 + step;
                o[0] = table[p0 >> kIndexShift] - table[q0 >> kIndexShift];
                o[stride] = table[p1 >> kIndexShift] - table[q1 >> kIndexShift];
                phase = p1;
                second = q1;
            }
            if (j < sampleCount)
            {
                o[0] = table[(phase + step) >> kIndexShift] - table[(second + step) >> kIndexShift];
            }
        }
        else
        {
            for (; j + 4 <= sampleCount; j += 4, o += 4 * stride)
            {
                const std::uint32_t p0 = phase + step, p1 = p0 + step, p2 = p1 + step,
                                    p3 = p2 + step;
                o[0] = table[p0 >> kIndexShift];
                o[stride] = table[p1 >> kIndexShift];
                o[2 * stride] = table[p2 >> kIndexShift];
                o[3 * stride] = table[p3 >> kIndexShift];
                phase = p3;
            }
            for (; j < sampleCount; ++j, o += stride)
            {
                phase += step;
                o[0] = table[phase >> kIndexShift];
            }
        }
        return;
    }
    std::uint32_t phase = r.phase;
    std::uint32_t pulsePhase = r.pulsePhase;
    const std::int32_t* offsets = mPitchModulation + position;
    for (int j = 0; j < sampleCount; ++j)
    {
        const std::int32_t increment = incrementForPitch(r.basePitch + offsets[j]);
        const double* table = tables.table(r.set, tableForIncrement(increment));
        phase = (phase + static_cast<std::uint32_t>(increment)) & kPhaseMask;
        double sample = table[phase >> 16];
        if (r.pulse)
        {
            pulsePhase = (pulsePhase + static_cast<std::uint32_t>(increment)) & kPhaseMask;
            sample = sample - table[pulsePhase >> 16];
        }
        out[j * stride] = sample;
    }
}
