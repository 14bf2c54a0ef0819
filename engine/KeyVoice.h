#pragma once
// The sound path of one sounding key: its raw signal from the tone generator bank, the key
// filter, the key envelope and an amplifier with a keyboard level balance. Velocity does not
// reach the voice; every key sounds at the same level.
//
// Call order per control period (all under the instance lock): the MIDI drain starts and
// releases voices, the control-rate update calls controlUpdate() on every active voice, and
// each pass calls render() (KeyVoiceBank::render() does it for all voices at once).

#include "engine/KeyEnvelope.h"
#include "engine/KeyFilter.h"

#include <cstdint>
#include <vector>

class ToneGeneratorBank;
class KeyVoiceBank;

class KeyVoice
{
  public:
    // The instrument's settings a voice reacts to, each in its parameter's own units. The
    // instrument maps its parameters onto these in one place.
    enum class Setting
    {
        KeyboardBalance,  // level balance across the keyboard, 0..1
        Peak,             // filter resonance, 0..1
        CutoffBalance,    // cutoff keytrack, 0..1
        Expand,           // envelope to cutoff, 0..1
        Attack,           // envelope attack value before its source is added
        Decay,            // envelope decay value
        Sustain,          // sustain level, 0..1
        ReleaseMode,      // 0 damp, 1 half damp, 2 release
        Hold,             // hold latch, on from 0.5
        UseHold,          // the hold pedal acts, on from 0.5
        OverRelease,      // continuous release after the key, on from 0.5
        ContinuousRelease // the continuous release's value
    };

    // Keytrack and envelope scale to this many cutoff-index steps (seven octaves of 1536 steps,
    // and one).
    static constexpr double kCutoffSpan = 10753.0;

    // A silent voice reading the given bank. [UI thread]
    explicit KeyVoice(const ToneGeneratorBank& bank) noexcept : mBank(&bank) {}

    // New sample rate: silences the voice at once (idle, key 48, serial 0), sizes its sample
    // buffer to one control period, and takes the instance's filter table and cutoff-modulation
    // buffer. Allocates when the period changes. [any thread, instance lock]
    void setSampleRate(double sampleRate, const KeyFilterTable& table,
                       const std::int32_t* cutoffModulation);

    // Note on for key 0..127 with its note serial number: attack from the current level (or
    // release of a latched held note). Filter states and level carry on. [audio thread]
    void start(int key, int serial) noexcept;
    // Note off, pedal up, all notes off, trigger or hold end: release from the current level.
    // [audio thread]
    void release() noexcept { mEnvelope.release(); }

    // A setting's new value, in its parameter's units. [any thread, instance lock]
    void set(Setting setting, double value) noexcept;

    // "EM A Src": the source value added to "EM Atk" (none: nullptr). "EM R Src": the trigger
    // flag that releases the voice (none: nullptr). Both are read at the control update.
    // [any thread, instance lock]
    void setAttackSource(const double* source) noexcept { mAttackSource = source; }
    void setReleaseTrigger(const bool* trigger) noexcept { mReleaseTrigger = trigger; }

    // Once per control period with the cutoff glide's base: effective attack value, release
    // trigger, one envelope step, cutoff index and resonance; the voice becomes inactive once
    // its envelope has ended. Does nothing while inactive. [audio thread]
    void controlUpdate(int cutoffBase) noexcept;

    // Adds n samples of the voice at control-period position q into mix. The one-voice form;
    // KeyVoiceBank renders every voice the same way, several at a time. Does nothing while
    // inactive. [audio thread]
    void render(double* mix, int sampleCount, int position) noexcept;

    // Key assignment state. [audio thread or instance lock]
    bool isActive() const noexcept { return mActive; }
    bool isKeyDown() const noexcept { return mKeyDown; }
    void setKeyDown(bool down) noexcept { mKeyDown = down; }
    bool isSustained() const noexcept { return mSustained; }
    void setSustained(bool sustained) noexcept { mSustained = sustained; }
    int key() const noexcept { return mKey; }
    int serial() const noexcept { return mSerial; }
    // Hold and latch both set: a key release does not end the note.
    bool isHoldLatched() const noexcept { return mEnvelope.hold() && mEnvelope.latch(); }

    // Amplifier gain for the current key and "KBD Bal". [audio thread]
    double gain() const noexcept
    {
        return (1.0 - mKeyBalance) + (2.0 * mKeyBalance - 1.0) * mKeyboardBalance;
    }

    // The voice's envelope and filter, for the key assignment and tests. [audio thread or
    // instance lock]
    const KeyEnvelope& envelope() const noexcept { return mEnvelope; }
    const KeyFilter& filter() const noexcept { return mFilter; }

  private:
    friend class KeyVoiceBank;
    friend struct VoiceLanes;

    const ToneGeneratorBank* mBank;
    KeyFilter mFilter;
    KeyEnvelope mEnvelope;
    std::vector<double> mSamples; // the key's signal of the current pass
    double mKeytrack = 0.0;
    double mKeyBalance = 0.0;
    const double* mAttackSource = nullptr;
    const bool* mReleaseTrigger = nullptr;
    double mKeyboardBalance = 0.0;
    double mPeak = 0.0;
    double mCutoffBalance = 0.0;
    double mExpand = 0.0;
    double mAttackBase = 0.0;
    bool mActive = false;
    bool mKeyDown = false;
    bool mSustained = false;
    int mKey = 0;
    int mOctave = 0;
    int mNote = 0;
    int mSerial = 0;
};
