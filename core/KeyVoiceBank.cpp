#include "core/KeyVoiceBank.h"

#include "core/ToneGeneratorBank.h"

#include <cstring>
#include <utility>

// Lockstep rendering. Each lane of a vector carries one voice; every operation below is the
// one KeyFilter::tick and KeyEnvelope::stepLevel perform, in the same order, on IEEE doubles
// (no fused multiply-add: the build sets -ffp-contract=off), so each lane's numbers equal the
// one-voice form's. Lanes are grouped W at a time; for every sample the loop runs through all
// groups, which keeps many independent voices in flight and hides the filter's long chain of
// dependent operations.

struct KeyVoiceBank::Lanes
{
    static constexpr int kMax = KeyVoiceBank::kVoiceCount;
    double s1[kMax], s2[kMax], s3[kMax], dither[kMax];
    double g[kMax], cin[kMax], cs2[kMax], cs3[kMax], k[kMax];
    double level[kMax], previous[kMax], target[kMax], rate[kMax], state[kMax], gain[kMax];
    int cutoff[kMax];
    double* samples[kMax];
    KeyVoice* voice[kMax];

    // Finishes, as the envelope does, every stage whose end a lane's level has just reached.
    void endStages(int laneCount) noexcept
    {
        for (int l = 0; l < laneCount; ++l)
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
#define VANTREL_LOAD(type, from) (*reinterpret_cast<const Unaligned<type>*>(from)).value
#define VANTREL_STORE(to, what) std::memcpy((to), &(what), sizeof(what))

template <class T> struct Unaligned
{
    T value;
} __attribute__((packed, may_alias));

// Filter, amplifier and envelope of laneCount lanes (a multiple of W) for n samples; cm points
// at the pass's first cutoff-modulation entry. The hold part of the envelope step has already
// run (it acts only at the first step of a pass).
template <int W>
inline __attribute__((always_inline)) void renderLanes(KeyVoiceBank::Lanes& b, int laneCount, int n,
                                                       const std::int32_t* cm,
                                                       const KeyFilterTable& table) noexcept
{
    typedef typename Vector<W>::D D;
    typedef typename Vector<W>::M M;
    const D one = D{} + 1.0;
    const D zero = D{};
    for (int j = 0; j < n; ++j)
    {
        // Coefficients are a pure function of the cutoff index and k, so computing them at
        // the pass's first sample and whenever the shared modulation moves gives the numbers
        // the one-voice form's cache holds.
        const bool recompute = j == 0 || cm[j] != cm[j - 1];
        const std::int32_t offset = cm[j];
        M transitions = M{};
        for (int l = 0; l < laneCount; l += W)
        {
            const D k = VANTREL_LOAD(D, b.k + l);
            D g, cin, cs2, cs3;
            if (recompute)
            {
                D gain;
                for (int w = 0; w < W; ++w)
                    gain[w] = table.gain(b.cutoff[l + w] + offset);
                const D a = one / (one + gain);
                g = gain * a;
                cin = one / (one - k * g + k * (g * g));
                cs2 = k * (one - g) * a;
                cs3 = -a;
                VANTREL_STORE(b.g + l, g);
                VANTREL_STORE(b.cin + l, cin);
                VANTREL_STORE(b.cs2 + l, cs2);
                VANTREL_STORE(b.cs3 + l, cs3);
            }
            else
            {
                g = VANTREL_LOAD(D, b.g + l);
                cin = VANTREL_LOAD(D, b.cin + l);
                cs2 = VANTREL_LOAD(D, b.cs2 + l);
                cs3 = VANTREL_LOAD(D, b.cs3 + l);
            }
            const D t = -VANTREL_LOAD(D, b.dither + l);
            VANTREL_STORE(b.dither + l, t);
            D s1 = VANTREL_LOAD(D, b.s1 + l) + t;
            D s2 = VANTREL_LOAD(D, b.s2 + l) + t;
            D s3 = VANTREL_LOAD(D, b.s3 + l) + t;
            D x;
            for (int w = 0; w < W; ++w)
                x[w] = b.samples[l + w][j];
            const D w1 = ((x + t) - s1) * g;
            const D y1 = s1 + w1;
            s1 = y1 + w1;
            D f = s2 * cs2 + s3 * cs3;
            const M boost = f > zero;
            const D boosted = f * KeyFilter::kPositiveFeedback;
            f = (D)((boost & (M)boosted) | (~boost & (M)f));
            const D w2 = ((y1 + f) * cin - s2) * g;
            const D y2 = s2 + w2;
            s2 = y2 + w2;
            const D w3 = (k * y2 - s3) * g;
            s3 = s3 + 2.0 * w3;
            VANTREL_STORE(b.s1 + l, s1);
            VANTREL_STORE(b.s2 + l, s2);
            VANTREL_STORE(b.s3 + l, s3);

            D level = VANTREL_LOAD(D, b.level + l);
            const D out = y2 * level * VANTREL_LOAD(D, b.gain + l);
            for (int w = 0; w < W; ++w)
                b.samples[l + w][j] = out[w];

            if (j > 0)
            {
                const D state = VANTREL_LOAD(D, b.state + l);
                const D target = VANTREL_LOAD(D, b.target + l);
                const D rate = VANTREL_LOAD(D, b.rate + l);
                const D previous = VANTREL_LOAD(D, b.previous + l);
                const M moving = state != zero;
                const D next = level + (target - level) * rate;
                const D newPrevious = (D)((moving & (M)level) | (~moving & (M)previous));
                level = (D)((moving & (M)next) | (~moving & (M)level));
                VANTREL_STORE(b.level + l, level);
                VANTREL_STORE(b.previous + l, newPrevious);
                const D attack = zero + static_cast<double>(KeyEnvelope::kAttack);
                const M ended = ((state == attack) & (level >= one)) |
                                (moving & (state != attack) & (level <= zero));
                transitions |= ended;
            }
        }
        bool anyEnded = false;
        for (int w = 0; w < W; ++w)
            anyEnded |= transitions[w] != 0;
        if (anyEnded)
        {
            b.endStages(laneCount); // rare: once per note and stage
        }
    }
}

#undef VANTREL_LOAD
#undef VANTREL_STORE

void renderLanesSse2(KeyVoiceBank::Lanes& b, int laneCount, int n, const std::int32_t* cm,
                     const KeyFilterTable& table) noexcept
{
    renderLanes<2>(b, laneCount, n, cm, table);
}

#if defined(__x86_64__)
#define VANTREL_HAS_AVX2_KERNEL 1
__attribute__((target("avx2"))) void renderLanesAvx2(KeyVoiceBank::Lanes& b, int laneCount, int n,
                                                     const std::int32_t* cm,
                                                     const KeyFilterTable& table) noexcept
{
    renderLanes<4>(b, laneCount, n, cm, table);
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
    mSpareSamples.assign(mVoices[0].mSamples.size(), 0.0);
}

void KeyVoiceBank::setParameter(int index, double value) noexcept
{
    for (KeyVoice& v : mVoices)
        v.setParameter(index, value);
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
    const int room = static_cast<int>(mSpareSamples.size()) - position;
    if (position < 0 || sampleCount > room)
        sampleCount = position < 0 ? 0 : room;
    if (sampleCount <= 0)
        return;

    Lanes& b = *mLanes;
    const bool steadyPitch = mBank->isPitchSteady(sampleCount, position);
    int laneCount = 0;
    for (KeyVoice& v : mVoices)
    {
        if (!v.mActive)
            continue;
        const int l = laneCount++;
        mBank->readout(v.mKey, v.mSamples.data(), sampleCount, position, steadyPitch);
        // The hold logic changes nothing after a pass's first envelope step, so it runs once
        // here; that first step comes after the first two samples, which it cannot change.
        if (sampleCount > 1)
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
        b.previous[l] = e.mPreviousLevel;
        b.target[l] = e.mTarget;
        b.rate[l] = e.mRate;
        b.state[l] = e.mState;
        b.gain[l] = v.gain();
        b.samples[l] = v.mSamples.data();
        b.voice[l] = &v;
    }
    if (laneCount == 0)
        return;
    const int realLanes = laneCount;
    const int width = mKernel == Kernel::Avx2 ? 4 : 2;
    while (laneCount % width != 0)
    {
        // Padding lanes: silent, idle, their output unused.
        const int l = laneCount++;
        b.s1[l] = b.s2[l] = b.s3[l] = 0.0;
        b.dither[l] = KeyFilter::kDither;
        b.k[l] = 0.01;
        b.cutoff[l] = 0;
        b.level[l] = b.previous[l] = b.target[l] = b.rate[l] = 0.0;
        b.state[l] = KeyEnvelope::kIdle;
        b.gain[l] = 0.0;
        b.samples[l] = mSpareSamples.data();
        b.voice[l] = b.voice[0];
    }
    for (int j = 0; j < sampleCount; ++j)
        mSpareSamples[static_cast<std::size_t>(j)] = 0.0;

    const std::int32_t* cm = mCutoffModulation + position;
#if defined(VANTREL_HAS_AVX2_KERNEL)
    if (mKernel == Kernel::Avx2)
        renderLanesAvx2(b, laneCount, sampleCount, cm, mFilterTable);
    else
#endif
        renderLanesSse2(b, laneCount, sampleCount, cm, mFilterTable);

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
        e.mPreviousLevel = b.previous[l];
        e.mTarget = b.target[l];
        e.mRate = b.rate[l];
        e.mState = static_cast<int>(b.state[l]);
        // The voice mix in voice-index order.
        const double* out = b.samples[l];
        for (int j = 0; j < sampleCount; ++j)
            mix[j] = mix[j] + out[j];
    }
}
