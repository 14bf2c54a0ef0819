#pragma once
// The key voices that KeyVoiceBank renders in lockstep: their state side by side, one lane per
// voice, and the kernels that render them. Each lane of a vector carries one voice; every
// operation is the one ToneGeneratorBank::readout, KeyFilter::tick and KeyEnvelope::stepLevel
// perform, in the same order, on the same integers and IEEE doubles (no fused multiply-add: the
// build sets -ffp-contract=off), so each lane's numbers equal the one-voice form's. A vector
// holds W lanes: 2 with SSE2, 4 with AVX2 where the processor has it.

#include "engine/KeyFilter.h"

#include <cstdint>

class KeyVoice;

struct VoiceLanes
{
    static constexpr int kMax = 64;

    // Filter and envelope of each lane.
    double s1[kMax], s2[kMax], s3[kMax], dither[kMax];
    double g[kMax], cin[kMax], cs2[kMax], cs3[kMax], k[kMax];
    double level[kMax], target[kMax], rate[kMax], state[kMax], gain[kMax];
    int cutoff[kMax];
    KeyVoice* voice[kMax];
    // The filter table's coefficient sets for the lanes' common k, filled for every index the
    // pass reaches; nullptr when the lanes' k differ (each lane then computes its own).
    const double* coefficients = nullptr;

    // The key's readout of each lane this pass, its phases carried four bits up (so they wrap
    // modulo 2^32 as the 28-bit phases wrap modulo 2^28, and the table index is their top 12
    // bits): start phases, the increment table entry of the key's base pitch, the offset of its
    // wavetable set, and, with a steady pitch, its phase step and the offset of its table. A
    // silent key (below the footage's lowest octave) has an all-zero mask, a sounding one all
    // ones: its samples are ANDed with it.
    std::uint32_t phase[kMax], pulsePhase[kMax];
    std::int32_t pitchEntry[kMax], setOffset[kMax];
    std::uint32_t step[kMax];
    std::int32_t tableOffset[kMax];
    std::uint64_t sounding[kMax];
    // Under a moving pitch, whether the lane's wavetable is the same at every entry the pass
    // reaches (its tableOffset then serves the whole pass).
    bool tableHolds[kMax];

    // Under a moving cutoff that takes at most kMaxOffsets distinct offsets in a pass, every
    // lane's coefficient sets for each offset, kept from pass to pass (a fast modulator
    // returns to the same offsets): slot s holds, for the W lanes from lane L (a multiple of
    // W), coefficient c of lane L + w at sets[s][4 L + c W + w]. slotOffset[s] is the offset
    // slot s holds when slotHolds[s]. They hold while the lanes' cutoff indices, the kernel's
    // width and the table's sets stay as they were (heldCutoff, heldLanes, heldWidth,
    // heldTable).
    static constexpr int kMaxOffsets = 24;
    alignas(64) double sets[kMaxOffsets][4 * kMax];
    std::int32_t slotOffset[kMaxOffsets];
    bool slotHolds[kMaxOffsets] = {};
    int heldCutoff[kMax];
    int heldLanes = 0;
    int heldWidth = 0;
    std::uint64_t heldTable = 0;
    // The pass's offsets whose sets are not held yet, and the slots they go to.
    std::int32_t newOffsets[kMaxOffsets];
    std::uint8_t newSlots[kMaxOffsets];

    // The pass starts after the period's first sample, so its first sample steps the
    // envelopes too (the control update takes the period's first step).
    bool stepAtFirstSample = false;

    // Finishes, as the envelope does, every stage whose end a lane's level has just reached.
    void endStages(int first, int count) noexcept;
};

// What every lane of one pass reads.
struct LanePass
{
    int sampleCount;
    // The pass's first cutoff-modulation entry.
    const std::int32_t* cutoffModulation;
    // Whether that modulation takes more than one value during the pass.
    bool cutoffMoves;
    // With cutoffMoves and at most VoiceLanes::kMaxOffsets distinct offsets in the pass's
    // cutoff modulation: whether the lanes read their sets from VoiceLanes::sets, each
    // sample's slot there, and how many of the pass's offsets must be fetched into their slots
    // first (VoiceLanes::newOffsets and newSlots). A fast modulator repeats its values within
    // a pass and from pass to pass, and each lane then fetches the sets of an offset once.
    bool heldSets;
    const std::uint8_t* offsetSlots;
    int newOffsetCount;
    // The pass's first pitch-modulation entry; with steadyPitch every lane's step and table
    // offset hold for the whole pass and this is not read.
    const std::int32_t* pitchModulation;
    bool steadyPitch;
    // The least and the most of the pass's pitch-modulation entries.
    std::int32_t leastPitch, mostPitch;
    bool pulse;
    // With pulse: whether every sounding lane's second readout runs exactly half a cycle
    // after its first (a square wave), so one read of the half-cycle differences
    // (Wavetable::halfCycleDifference, laid out as the sawtooth set and read at the same
    // offsets) gives the difference of the two reads.
    bool halfCycle;
    const double* halfCycleDifferences;
    const double* wavetables;       // every wavetable, as Wavetable lays them out
    const std::int32_t* increments; // the generator bank's increment table
    int lastIncrementEntry;         // its last entry
    const KeyFilterTable* filterTable;
    double* inputs;  // the keys' signals: sample j of lane l at inputs[j * kMax + l]
    double* outputs; // the lanes' contributions to the mix, laid out the same way
};

namespace voicelanes
{
// How many lanes go through the filter together: enough independent voices to hide the
// filter's chain of dependent operations (about 30 cycles a sample) behind each other's work.
constexpr int kGroupsInFlight = 8;
constexpr int kSse2Width = 2;
constexpr int kAvx2Width = 4;

// Whether this processor runs the AVX2 kernels. [any thread]
bool avx2Available() noexcept;

// Reads the keys of lanes first..first+count-1 (count a multiple of the width) into the pass's
// inputs, then filters, amplifies and steps their envelopes into its outputs. [audio thread]
void renderSse2(VoiceLanes& lanes, int first, int count, const LanePass& pass) noexcept;
void renderAvx2(VoiceLanes& lanes, int first, int count, const LanePass& pass) noexcept;

// Adds the outputs of lanes first..last-1 into the mix, lane by lane in index order for every
// sample, as the one-voice form adds voice after voice. [audio thread]
void mixSse2(double* mix, const double* outputs, int first, int last, int sampleCount) noexcept;
void mixAvx2(double* mix, const double* outputs, int first, int last, int sampleCount) noexcept;
} // namespace voicelanes
