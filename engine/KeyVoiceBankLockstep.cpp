// The lockstep pass: the sounding voices' state copied into the lanes, the SIMD kernels run
// over them, and what the pass changed copied back into each voice.
#include "engine/KeyVoiceBank.h"

#include "engine/ToneGeneratorBank.h"

#include "engine/VoiceLanes.h"

namespace
{
// A lane whose key is silent this pass: its samples are zeros, its readout reads entry 0.
void silenceReadout(VoiceLanes& b, int lane) noexcept
{
    b.sounding[lane] = 0;
    b.phase[lane] = b.pulsePhase[lane] = 0;
    // The middle of the increment table, so any pitch modulation stays within it.
    b.pitchEntry[lane] = ToneGeneratorBank::kPitchTableReach + 1;
    b.tableHolds[lane] = true;
    b.setOffset[lane] = 0;
    b.step[lane] = 0;
    b.tableOffset[lane] = 0;
}

// The distinct values of offsets[0..n) in order of first use, and each sample's place among
// them; 0 when there are more than VoiceLanes::kMaxOffsets.
int distinctOffsets(const std::int32_t* offsets, int sampleCount, std::int32_t* distinct,
                    std::uint8_t* slots) noexcept
{
    int count = 0;
    int last = 0;
    for (int j = 0; j < sampleCount; ++j)
    {
        const std::int32_t offset = offsets[j];
        if (count > 0 && distinct[last] == offset)
        {
            slots[j] = static_cast<std::uint8_t>(last);
            continue;
        }
        int found = 0;
        while (found < count && distinct[found] != offset)
        {
            ++found;
        }
        if (found == count)
        {
            if (count == VoiceLanes::kMaxOffsets)
            {
                return 0;
            }
            distinct[count++] = offset;
        }
        slots[j] = static_cast<std::uint8_t>(found);
        last = found;
    }
    return count;
}
} // namespace

void KeyVoiceBank::renderLockstep(double* mix, int sampleCount, int position) noexcept
{
    // A pass never leaves the control period the buffers were sized for.
    const int room = mPeriod - position;
    if (position < 0 || sampleCount > room)
    {
        sampleCount = position < 0 ? 0 : room;
    }
    if (sampleCount <= 0)
    {
        return;
    }

    VoiceLanes& b = *mLanes;
    b.stepAtFirstSample = position > 0;
    const std::int32_t* pitchModulation = mBank->pitchModulation();
    const bool steadyPitch =
        pitchModulation == nullptr || mBank->isPitchSteady(sampleCount, position);
    const std::int32_t steadyOffset = pitchModulation != nullptr ? pitchModulation[position] : 0;
    std::int32_t leastPitch = steadyOffset, mostPitch = steadyOffset;
    for (int j = 1; j < sampleCount && !steadyPitch; ++j)
    {
        const std::int32_t m = pitchModulation[position + j];
        leastPitch = m < leastPitch ? m : leastPitch;
        mostPitch = m > mostPitch ? m : mostPitch;
    }
    const Wavetable& tables = mBank->wavetables();
    const double* wavetables = tables.table(Wavetable::kSawtooth, 0);
    constexpr int kCarry = 32 - ToneGeneratorBank::kPhaseBits;
    int laneCount = 0;
    for (KeyVoice& v : mVoices)
    {
        if (!v.mActive)
        {
            continue;
        }
        const int l = laneCount++;
        // The hold logic changes nothing after a pass's first envelope step, so it runs once
        // here; that first step comes after the pass's first sample (at the period's start,
        // after its first two), whose output it cannot change.
        if (sampleCount > 1 || position > 0)
        {
            v.mEnvelope.stepHold();
        }
        const KeyFilter& f = v.mFilter;
        const KeyEnvelope& e = v.mEnvelope;
        b.s1[l] = f.mS1;
        b.s2[l] = f.mS2;
        b.s3[l] = f.mS3;
        b.dither[l] = f.mDither;
        b.k[l] = f.mK;
        b.cutoff[l] = f.mCutoffIndex;
        b.level[l] = e.mLevel;
        b.target[l] = e.mTarget;
        b.rate[l] = e.mRate;
        b.state[l] = e.mState;
        b.gain[l] = v.gain();
        b.voice[l] = &v;

        // Where the key's readout starts this pass.
        const ToneGeneratorBank::KeyReadout r = mBank->keyReadout(v.mKey);
        if (r.exponent < 0)
        {
            silenceReadout(b, l);
            continue;
        }
        b.sounding[l] = ~std::uint64_t{0};
        b.phase[l] = r.phase << kCarry;
        b.pulsePhase[l] = r.pulse ? r.pulsePhase << kCarry : 0u;
        b.pitchEntry[l] = r.basePitch + ToneGeneratorBank::kPitchTableReach + 1;
        b.setOffset[l] = static_cast<std::int32_t>(tables.table(r.set, 0) - wavetables);
        const std::int32_t increment = mBank->incrementForPitch(r.basePitch + steadyOffset);
        b.step[l] = static_cast<std::uint32_t>(increment) << kCarry;
        const int table = ToneGeneratorBank::tableForIncrement(increment);
        b.tableOffset[l] = static_cast<std::int32_t>(tables.table(r.set, table) - wavetables);
        // Increments grow with the pitch and tables with the increment, so the table holds
        // when the pass's lowest and highest entries lie within the table's own entries.
        const int lowestEntry = b.pitchEntry[l] + leastPitch;
        const int highestEntry = b.pitchEntry[l] + mostPitch;
        b.tableHolds[l] = steadyPitch || (lowestEntry >= mBank->tableStart(table) &&
                                          highestEntry < mBank->tableStart(table + 1));
    }
    if (laneCount == 0)
    {
        return;
    }
    const int realLanes = laneCount;
    const int width = mKernel == Kernel::Avx2 ? voicelanes::kAvx2Width : voicelanes::kSse2Width;
    while (laneCount % width != 0)
    {
        // Padding lanes: silent, idle, their output unused.
        const int l = laneCount++;
        b.s1[l] = b.s2[l] = b.s3[l] = 0.0;
        b.dither[l] = KeyFilter::kDither;
        // Padding takes lane 0's cutoff and k, so it never breaks a chunk's uniformity.
        b.k[l] = b.k[0];
        b.cutoff[l] = b.cutoff[0];
        b.level[l] = b.target[l] = b.rate[l] = 0.0;
        b.state[l] = KeyEnvelope::kIdle;
        b.gain[l] = 0.0;
        b.voice[l] = b.voice[0];
        silenceReadout(b, l);
    }

    // Every lane of this bank has the same k ("Peak" reaches all voices), so the coefficient
    // sets come from the table, filled for every index the pass's cutoff modulation reaches.
    const std::int32_t* cm = mCutoffModulation + position;
    bool sameK = true;
    int lowest = b.cutoff[0], highest = b.cutoff[0];
    for (int l = 1; l < realLanes; ++l)
    {
        sameK &= b.k[l] == b.k[0];
        lowest = b.cutoff[l] < lowest ? b.cutoff[l] : lowest;
        highest = b.cutoff[l] > highest ? b.cutoff[l] : highest;
    }
    std::int32_t least = cm[0], most = cm[0];
    for (int j = 1; j < sampleCount; ++j)
    {
        least = cm[j] < least ? cm[j] : least;
        most = cm[j] > most ? cm[j] : most;
    }
    b.coefficients = nullptr;
    if (sameK)
    {
        b.coefficients = mFilterTable.coefficients(b.k[0], lowest + least, highest + most);
    }

    LanePass pass{};
    pass.sampleCount = sampleCount;
    pass.cutoffModulation = cm;
    pass.cutoffMoves = least != most;
    pass.offsetCount = 0;
    pass.offsetSlots = mOffsetSlots.data();
    if (pass.cutoffMoves && b.coefficients != nullptr)
    {
        pass.offsetCount = distinctOffsets(cm, sampleCount, b.offsets, mOffsetSlots.data());
    }
    pass.pitchModulation = pitchModulation != nullptr ? pitchModulation + position : nullptr;
    pass.steadyPitch = steadyPitch;
    pass.leastPitch = leastPitch;
    pass.mostPitch = mostPitch;
    pass.pulse = mBank->isPulse();
    // The sawtooth set (the pulse waveforms' set) starts at wavetables, so its tables and the
    // half-cycle differences share their offsets.
    constexpr std::uint32_t kHalfCycle = 1u << 31;
    pass.halfCycle = pass.pulse;
    for (int l = 0; l < realLanes; ++l)
    {
        pass.halfCycle &= b.sounding[l] == 0 || b.pulsePhase[l] - b.phase[l] == kHalfCycle;
    }
    pass.halfCycleDifferences = tables.halfCycleDifference(0);
    pass.wavetables = wavetables;
    pass.increments = mBank->incrementTable();
    pass.lastIncrementEntry = ToneGeneratorBank::kIncrementTableSize - 1;
    pass.filterTable = &mFilterTable;
    pass.inputs = mInputs.data();
    pass.outputs = mOutputs.data();

    // Chunk by chunk, so a chunk's signals stay in the nearest cache: the keys' raw signals,
    // the lanes in lockstep, then the chunk's voices added to the mix in index order.
    const int chunk = width * voicelanes::kGroupsInFlight;
    for (int first = 0; first < laneCount; first += chunk)
    {
        const int count = laneCount - first < chunk ? laneCount - first : chunk;
        const int last = first + count < realLanes ? first + count : realLanes;
        if (mKernel == Kernel::Avx2)
        {
            voicelanes::renderAvx2(b, first, count, pass);
            voicelanes::mixAvx2(mix, pass.outputs, first, last, sampleCount);
        }
        else
        {
            voicelanes::renderSse2(b, first, count, pass);
            voicelanes::mixSse2(mix, pass.outputs, first, last, sampleCount);
        }
    }

    const std::int32_t lastIndexOffset = pass.cutoffModulation[sampleCount - 1];
    for (int l = 0; l < realLanes; ++l)
    {
        KeyVoice& v = *b.voice[l];
        KeyFilter& f = v.mFilter;
        KeyEnvelope& e = v.mEnvelope;
        f.mS1 = b.s1[l];
        f.mS2 = b.s2[l];
        f.mS3 = b.s3[l];
        f.mDither = b.dither[l];
        f.mG = b.g[l];
        f.mCin = b.cin[l];
        f.mCs2 = b.cs2[l];
        f.mCs3 = b.cs3[l];
        f.mCachedIndex = f.mCutoffIndex + lastIndexOffset;
        f.mCachedK = f.mK;
        e.mLevel = b.level[l];
        e.mTarget = b.target[l];
        e.mRate = b.rate[l];
        e.mState = static_cast<int>(b.state[l]);
    }
}
