#include "engine/KeyVoiceBank.h"

#include "engine/ToneGeneratorBank.h"

#include <cstring>
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <utility>

// Lockstep rendering. Each lane of a vector carries one voice; every operation below is the
// one KeyFilter::tick and KeyEnvelope::stepLevel perform, in the same order, on IEEE doubles
// (no fused multiply-add: the build sets -ffp-contract=off), so each lane's numbers equal the
// one-voice form's. A vector holds W lanes (2 with SSE2, 4 with AVX2); a chunk of G vectors
// runs through the pass sample by sample, which keeps G independent voices' filter chains in
// flight so that the processor overlaps their long chains of dependent operations. The keys'
// signals are read chunk by chunk and each chunk's voices are added to the mix in index order.

struct KeyVoiceBank::Lanes
{
    static constexpr int kMax = KeyVoiceBank::kVoiceCount;
    double s1[kMax], s2[kMax], s3[kMax], dither[kMax];
    double g[kMax], cin[kMax], cs2[kMax], cs3[kMax], k[kMax];
    double level[kMax], target[kMax], rate[kMax], state[kMax], gain[kMax];
    int cutoff[kMax];
    KeyVoice* voice[kMax];
    // The pass starts after the period's first sample, so its first sample steps the
    // envelopes too (the control update takes the period's first step).
    bool stepAtFirstSample = false;

    // Finishes, as the envelope does, every stage whose end a lane's level has just reached.
    void endStages(int first, int count) noexcept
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
};

namespace
{
template <int W> struct Vector;
template <> struct Vector<2>
{
    typedef double D __attribute__((vector_size(16)));
    typedef long long M __attribute__((vector_size(16)));
};
template <> struct Vector<4>
{
    typedef double D __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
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

// Filter, amplifier and envelope of G groups of W lanes from lane `first`, for n samples. The
// filter and level states live in registers across the samples, the per-pass values are read
// from the lane arrays where they are used; the G groups are independent chains that the
// processor overlaps. Input sample j of lane l is x[j * kMax + l]; the output goes to
// out[j * outStride + l]. cm points at the pass's first cutoff-modulation entry. The hold part
// of the envelope step has already run (it acts only at the first step of a pass). With
// SteadyLevel every lane's envelope is known not to move during the pass (idle, or holding a
// level that its step maps onto itself), so the steps are left out.
template <int W, int G, bool SteadyLevel, bool UniformCutoff>
inline __attribute__((always_inline)) void
renderChunk(KeyVoiceBank::Lanes& b, int first, int n, const std::int32_t* cm,
            const KeyFilterTable& table, const double* x, double* out, int outStride) noexcept
{
    typedef typename Vector<W>::D D;
    typedef typename Vector<W>::M M;
    constexpr int kMax = KeyVoiceBank::Lanes::kMax;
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
    for (int j = 0; j < n; ++j, flip ^= signBit)
    {
        // Coefficients are a pure function of the cutoff index and k, so computing them at
        // the pass's first sample and whenever the shared modulation moves gives the numbers
        // the one-voice form's cache holds.
        if (j == 0 || cm[j] != cm[j - 1])
        {
            const std::int32_t offset = cm[j];
            const double* pairs = table.stagePairs();
            if (UniformCutoff)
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
            for (int q = 0; q < G && !UniformCutoff; ++q)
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
            storeFrom(out + j * outStride + l, sample);

            if (!SteadyLevel && (j > 0 || b.stepAtFirstSample))
            {
                D state, target, rate;
                loadInto(state, b.state + l);
                loadInto(target, b.target + l);
                loadInto(rate, b.rate + l);
                const M moving = state != zero;
                const D next = level[q] + (target - level[q]) * rate;
                level[q] = (D)((moving & (M)next) | (~moving & (M)level[q]));
                ended |= ((state == attacking) & (level[q] >= one)) |
                         (moving & (state != attacking) & (level[q] <= zero));
            }
        }
        if (!SteadyLevel)
        {
            bool anyEnded = false;
            for (int w = 0; w < W; ++w)
                anyEnded |= ended[w] != 0;
            if (anyEnded)
            {
                // A stage ended in some lane (rare, once per note and stage): finish it as the
                // envelope does; the lanes' arrays then hold the new stage's values.
                for (int q = 0; q < G; ++q)
                    storeFrom(b.level + first + q * W, level[q]);
                b.endStages(first, G * W);
                for (int q = 0; q < G; ++q)
                    loadInto(level[q], b.level + first + q * W);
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
inline __attribute__((always_inline)) bool levelsSteady(const KeyVoiceBank::Lanes& b,
                                                        int first) noexcept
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

// True when the lanes from `first` share one cutoff index and one k.
inline bool cutoffUniform(const KeyVoiceBank::Lanes& b, int first, int count) noexcept
{
    bool uniform = true;
    for (int l = first + 1; l < first + count; ++l)
        uniform &= b.cutoff[l] == b.cutoff[first] && b.k[l] == b.k[first];
    return uniform;
}

template <int W, int G>
inline __attribute__((always_inline)) void
renderGroups(KeyVoiceBank::Lanes& b, int first, int n, const std::int32_t* cm,
             const KeyFilterTable& table, const double* x, double* out, int outStride) noexcept
{
    const bool steady = levelsSteady<G * W>(b, first);
    if (cutoffUniform(b, first, G * W))
    {
        if (steady)
            renderChunk<W, G, true, true>(b, first, n, cm, table, x, out, outStride);
        else
            renderChunk<W, G, false, true>(b, first, n, cm, table, x, out, outStride);
    }
    else
    {
        if (steady)
            renderChunk<W, G, true, false>(b, first, n, cm, table, x, out, outStride);
        else
            renderChunk<W, G, false, false>(b, first, n, cm, table, x, out, outStride);
    }
}

// Lanes first..first+count-1 (count a multiple of W): chunks of G groups, then single groups.
template <int W, int G>
inline __attribute__((always_inline)) void
renderLanes(KeyVoiceBank::Lanes& b, int first, int count, int n, const std::int32_t* cm,
            const KeyFilterTable& table, const double* x, double* out, int outStride) noexcept
{
    const int end = first + count;
    for (; first + G * W <= end; first += G * W)
        renderGroups<W, G>(b, first, n, cm, table, x, out, outStride);
    for (; first < end; first += W)
        renderGroups<W, 1>(b, first, n, cm, table, x, out, outStride);
}

// Adds the outputs of lanes first..last-1 (sample j of lane l at out[j * stride + l]) into
// the mix, lane by lane in index order for every sample, as the one-voice form adds voice
// after voice. A few consecutive samples of the mix stay in one vector while every lane is
// added to them; the lanes' outputs are turned from samples side by side to lanes side by side
// in square blocks.
void mixLanesSse2(double* mix, const double* out, int first, int last, int n, int stride) noexcept
{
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
            sum = _mm_add_pd(sum, _mm_set_pd(at[stride + l], at[l]));
        _mm_storeu_pd(mix + j, sum);
    }
    for (; j < n; ++j)
    {
        double sum = mix[j];
        for (int l = first; l < last; ++l)
            sum = sum + out[j * stride + l];
        mix[j] = sum;
    }
}

// Eight groups in flight: enough independent voices to hide the filter's chain of dependent
// operations (about 30 cycles a sample) behind each other's work.
constexpr int kGroupsInFlight = 8;
constexpr int kSse2Width = 2;
constexpr int kAvx2Width = 4;

void renderLanesSse2(KeyVoiceBank::Lanes& b, int first, int count, int n, const std::int32_t* cm,
                     const KeyFilterTable& table, const double* x, double* out,
                     int outStride) noexcept
{
    renderLanes<kSse2Width, kGroupsInFlight>(b, first, count, n, cm, table, x, out, outStride);
}

#if defined(__x86_64__)
#define VANTREL_HAS_AVX2_KERNEL 1
__attribute__((target("avx2"))) void renderLanesAvx2(KeyVoiceBank::Lanes& b, int first, int count,
                                                     int n, const std::int32_t* cm,
                                                     const KeyFilterTable& table, const double* x,
                                                     double* out, int outStride) noexcept
{
    renderLanes<kAvx2Width, kGroupsInFlight>(b, first, count, n, cm, table, x, out, outStride);
}

__attribute__((target("avx2"))) void mixLanesAvx2(double* mix, const double* out, int first,
                                                  int last, int n, int stride) noexcept
{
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
            sum = _mm256_add_pd(
                sum, _mm256_set_pd(at[3 * stride + l], at[2 * stride + l], at[stride + l], at[l]));
        _mm256_storeu_pd(mix + j, sum);
    }
    for (; j < n; ++j)
    {
        double sum = mix[j];
        for (int l = first; l < last; ++l)
            sum = sum + out[j * stride + l];
        mix[j] = sum;
    }
}
#endif

template <std::size_t... I>
std::array<KeyVoice, sizeof...(I)> makeVoices(const ToneGeneratorBank& bank,
                                              std::index_sequence<I...>)
{
    return {{(static_cast<void>(I), KeyVoice(bank))...}};
}
} // namespace

KeyVoiceBank::KeyVoiceBank(const ToneGeneratorBank& bank)
    : mVoices(makeVoices(bank, std::make_index_sequence<kVoiceCount>{})), mBank(&bank),
      mLanes(new Lanes()), mKernel(bestKernel())
{
}

KeyVoiceBank::~KeyVoiceBank() = default;

KeyVoiceBank::Kernel KeyVoiceBank::bestKernel() noexcept
{
#if defined(VANTREL_HAS_AVX2_KERNEL)
    // Safe even when called before the runtime's own start-up code has probed the processor.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return Kernel::Avx2;
#endif
    return Kernel::Sse2;
}

void KeyVoiceBank::setKernel(Kernel kernel) noexcept
{
    mKernel = (kernel == Kernel::Avx2 && bestKernel() != Kernel::Avx2) ? bestKernel() : kernel;
}

void KeyVoiceBank::setSampleRate(double sampleRate, const std::int32_t* cutoffModulation)
{
    mFilterTable.build(sampleRate);
    mCutoffModulation = cutoffModulation;
    for (KeyVoice& v : mVoices)
        v.setSampleRate(sampleRate, mFilterTable, cutoffModulation);
    // Signals of the lanes rendered together, inputs and outputs alike sample by sample (all
    // lanes of a sample side by side).
    mPeriod = static_cast<int>(mVoices[0].mSamples.size());
    mInputs.assign(static_cast<std::size_t>(mPeriod * Lanes::kMax), 0.0);
    mOutputs.assign(static_cast<std::size_t>(mPeriod * Lanes::kMax), 0.0);
}

void KeyVoiceBank::set(KeyVoice::Setting setting, double value) noexcept
{
    for (KeyVoice& v : mVoices)
        v.set(setting, value);
}

void KeyVoiceBank::setAttackSource(const double* source) noexcept
{
    for (KeyVoice& v : mVoices)
        v.setAttackSource(source);
}

void KeyVoiceBank::setReleaseTrigger(const bool* trigger) noexcept
{
    for (KeyVoice& v : mVoices)
        v.setReleaseTrigger(trigger);
}

void KeyVoiceBank::controlUpdate(int cutoffBase) noexcept
{
    for (KeyVoice& v : mVoices)
        v.controlUpdate(cutoffBase);
}

void KeyVoiceBank::render(double* mix, int sampleCount, int position) noexcept
{
    if (mKernel == Kernel::Scalar)
    {
        for (KeyVoice& v : mVoices)
            v.render(mix, sampleCount, position);
        return;
    }
    renderLockstep(mix, sampleCount, position);
}

void KeyVoiceBank::renderLockstep(double* mix, int sampleCount, int position) noexcept
{
    // A pass never leaves the control period the buffers were sized for.
    const int room = mPeriod - position;
    if (position < 0 || sampleCount > room)
        sampleCount = position < 0 ? 0 : room;
    if (sampleCount <= 0)
        return;

    Lanes& b = *mLanes;
    b.stepAtFirstSample = position > 0;
    const bool steadyPitch = mBank->isPitchSteady(sampleCount, position);
    int laneCount = 0;
    for (KeyVoice& v : mVoices)
    {
        if (!v.mActive)
            continue;
        const int l = laneCount++;
        // The hold logic changes nothing after a pass's first envelope step, so it runs once
        // here; that first step comes after the pass's first sample (at the period's start,
        // after its first two), whose output it cannot change.
        if (sampleCount > 1 || position > 0)
            v.mEnvelope.stepHold();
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
    }
    if (laneCount == 0)
        return;
    const int realLanes = laneCount;
    const int width = mKernel == Kernel::Avx2 ? kAvx2Width : kSse2Width;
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
    }

    // Chunk by chunk, so a chunk's signals stay in the nearest cache: the keys' raw signals,
    // the lanes in lockstep, then the chunk's voices added to the mix in index order.
    const std::int32_t* cm = mCutoffModulation + position;
    const int chunk = width * kGroupsInFlight;
    double* inputs = mInputs.data();
    double* outputs = mOutputs.data();
    for (int first = 0; first < laneCount; first += chunk)
    {
        const int count = laneCount - first < chunk ? laneCount - first : chunk;
        for (int l = first; l < first + count; ++l)
        {
            if (l < realLanes)
                mBank->readout(b.voice[l]->mKey, inputs + l, sampleCount, position, steadyPitch,
                               Lanes::kMax);
            else
                for (int j = 0; j < sampleCount; ++j)
                    inputs[j * Lanes::kMax + l] = 0.0;
        }
#if defined(VANTREL_HAS_AVX2_KERNEL)
        if (mKernel == Kernel::Avx2)
            renderLanesAvx2(b, first, count, sampleCount, cm, mFilterTable, inputs, outputs,
                            Lanes::kMax);
        else
#endif
            renderLanesSse2(b, first, count, sampleCount, cm, mFilterTable, inputs, outputs,
                            Lanes::kMax);
        const int last = first + count < realLanes ? first + count : realLanes;
#if defined(VANTREL_HAS_AVX2_KERNEL)
        if (mKernel == Kernel::Avx2)
            mixLanesAvx2(mix, outputs, first, last, sampleCount, Lanes::kMax);
        else
#endif
            mixLanesSse2(mix, outputs, first, last, sampleCount, Lanes::kMax);
    }

    const std::int32_t lastIndexOffset = cm[sampleCount - 1];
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
