#pragma once
// The 64 key voices: their settings, their control step, and their rendering into the voice
// mix. The instrument renders a whole control period in one pass at its start; render() also
// takes a pass from any position q within the period. Every active voice, in index order, adds
// its samples. With the lockstep kernels (the default) the active voices are rendered several
// at a time as the lanes of VoiceLanes, each lane's arithmetic exactly as the one-voice form
// performs it and the mix summed in voice-index order, so the samples are bit for bit those of
// KeyVoice::render called voice by voice; the scalar kernel is that one-voice form, the
// reference the lockstep kernels are tested against.

#include "engine/KeyFilter.h"
#include "engine/KeyVoice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ToneGeneratorBank;
struct VoiceLanes;

class KeyVoiceBank
{
  public:
    static constexpr int kVoiceCount = 64;

    // How render() computes: one voice at a time (the reference), or in lockstep.
    enum class Kernel
    {
        Scalar,
        Sse2,
        Avx2
    };

    // Voices reading the given generator bank; the fastest kernel this processor runs.
    // Allocates. [UI thread]
    explicit KeyVoiceBank(const ToneGeneratorBank& bank);
    ~KeyVoiceBank();
    KeyVoiceBank(const KeyVoiceBank&) = delete;
    KeyVoiceBank& operator=(const KeyVoiceBank&) = delete;

    // Voice i (0..63) for key assignment. [audio thread or instance lock]
    KeyVoice& voice(int index) noexcept { return mVoices[static_cast<std::size_t>(index)]; }
    // Whether any voice sounds (a releasing one included). [any thread, instance lock]
    bool anyActive() const noexcept
    {
        for (const KeyVoice& v : mVoices)
        {
            if (v.isActive())
            {
                return true;
            }
        }
        return false;
    }
    const KeyVoice& voice(int index) const noexcept
    {
        return mVoices[static_cast<std::size_t>(index)];
    }

    // New sample rate: rebuilds the filter coefficient table for it and resets every voice
    // (silencing all at once), giving each the cutoff-modulation buffer of one control period.
    // Allocates. [any thread, instance lock]
    void setSampleRate(double sampleRate, const std::int32_t* cutoffModulation);

    // A setting's new value, passed to every voice in index order. [any thread, instance lock]
    void set(KeyVoice::Setting setting, double value) noexcept;
    // "EM A Src" and "EM R Src" of every voice (nullptr: none). [any thread, instance lock]
    void setAttackSource(const double* source) noexcept;
    void setReleaseTrigger(const bool* trigger) noexcept;

    // Every active voice's control step with the cutoff base. [audio thread]
    void controlUpdate(int cutoffBase) noexcept;

    // Every active voice, in index order, adds n samples at period position q into mix
    // (n and q within the control period). [audio thread]
    void render(double* mix, int sampleCount, int position) noexcept;

    // The kernel render() uses; a request the processor cannot run falls back to the best one
    // it can. For tests and benchmarks. [any thread, instance lock]
    void setKernel(Kernel kernel) noexcept;
    Kernel kernel() const noexcept { return mKernel; }
    static Kernel bestKernel() noexcept;

    // The instance's filter coefficient table. [any thread, instance lock]
    const KeyFilterTable& filterTable() const noexcept { return mFilterTable; }

  private:
    void renderLockstep(double* mix, int sampleCount, int position) noexcept;

    std::array<KeyVoice, kVoiceCount> mVoices;
    const ToneGeneratorBank* mBank;
    KeyFilterTable mFilterTable;
    const std::int32_t* mCutoffModulation = nullptr;
    int mPeriod = 0;              // samples per control period
    std::vector<double> mInputs;  // the lanes' raw signals, one control period
    std::vector<double> mOutputs; // the lanes' contributions to the mix, one control period
    std::vector<std::uint8_t> mOffsetSlots; // each sample's slot of kept coefficient sets
    int mPassesUntilKeeping = 0;            // passes left before keeping sets is tried again
    std::unique_ptr<VoiceLanes> mLanes;
    Kernel mKernel;
};
