#include "engine/VoiceLanes.h"

#include "engine/KeyEnvelope.h"
#include "engine/KeyVoice.h"
#include "engine/ToneGeneratorBank.h"
#include "engine/Wavetable.h"

#include <cstring>
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// A chunk of G vectors runs through the filter sample by sample, which keeps G independent
// voices' filter chains in flight so that the processor overlaps their long chains of
// dependent operations. The keys' signals are read chunk by chunk just before, so they are
// still in the nearest cache when the filter takes them.

void VoiceLanes::endStages(int first, int count) noexcept
{
    for (int l = first; l < first + count; ++l)
    {
        const int current = static_cast<int>(state[l]);
        if (current == KeyEnvelope::kAttack && level[l] >= 1.0)
        {
            const KeyEnvelope& e = voice[l]->mEnvelope;
            level[l] = 1.0;
            state[l] = KeyEnvelope::kDecay;
            target[l] = e.mSustain;
            rate[l] = e.rate(e.mDecayValue);
        }
        else if (current != KeyEnvelope::kIdle && current != KeyEnvelope::kAttack &&
                 level[l] <= 0.0)
        {
            level[l] = 0.0;
            state[l] = KeyEnvelope::kIdle;
        }
    }
}

namespace
{
using voicelanes::kAvx2Width;
using voicelanes::kGroupsInFlight;
using voicelanes::kSse2Width;
// Samples whose coefficient sets are fetched ahead under a moving cutoff: 8 samples of 8 groups
// of four sets hold 8 KB, which stay in the nearest cache.
constexpr int kRowBlock = 8;

// How a chunk's envelopes move during a pass (see renderChunk).
enum EnvelopeKind
{
    kSteady,
    kNoEnds,
    kGeneral
};

template <int W> struct Vector;
template <> struct Vector<2>
{
    typedef double D __attribute__((vector_size(16)));
    typedef long long M __attribute__((vector_size(16)));
    typedef int I __attribute__((vector_size(8)));
};
template <> struct Vector<4>
{
    typedef double D __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
    typedef int I __attribute__((vector_size(16)));
};

// Unaligned vector loads and stores of W consecutive doubles.
template <class D> inline __attribute__((always_inline)) void loadInto(D& to, const double* from)
{
    std::memcpy(&to, from, sizeof(D));
}
template <class D> inline __attribute__((always_inline)) void storeFrom(double* to, const D& from)
{
    std::memcpy(to, &from, sizeof(D));
}

// The coefficient sets {G, C_in, C_s2, C_s3} of W lanes (lane w's at rows[w]) as one vector
// per coefficient.
inline __attribute__((always_inline)) void fromRows(const double* const (&rows)[2], Vector<2>::D& g,
                                                    Vector<2>::D& cin, Vector<2>::D& cs2,
                                                    Vector<2>::D& cs3) noexcept
{
    const __m128d a01 = _mm_loadu_pd(rows[0]), b01 = _mm_loadu_pd(rows[1]);
    const __m128d a23 = _mm_loadu_pd(rows[0] + 2), b23 = _mm_loadu_pd(rows[1] + 2);
    g = _mm_unpacklo_pd(a01, b01);
    cin = _mm_unpackhi_pd(a01, b01);
    cs2 = _mm_unpacklo_pd(a23, b23);
    cs3 = _mm_unpackhi_pd(a23, b23);
}

// Four lanes. Written with the compiler's vector shuffles: it becomes AVX code where the
// AVX2 kernel inlines it.
inline __attribute__((always_inline)) void fromRows(const double* const (&rows)[4], Vector<4>::D& g,
                                                    Vector<4>::D& cin, Vector<4>::D& cs2,
                                                    Vector<4>::D& cs3) noexcept
{
    typedef Vector<4>::D D;
    D r0, r1, r2, r3;
    loadInto(r0, rows[0]);
    loadInto(r1, rows[1]);
    loadInto(r2, rows[2]);
    loadInto(r3, rows[3]);
#if defined(__clang__)
    const D g01 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6); // G, C_s2 of lanes 0, 1
    const D c01 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7); // C_in, C_s3 of lanes 0, 1
    const D g23 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
    const D c23 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    g = __builtin_shufflevector(g01, g23, 0, 1, 4, 5);
    cs2 = __builtin_shufflevector(g01, g23, 2, 3, 6, 7);
    cin = __builtin_shufflevector(c01, c23, 0, 1, 4, 5);
    cs3 = __builtin_shufflevector(c01, c23, 2, 3, 6, 7);
#else
    typedef Vector<4>::M M;
    const D g01 = __builtin_shuffle(r0, r1, M{0, 4, 2, 6}); // G, C_s2 of lanes 0, 1
    const D c01 = __builtin_shuffle(r0, r1, M{1, 5, 3, 7}); // C_in, C_s3 of lanes 0, 1
    const D g23 = __builtin_shuffle(r2, r3, M{0, 4, 2, 6});
    const D c23 = __builtin_shuffle(r2, r3, M{1, 5, 3, 7});
    g = __builtin_shuffle(g01, g23, M{0, 1, 4, 5});
    cs2 = __builtin_shuffle(g01, g23, M{2, 3, 6, 7});
    cin = __builtin_shuffle(c01, c23, M{0, 1, 4, 5});
    cs3 = __builtin_shuffle(c01, c23, M{2, 3, 6, 7});
#endif
}

// The table rows of G groups of W lanes from lane `first` for each of `count` cutoff offsets,
// limited to the table: the row index (of the set's first coefficient) of offset i, group q
// and lane w at indices[(i * G + q) * W + w]. Formed for all lanes at once; the sets are then
// read from each lane's index in memory (reading the indices from memory costs less than
// extracting them from a vector).
template <int W, int G>
inline __attribute__((always_inline)) void formIndices(const VoiceLanes& b, int first,
                                                       const std::int32_t* offsets, int count,
                                                       std::int32_t* indices) noexcept
{
    typedef typename Vector<W>::I I;
    const I lowestIndex = I{} + 0;
    const I lastIndex = I{} + KeyFilterTable::kLastIndex;
    for (int i = 0; i < count; ++i)
    {
        const I rowOffset = I{} + offsets[i];
        for (int q = 0; q < G; ++q)
        {
            I cutoff;
            std::memcpy(&cutoff, b.cutoff + first + q * W, sizeof cutoff);
            I index = cutoff + rowOffset;
            index = index < lowestIndex ? lowestIndex : index;
            index = index > lastIndex ? lastIndex : index;
            index = index * 4;
            std::memcpy(indices + (i * G + q) * W, &index, sizeof index);
        }
    }
}

// The sets at indices (as formIndices lays them out) for `count` offsets, turned into one
// vector per coefficient: coefficient c of group q for offset i to to[i] + 4 W q + W c.
template <int W, int G>
inline __attribute__((always_inline)) void turnSets(const double* sets, const std::int32_t* indices,
                                                    int count, double* const* to) noexcept
{
    typedef typename Vector<W>::D D;
    for (int i = 0; i < count; ++i)
    {
        double* group = to[i];
        const std::int32_t* at = indices + i * G * W;
        for (int q = 0; q < G; ++q, group += 4 * W, at += W)
        {
            const double* rows[W];
            for (int w = 0; w < W; ++w)
            {
                rows[w] = sets + at[w];
            }
            D g, cin, cs2, cs3;
            fromRows(rows, g, cin, cs2, cs3);
            storeFrom(group, g);
            storeFrom(group + W, cin);
            storeFrom(group + 2 * W, cs2);
            storeFrom(group + 3 * W, cs3);
        }
    }
}

// Filter, amplifier and envelope of G groups of W lanes from lane `first`, for the pass's
// samples. The filter and level states are local across the samples, the per-pass values are
// read from the lane arrays where they are used; the G groups are independent chains that the
// processor overlaps. Input sample j of lane l is p.inputs[j * kMax + l], and the output goes
// to p.outputs at the same place. The hold part of the envelope step has already run (it acts
// only at the first step of a pass). With Envelope kSteady every lane's envelope is known not
// to move during the pass (idle, or holding a level that its step maps onto itself), so the
// steps are left out; with kNoEnds the levels move but no stage can end during the pass, so the
// ends are not looked for. With MovingRows the shared cutoff offset moves during the pass and
// the lanes share k: each lane's set at each sample comes from the table's row for its index.
template <int W, int G, int Envelope, bool UniformCutoff, bool MovingRows>
inline __attribute__((always_inline)) void renderChunk(VoiceLanes& b, int first,
                                                       const LanePass& p) noexcept
{
    const int n = p.sampleCount;
    const std::int32_t* const cm = p.cutoffModulation;
    const KeyFilterTable& table = *p.filterTable;
    const double* const x = p.inputs;
    double* const out = p.outputs;
    const std::uint8_t* const offsetSlots = p.offsetSlots;
    typedef typename Vector<W>::D D;
    typedef typename Vector<W>::M M;
    constexpr int kMax = VoiceLanes::kMax;
    const D one = D{} + 1.0;
    const D zero = D{};
    const D attacking = zero + static_cast<double>(KeyEnvelope::kAttack);
    // The dither flips its sign every sample, starting with the flipped stored value.
    const M signBit = (M)(-zero);
    M flip = signBit;

    // With UniformCutoff every lane has the same cutoff index and k (as with "fC Bal" and
    // "Expand" at 0), so one lane's coefficients serve all.
    D uniformG = zero, uniformCin = zero, uniformCs2 = zero, uniformCs3 = zero;

    D s1[G], s2[G], s3[G], level[G];
    for (int q = 0; q < G; ++q)
    {
        const int l = first + q * W;
        loadInto(s1[q], b.s1 + l);
        loadInto(s2[q], b.s2 + l);
        loadInto(s3[q], b.s3 + l);
        loadInto(level[q], b.level + l);
    }
    // With MovingRows the lanes' coefficient sets are fetched from the table and turned into
    // one vector per coefficient ahead of the filter, in a loop without dependent chains, so
    // the filter's own loop carries only the filter. (Each lane lands on a new row of the large
    // table at every new offset: the fetch is bound by the cache's line fills, the filter by
    // its arithmetic, and apart each runs at its own limit.) When the pass's modulation takes
    // few distinct offsets, the lanes keep each offset's sets from pass to pass, and only an
    // offset they do not hold yet is fetched; otherwise the sets of a few samples at a time.
    alignas(32) double rowsAhead[MovingRows ? kRowBlock * G * 4 * W : 1];
    const double* const sets = b.coefficients;
    const bool held = MovingRows && p.heldSets;
    if (held && p.newOffsetCount > 0)
    {
        std::int32_t indices[VoiceLanes::kMaxOffsets * G * W];
        double* to[VoiceLanes::kMaxOffsets];
        for (int i = 0; i < p.newOffsetCount; ++i)
        {
            to[i] = b.sets[b.newSlots[i]] + 4 * first;
        }
        formIndices<W, G>(b, first, b.newOffsets, p.newOffsetCount, indices);
        turnSets<W, G>(sets, indices, p.newOffsetCount, to);
    }
    const int block = MovingRows && !held ? kRowBlock : n;
    for (int blockStart = 0; blockStart < n; blockStart += block)
    {
        const int blockEnd = n - blockStart < block ? n : blockStart + block;
        if (MovingRows && !held)
        {
            std::int32_t indices[kRowBlock * G * W];
            double* to[kRowBlock];
            for (int i = 0; i < blockEnd - blockStart; ++i)
            {
                to[i] = rowsAhead + i * G * 4 * W;
            }
            formIndices<W, G>(b, first, cm + blockStart, blockEnd - blockStart, indices);
            turnSets<W, G>(sets, indices, blockEnd - blockStart, to);
        }
        for (int j = blockStart; j < blockEnd; ++j, flip ^= signBit)
        {
            // Coefficients are a pure function of the cutoff index and k, so computing them at
            // the pass's first sample and whenever the shared modulation moves gives the numbers
            // the one-voice form's cache holds.
            if (!MovingRows && (j == 0 || cm[j] != cm[j - 1]))
            {
                const std::int32_t offset = cm[j];
                const double* pairs = table.stagePairs();
                if (UniformCutoff && b.coefficients != nullptr)
                {
                    const double* set =
                        b.coefficients + 4 * KeyFilterTable::clampIndex(b.cutoff[first] + offset);
                    uniformG = zero + set[0];
                    uniformCin = zero + set[1];
                    uniformCs2 = zero + set[2];
                    uniformCs3 = zero + set[3];
                }
                else if (UniformCutoff)
                {
                    const double* pair =
                        pairs + 2 * KeyFilterTable::clampIndex(b.cutoff[first] + offset);
                    const KeyFilter::Coefficients c =
                        KeyFilter::coefficientsFromStage(pair[0], pair[1], b.k[first]);
                    uniformG = zero + c.g;
                    uniformCin = zero + c.cin;
                    uniformCs2 = zero + c.cs2;
                    uniformCs3 = zero + c.cs3;
                }
                for (int q = 0; q < G && !UniformCutoff && b.coefficients != nullptr; ++q)
                {
                    // Whole sets from the table: one row per lane, turned into one vector per
                    // coefficient.
                    const int l = first + q * W;
                    const double* rows[W];
                    for (int w = 0; w < W; ++w)
                    {
                        rows[w] = b.coefficients +
                                  4 * KeyFilterTable::clampIndex(b.cutoff[l + w] + offset);
                    }
                    D g, cin, cs2, cs3;
                    fromRows(rows, g, cin, cs2, cs3);
                    storeFrom(b.g + l, g);
                    storeFrom(b.cin + l, cin);
                    storeFrom(b.cs2 + l, cs2);
                    storeFrom(b.cs3 + l, cs3);
                }
                for (int q = 0; q < G && !UniformCutoff && b.coefficients == nullptr; ++q)
                {
                    const int l = first + q * W;
                    D g, a, k;
                    loadInto(k, b.k + l);
                    for (int w = 0; w < W; ++w)
                    {
                        const double* pair =
                            pairs + 2 * KeyFilterTable::clampIndex(b.cutoff[l + w] + offset);
                        g[w] = pair[0];
                        a[w] = pair[1];
                    }
                    const D cin = one / (one - k * g + k * (g * g));
                    const D cs2 = k * (one - g) * a;
                    const D cs3 = -a;
                    storeFrom(b.g + l, g);
                    storeFrom(b.cin + l, cin);
                    storeFrom(b.cs2 + l, cs2);
                    storeFrom(b.cs3 + l, cs3);
                }
            }
            M ended = M{};
            // This sample's sets (found before the loop: the states' stores could alias a byte
            // read inside it).
            const double* const sampleSets = !MovingRows ? nullptr
                                             : held      ? b.sets[offsetSlots[j]] + 4 * first
                                                         : rowsAhead + (j - blockStart) * G * 4 * W;
            for (int q = 0; q < G; ++q)
            {
                const int l = first + q * W;
                D g, cin, cs2, cs3, k, dither, input, gain;
                if (UniformCutoff)
                {
                    g = uniformG;
                    cin = uniformCin;
                    cs2 = uniformCs2;
                    cs3 = uniformCs3;
                }
                else if (MovingRows)
                {
                    const double* group = sampleSets + 4 * W * q;
                    loadInto(g, group);
                    loadInto(cin, group + W);
                    loadInto(cs2, group + 2 * W);
                    loadInto(cs3, group + 3 * W);
                }
                else
                {
                    loadInto(g, b.g + l);
                    loadInto(cin, b.cin + l);
                    loadInto(cs2, b.cs2 + l);
                    loadInto(cs3, b.cs3 + l);
                }
                loadInto(k, b.k + l);
                loadInto(dither, b.dither + l);
                loadInto(input, x + j * kMax + l);
                loadInto(gain, b.gain + l);
                const D t = (D)((M)dither ^ flip);
                s1[q] = s1[q] + t;
                s2[q] = s2[q] + t;
                s3[q] = s3[q] + t;
                const D w1 = ((input + t) - s1[q]) * g;
                const D y1 = s1[q] + w1;
                s1[q] = y1 + w1;
                D f = s2[q] * cs2 + s3[q] * cs3;
                // Boosting only a positive f is taking the larger of f and 1.17 f: above 0 the
                // product is the larger, at or below 0 it is not (at 0 both are the same zero).
                const D boosted = f * KeyFilter::kPositiveFeedback;
                f = f > boosted ? f : boosted;
                const D w2 = ((y1 + f) * cin - s2[q]) * g;
                const D y2 = s2[q] + w2;
                s2[q] = y2 + w2;
                const D w3 = (k * y2 - s3[q]) * g;
                s3[q] = s3[q] + 2.0 * w3;

                const D sample = y2 * level[q] * gain;
                storeFrom(out + j * kMax + l, sample);

                if (Envelope != kSteady && (j > 0 || b.stepAtFirstSample))
                {
                    D state, target, rate;
                    loadInto(state, b.state + l);
                    loadInto(target, b.target + l);
                    loadInto(rate, b.rate + l);
                    const M moving = state != zero;
                    const D next = level[q] + (target - level[q]) * rate;
                    level[q] = (D)((moving & (M)next) | (~moving & (M)level[q]));
                    if (Envelope == kGeneral)
                    {
                        ended |= ((state == attacking) & (level[q] >= one)) |
                                 (moving & (state != attacking) & (level[q] <= zero));
                    }
                }
            }
            if (Envelope == kGeneral)
            {
                bool anyEnded = false;
                for (int w = 0; w < W; ++w)
                {
                    anyEnded |= ended[w] != 0;
                }
                if (anyEnded)
                {
                    // A stage ended in some lane (rare, once per note and stage): finish it as the
                    // envelope does; the lanes' arrays then hold the new stage's values.
                    for (int q = 0; q < G; ++q)
                    {
                        storeFrom(b.level + first + q * W, level[q]);
                    }
                    b.endStages(first, G * W);
                    for (int q = 0; q < G; ++q)
                    {
                        loadInto(level[q], b.level + first + q * W);
                    }
                }
            }
        }
    }
    for (int q = 0; q < G; ++q)
    {
        const int l = first + q * W;
        storeFrom(b.s1 + l, s1[q]);
        storeFrom(b.s2 + l, s2[q]);
        storeFrom(b.s3 + l, s3[q]);
        storeFrom(b.level + l, level[q]);
        if (UniformCutoff)
        {
            storeFrom(b.g + l, uniformG);
            storeFrom(b.cin + l, uniformCin);
            storeFrom(b.cs2 + l, uniformCs2);
            storeFrom(b.cs3 + l, uniformCs3);
        }
        if (MovingRows)
        {
            // The sets of the last sample, as the one-voice form's cache holds them.
            const double* rows[W];
            for (int w = 0; w < W; ++w)
            {
                rows[w] =
                    b.coefficients + 4 * KeyFilterTable::clampIndex(b.cutoff[l + w] + cm[n - 1]);
            }
            D g, cin, cs2, cs3;
            fromRows(rows, g, cin, cs2, cs3);
            storeFrom(b.g + l, g);
            storeFrom(b.cin + l, cin);
            storeFrom(b.cs2 + l, cs2);
            storeFrom(b.cs3 + l, cs3);
        }
        if (n % 2 == 1)
        {
            // An odd number of samples leaves the dither flipped.
            D dither;
            loadInto(dither, b.dither + l);
            dither = -dither;
            storeFrom(b.dither + l, dither);
        }
    }
}

// True when no lane of the W lanes from `first` moves its envelope level during a pass: each
// is idle, or decaying (sustaining) with a level above 0 that its step maps onto itself.
template <int W>
inline __attribute__((always_inline)) bool levelsSteady(const VoiceLanes& b, int first) noexcept
{
    bool steady = true;
    for (int l = first; l < first + W; ++l)
    {
        const int state = static_cast<int>(b.state[l]);
        const double level = b.level[l];
        steady &=
            state == KeyEnvelope::kIdle || (state == KeyEnvelope::kDecay && level > 0.0 &&
                                            level + (b.target[l] - level) * b.rate[l] == level);
    }
    return steady;
}

// How the envelopes of the W lanes from `first` move during a pass: kSteady as levelsSteady
// finds; kNoEnds when each is idle or decaying (sustaining) towards a target of at least
// kSafeTarget from a level above 0 at a rate of 0 to 1. Such a step moves the level towards the
// target and never past it, rounding included (the target is far above the difference's
// rounding error), so the level stays above 0 and the stage cannot end.
template <int W>
inline __attribute__((always_inline)) int envelopeKind(const VoiceLanes& b, int first) noexcept
{
    constexpr double kSafeTarget = 1e-9;
    if (levelsSteady<W>(b, first))
    {
        return kSteady;
    }
    bool noEnds = true;
    for (int l = first; l < first + W; ++l)
    {
        const int state = static_cast<int>(b.state[l]);
        noEnds &= state == KeyEnvelope::kIdle ||
                  (state == KeyEnvelope::kDecay && b.level[l] > 0.0 && b.target[l] >= kSafeTarget &&
                   b.rate[l] >= 0.0 && b.rate[l] <= 1.0);
    }
    return noEnds ? kNoEnds : kGeneral;
}

// True when the lanes from `first` share one cutoff index and one k.
inline bool cutoffUniform(const VoiceLanes& b, int first, int count) noexcept
{
    bool uniform = true;
    for (int l = first + 1; l < first + count; ++l)
    {
        uniform &= b.cutoff[l] == b.cutoff[first] && b.k[l] == b.k[first];
    }
    return uniform;
}

template <int W, int G, int Envelope>
inline __attribute__((always_inline)) void renderWithEnvelope(VoiceLanes& b, int first,
                                                              const LanePass& p) noexcept
{
    if (cutoffUniform(b, first, G * W))
    {
        renderChunk<W, G, Envelope, true, false>(b, first, p);
    }
    else if (p.cutoffMoves && b.coefficients != nullptr)
    {
        renderChunk<W, G, Envelope, false, true>(b, first, p);
    }
    else
    {
        renderChunk<W, G, Envelope, false, false>(b, first, p);
    }
}

template <int W, int G>
inline __attribute__((always_inline)) void renderGroups(VoiceLanes& b, int first,
                                                        const LanePass& p) noexcept
{
    const int kind = envelopeKind<G * W>(b, first);
    if (kind == kSteady)
    {
        renderWithEnvelope<W, G, kSteady>(b, first, p);
    }
    else if (kind == kNoEnds)
    {
        renderWithEnvelope<W, G, kNoEnds>(b, first, p);
    }
    else
    {
        renderWithEnvelope<W, G, kGeneral>(b, first, p);
    }
}

// Lanes first..first+count-1 (count a multiple of W): chunks of G groups, then single groups.
template <int W, int G>
inline __attribute__((always_inline)) void renderLanes(VoiceLanes& b, int first, int count,
                                                       const LanePass& p) noexcept
{
    const int end = first + count;
    for (; first + G * W <= end; first += G * W)
    {
        renderGroups<W, G>(b, first, p);
    }
    for (; first < end; first += W)
    {
        renderGroups<W, 1>(b, first, p);
    }
}

// Index of a wavetable entry: the top 12 bits of a phase carried four bits up.
constexpr int kIndexShift = 32 - Wavetable::kSizeBits;

// The keys' signals of lanes first..first+count-1, lane by lane, as ToneGeneratorBank::readout
// forms them.
inline __attribute__((always_inline)) void readLanes(const VoiceLanes& b, int first, int count,
                                                     const LanePass& p) noexcept
{
    constexpr int kMax = VoiceLanes::kMax;
    constexpr int kCarry = 32 - ToneGeneratorBank::kPhaseBits;
    const int n = p.sampleCount;
    for (int l = first; l < first + count; ++l)
    {
        double* o = p.inputs + l;
        if (b.sounding[l] == 0)
        {
            for (int j = 0; j < n; ++j)
            {
                o[j * kMax] = 0.0;
            }
            continue;
        }
        std::uint32_t phase = b.phase[l];
        std::uint32_t second = b.pulsePhase[l];
        for (int j = 0; j < n; ++j)
        {
            std::uint32_t step = b.step[l];
            const double* table = p.wavetables + b.tableOffset[l];
            if (!p.steadyPitch)
            {
                int entry = b.pitchEntry[l] + p.pitchModulation[j];
                entry =
                    entry < 0 ? 0 : (entry > p.lastIncrementEntry ? p.lastIncrementEntry : entry);
                const std::int32_t increment = p.increments[entry];
                step = static_cast<std::uint32_t>(increment) << kCarry;
                table = p.wavetables + b.setOffset[l] +
                        ToneGeneratorBank::tableForIncrement(increment) * Wavetable::kSize;
            }
            phase += step;
            if (p.halfCycle)
            {
                o[j * kMax] =
                    (p.halfCycleDifferences + (table - p.wavetables))[phase >> kIndexShift];
                continue;
            }
            double sample = table[phase >> kIndexShift];
            if (p.pulse)
            {
                second += step;
                sample = sample - table[second >> kIndexShift];
            }
            o[j * kMax] = sample;
        }
    }
}

void mixWithSse2(double* mix, const double* out, int first, int last, int n) noexcept
{
    constexpr int stride = VoiceLanes::kMax;
    int j = 0;
    for (; j + 2 <= n; j += 2)
    {
        __m128d sum = _mm_loadu_pd(mix + j);
        const double* at = out + j * stride;
        int l = first;
        for (; l + 2 <= last; l += 2)
        {
            const __m128d r0 = _mm_loadu_pd(at + l);
            const __m128d r1 = _mm_loadu_pd(at + stride + l);
            sum = _mm_add_pd(sum, _mm_unpacklo_pd(r0, r1));
            sum = _mm_add_pd(sum, _mm_unpackhi_pd(r0, r1));
        }
        for (; l < last; ++l)
        {
            sum = _mm_add_pd(sum, _mm_set_pd(at[stride + l], at[l]));
        }
        _mm_storeu_pd(mix + j, sum);
    }
    for (; j < n; ++j)
    {
        double sum = mix[j];
        for (int l = first; l < last; ++l)
        {
            sum = sum + out[j * stride + l];
        }
        mix[j] = sum;
    }
}

void renderWithSse2(VoiceLanes& b, int first, int count, const LanePass& p) noexcept
{
    readLanes(b, first, count, p);
    renderLanes<kSse2Width, kGroupsInFlight>(b, first, count, p);
}

#if defined(__x86_64__)
// The wavetable entries at four indices, a silent lane's (mask all zeros) masked to +0.0 (its
// indices stay within the tables too): four plain loads, which this processor keeps in flight
// across samples better than one gather.
__attribute__((target("avx2"), always_inline)) inline __m256d
readFour(const double* wavetables, __m128i index, __m256d sounding) noexcept
{
    const __m128d low = _mm_loadh_pd(_mm_load_sd(wavetables + _mm_cvtsi128_si32(index)),
                                     wavetables + _mm_extract_epi32(index, 1));
    const __m128d high = _mm_loadh_pd(_mm_load_sd(wavetables + _mm_extract_epi32(index, 2)),
                                      wavetables + _mm_extract_epi32(index, 3));
    return _mm256_and_pd(_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1), sounding);
}

// The wavetable offsets of four lanes' increments within their sets: each reads the table of
// the integer base-2 logarithm of the entries it steps per sample (below 2^15, exact in a
// float, whose biased exponent is that logarithm), limited to the tables there are.
__attribute__((target("avx2"), always_inline)) inline __m128i
tableOffsets(__m128i increment, __m128i setOffset) noexcept
{
    constexpr int kMantissaBits = 23;
    constexpr int kExponentBias = 127;
    const __m128 entries = _mm_cvtepi32_ps(_mm_srli_epi32(increment, 16));
    __m128i t = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(entries), kMantissaBits),
                              _mm_set1_epi32(kExponentBias));
    t = _mm_min_epi32(_mm_max_epi32(t, _mm_setzero_si128()),
                      _mm_set1_epi32(Wavetable::kTableCount - 1));
    return _mm_add_epi32(setOffset, _mm_slli_epi32(t, Wavetable::kSizeBits));
}

// The keys' signals of the four lanes from l, four lanes to a vector: the same integer steps as
// readLanes, the wavetable entries read lane by lane. Pulse and SteadyPitch are the pass's, so the
// loop over the samples carries no branch. Under a moving pitch: with InReach every lane's entries
// stay within the increment table for the whole pass, so each lane reads them from its own start in
// the table without limiting them; with TableHolds every lane keeps the wavetable it starts the
// pass with.
template <bool Pulse, bool SteadyPitch, bool InReach = false, bool TableHolds = false>
__attribute__((target("avx2"), always_inline)) inline void
readGroupAvx2(const VoiceLanes& b, int l, int n, const double* wavetables,
              const std::int32_t* increments, const std::int32_t* pitchModulation,
              int lastIncrementEntry, double* o) noexcept
{
    constexpr int kMax = VoiceLanes::kMax;
    constexpr int kCarry = 32 - ToneGeneratorBank::kPhaseBits;
    const __m128i zero = _mm_setzero_si128();
    __m128i phase = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.phase + l));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.pulsePhase + l));
    // A silent lane's samples are masked to +0.0.
    __m256d sounding;
    std::memcpy(&sounding, b.sounding + l, sizeof sounding);
    __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.step + l));
    __m128i offset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.tableOffset + l));
    const __m128i pitchEntry = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.pitchEntry + l));
    const __m128i setOffset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.setOffset + l));
    const __m128i lastEntry = _mm_set1_epi32(lastIncrementEntry);
    const std::int32_t* const own[4] = {
        increments + b.pitchEntry[l], increments + b.pitchEntry[l + 1],
        increments + b.pitchEntry[l + 2], increments + b.pitchEntry[l + 3]};
    for (int j = 0; j < n; ++j, o += kMax)
    {
        if (!SteadyPitch && InReach)
        {
            const std::int32_t shift = pitchModulation[j];
            __m128i increment = _mm_cvtsi32_si128(own[0][shift]);
            increment = _mm_insert_epi32(increment, own[1][shift], 1);
            increment = _mm_insert_epi32(increment, own[2][shift], 2);
            increment = _mm_insert_epi32(increment, own[3][shift], 3);
            if (!TableHolds)
            {
                offset = tableOffsets(increment, setOffset);
            }
            step = _mm_slli_epi32(increment, kCarry);
        }
        else if (!SteadyPitch)
        {
            __m128i entry = _mm_add_epi32(pitchEntry, _mm_set1_epi32(pitchModulation[j]));
            entry = _mm_min_epi32(_mm_max_epi32(entry, zero), lastEntry);
            // Four plain loads rather than a gather: with every lane enabled the compiler
            // drops the gather's merge source, and the gather then waits for the last
            // register value it overwrites (the previous sample's wavetable gather), which
            // chains every sample to the one before.
            __m128i increment = _mm_cvtsi32_si128(increments[_mm_cvtsi128_si32(entry)]);
            increment = _mm_insert_epi32(increment, increments[_mm_extract_epi32(entry, 1)], 1);
            increment = _mm_insert_epi32(increment, increments[_mm_extract_epi32(entry, 2)], 2);
            increment = _mm_insert_epi32(increment, increments[_mm_extract_epi32(entry, 3)], 3);
            offset = tableOffsets(increment, setOffset);
            step = _mm_slli_epi32(increment, kCarry);
        }
        phase = _mm_add_epi32(phase, step);
        __m256d x = readFour(wavetables, _mm_add_epi32(_mm_srli_epi32(phase, kIndexShift), offset),
                             sounding);
        if (Pulse)
        {
            second = _mm_add_epi32(second, step);
            x = _mm256_sub_pd(
                x, readFour(wavetables, _mm_add_epi32(_mm_srli_epi32(second, kIndexShift), offset),
                            sounding));
        }
        _mm256_storeu_pd(o, x);
    }
}

template <bool Pulse, bool SteadyPitch>
__attribute__((target("avx2"))) void readGroupsAvx2(const VoiceLanes& b, int first, int count,
                                                    const LanePass& p) noexcept
{
    const int n = p.sampleCount;
    const double* const wavetables = p.wavetables;
    const std::int32_t* const increments = p.increments;
    const std::int32_t* const pitchModulation = p.pitchModulation;
    const int lastIncrementEntry = p.lastIncrementEntry;
    double* const inputs = p.inputs;
    for (int l = first; l < first + count; l += kAvx2Width)
    {
        bool inReach = !SteadyPitch;
        bool tableHolds = !SteadyPitch;
        for (int w = l; w < l + kAvx2Width; ++w)
        {
            inReach &= b.pitchEntry[w] + p.leastPitch >= 0 &&
                       b.pitchEntry[w] + p.mostPitch <= lastIncrementEntry;
            tableHolds &= b.tableHolds[w];
        }
        if (inReach && tableHolds)
        {
            readGroupAvx2<Pulse, false, true, true>(
                b, l, n, wavetables, increments, pitchModulation, lastIncrementEntry, inputs + l);
        }
        else if (inReach)
        {
            readGroupAvx2<Pulse, false, true, false>(
                b, l, n, wavetables, increments, pitchModulation, lastIncrementEntry, inputs + l);
        }
        else
        {
            readGroupAvx2<Pulse, SteadyPitch>(b, l, n, wavetables, increments, pitchModulation,
                                              lastIncrementEntry, inputs + l);
        }
    }
}

// The keys' signals of lanes first..first+count-1 (count a multiple of 4).
__attribute__((target("avx2"))) void readLanesAvx2(const VoiceLanes& b, int first, int count,
                                                   const LanePass& p) noexcept
{
    if (p.pulse && !p.halfCycle)
    {
        if (p.steadyPitch)
        {
            readGroupsAvx2<true, true>(b, first, count, p);
        }
        else
        {
            readGroupsAvx2<true, false>(b, first, count, p);
        }
    }
    else if (p.pulse)
    {
        // One read of the half-cycle differences at the first readout's offsets.
        LanePass square = p;
        square.wavetables = p.halfCycleDifferences;
        if (p.steadyPitch)
        {
            readGroupsAvx2<false, true>(b, first, count, square);
        }
        else
        {
            readGroupsAvx2<false, false>(b, first, count, square);
        }
    }
    else
    {
        if (p.steadyPitch)
        {
            readGroupsAvx2<false, true>(b, first, count, p);
        }
        else
        {
            readGroupsAvx2<false, false>(b, first, count, p);
        }
    }
}

__attribute__((target("avx2"))) void renderLanesAvx2(VoiceLanes& b, int first, int count,
                                                     const LanePass& p) noexcept
{
    renderLanes<kAvx2Width, kGroupsInFlight>(b, first, count, p);
}

__attribute__((target("avx2"))) void mixWithAvx2(double* mix, const double* out, int first,
                                                 int last, int n) noexcept
{
    constexpr int stride = VoiceLanes::kMax;
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        __m256d sum = _mm256_loadu_pd(mix + j);
        const double* at = out + j * stride;
        int l = first;
        for (; l + 4 <= last; l += 4)
        {
            // Rows: samples j..j+3 of lanes l..l+3; columns after the turn: lanes.
            const __m256d r0 = _mm256_loadu_pd(at + l);
            const __m256d r1 = _mm256_loadu_pd(at + stride + l);
            const __m256d r2 = _mm256_loadu_pd(at + 2 * stride + l);
            const __m256d r3 = _mm256_loadu_pd(at + 3 * stride + l);
            const __m256d lo01 = _mm256_unpacklo_pd(r0, r1); // l, l+2 of rows 0, 1
            const __m256d hi01 = _mm256_unpackhi_pd(r0, r1); // l+1, l+3
            const __m256d lo23 = _mm256_unpacklo_pd(r2, r3);
            const __m256d hi23 = _mm256_unpackhi_pd(r2, r3);
            sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(lo01, lo23, 0x20));
            sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(hi01, hi23, 0x20));
            sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(lo01, lo23, 0x31));
            sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(hi01, hi23, 0x31));
        }
        for (; l < last; ++l)
        {
            sum = _mm256_add_pd(
                sum, _mm256_set_pd(at[3 * stride + l], at[2 * stride + l], at[stride + l], at[l]));
        }
        _mm256_storeu_pd(mix + j, sum);
    }
    for (; j < n; ++j)
    {
        double sum = mix[j];
        for (int l = first; l < last; ++l)
        {
            sum = sum + out[j * stride + l];
        }
        mix[j] = sum;
    }
}
#endif
} // namespace

namespace voicelanes
{
bool avx2Available() noexcept
{
#if defined(__x86_64__)
    // Safe even when called before the runtime's own start-up code has probed the processor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void renderSse2(VoiceLanes& lanes, int first, int count, const LanePass& pass) noexcept
{
    renderWithSse2(lanes, first, count, pass);
}

void renderAvx2(VoiceLanes& lanes, int first, int count, const LanePass& pass) noexcept
{
#if defined(__x86_64__)
    readLanesAvx2(lanes, first, count, pass);
    renderLanesAvx2(lanes, first, count, pass);
#else
    renderWithSse2(lanes, first, count, pass);
#endif
}

void mixSse2(double* mix, const double* outputs, int first, int last, int sampleCount) noexcept
{
    mixWithSse2(mix, outputs, first, last, sampleCount);
}

void mixAvx2(double* mix, const double* outputs, int first, int last, int sampleCount) noexcept
{
#if defined(__x86_64__)
    mixWithAvx2(mix, outputs, first, last, sampleCount);
#else
    mixWithSse2(mix, outputs, first, last, sampleCount);
#endif
}
} // namespace voicelanes
