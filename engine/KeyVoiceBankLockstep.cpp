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

// The distinct values of a pass's offsets, in order of first use, with each sample's place
// among them, found through a small open-addressed table (a fast modulator takes dozens of
// values a pass, too many for a linear search to be cheap).
class DistinctOffsets
{
  public:
    // Finds them in offsets[0..n), each sample's place into places; false when there are more
    // than VoiceLanes::kMaxOffsets.
    bool find(const std::int32_t* offsets, int sampleCount, std::uint8_t* places) noexcept
    {
        for (bool& taken : mTaken)
        {
            taken = false;
        }
        mCount = 0;
        std::int32_t last = 0;
        std::uint8_t lastPlace = 0;
        for (int j = 0; j < sampleCount; ++j)
        {
            const std::int32_t offset = offsets[j];
            if (mCount > 0 && offset == last)
            {
                places[j] = lastPlace;
                continue;
            }
            unsigned at = bucket(offset);
            while (mTaken[at] && mKeys[at] != offset)
            {
                at = (at + 1) % kBuckets;
            }
            if (!mTaken[at])
            {
                if (mCount == VoiceLanes::kMaxOffsets)
                {
                    return false;
                }
                mTaken[at] = true;
                mKeys[at] = offset;
                mPlaces[at] = static_cast<std::uint8_t>(mCount);
                mValues[mCount++] = offset;
            }
            last = offset;
            lastPlace = mPlaces[at];
            places[j] = lastPlace;
        }
        return true;
    }

    int count() const noexcept { return mCount; }
    std::int32_t value(int place) const noexcept { return mValues[place]; }
    // The place of an offset among them, or -1.
    int placeOf(std::int32_t offset) const noexcept
    {
        unsigned at = bucket(offset);
        while (mTaken[at])
        {
            if (mKeys[at] == offset)
            {
                return mPlaces[at];
            }
            at = (at + 1) % kBuckets;
        }
        return -1;
    }

  private:
    static constexpr unsigned kBuckets = 64; // a power of two, well over kMaxOffsets
    static unsigned bucket(std::int32_t offset) noexcept
    {
        return (static_cast<std::uint32_t>(offset) * 2654435761u) >> 26;
    }

    bool mTaken[kBuckets];
    std::int32_t mKeys[kBuckets];
    std::uint8_t mPlaces[kBuckets];
    std::int32_t mValues[VoiceLanes::kMaxOffsets];
    int mCount = 0;
};

// Places the pass's cutoff offsets in the lanes' held sets: forgets every held set when the
// lanes' cutoff indices, the kernel's width or the table's sets have changed, finds each
// offset's slot (one that holds it already, else a slot this pass does not use, to be
// fetched), and turns each sample's entry of slots into its offset's slot. False, with nothing
// changed, when the pass takes too many distinct offsets.
bool keepOffsetSets(VoiceLanes& b, const std::int32_t* cm, int sampleCount, int laneCount,
                    int width, std::uint64_t table, std::uint8_t* slots, int& newCount) noexcept
{
    DistinctOffsets distinct;
    if (!distinct.find(cm, sampleCount, slots))
    {
        return false;
    }
    bool same = laneCount == b.heldLanes && width == b.heldWidth && table == b.heldTable;
    for (int l = 0; l < laneCount; ++l)
    {
        same &= b.cutoff[l] == b.heldCutoff[l];
    }
    if (!same)
    {
        for (int l = 0; l < laneCount; ++l)
        {
            b.heldCutoff[l] = b.cutoff[l];
        }
        b.heldLanes = laneCount;
        b.heldWidth = width;
        b.heldTable = table;
        for (bool& holds : b.slotHolds)
        {
            holds = false;
        }
    }
    constexpr int kNone = 0xff;
    std::uint8_t slotOf[VoiceLanes::kMaxOffsets];
    bool used[VoiceLanes::kMaxOffsets] = {};
    for (int i = 0; i < distinct.count(); ++i)
    {
        slotOf[i] = kNone;
    }
    for (int s = 0; s < VoiceLanes::kMaxOffsets; ++s)
    {
        const int place = b.slotHolds[s] ? distinct.placeOf(b.slotOffset[s]) : -1;
        if (place >= 0)
        {
            slotOf[place] = static_cast<std::uint8_t>(s);
            used[s] = true;
        }
    }
    newCount = 0;
    int free = 0;
    for (int i = 0; i < distinct.count(); ++i)
    {
        if (slotOf[i] != kNone)
        {
            continue;
        }
        // There are as many slots as a pass may use offsets, so one is always left.
        while (used[free])
        {
            ++free;
        }
        used[free] = true;
        slotOf[i] = static_cast<std::uint8_t>(free);
        b.slotOffset[free] = distinct.value(i);
        b.slotHolds[free] = true;
        b.newOffsets[newCount] = distinct.value(i);
        b.newSlots[newCount] = static_cast<std::uint8_t>(free);
        ++newCount;
    }
    for (int j = 0; j < sampleCount; ++j)
    {
        slots[j] = slotOf[slots[j]];
    }
    return true;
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
    pass.heldSets = false;
    pass.offsetSlots = mOffsetSlots.data();
    pass.newOffsetCount = 0;
    // Keeping sets pays where many lanes share the bookkeeping. After a pass whose modulation
    // took too many offsets to keep, the next few passes do not look. (Either way the samples
    // are the same; only the cost differs.)
    constexpr int kLeastLanesToKeep = 16;
    constexpr int kPassesBeforeLookingAgain = 16;
    if (pass.cutoffMoves && b.coefficients != nullptr && realLanes >= kLeastLanesToKeep)
    {
        if (mPassesUntilKeeping > 0)
        {
            --mPassesUntilKeeping;
        }
        else
        {
            pass.heldSets =
                keepOffsetSets(b, cm, sampleCount, laneCount, width, mFilterTable.generation(),
                               mOffsetSlots.data(), pass.newOffsetCount);
            mPassesUntilKeeping = pass.heldSets ? 0 : kPassesBeforeLookingAgain;
        }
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
