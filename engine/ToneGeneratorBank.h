#pragma once
// The twelve top-octave tone generators of the key engine. Each is a 28-bit phase accumulator
// running at its note's pitch in the lowest octave (MIDI notes 12 to 23); a key reads its
// note's generator with the phase multiplied by 2^octave, so every key of one note is
// phase-locked to the others, and follows its own exact pitch (with modulation) within a pass.
//
// Pitch is a pitch index: 1/128 semitone steps above MIDI note 0 (note n is 128 n).

#include "engine/Wavetable.h"

#include <array>
#include <cstdint>
#include <vector>

class ToneGeneratorBank
{
  public:
    static constexpr int kNoteCount = 12;
    static constexpr int kStepsPerSemitone = 128;
    static constexpr int kStepsPerOctave = 12 * kStepsPerSemitone;
    // Pitch indices from -17280 to 17280 (135 semitones either side of MIDI note 0) are
    // tabulated; beyond them the law holds its end values.
    static constexpr int kPitchTableReach = 17280;
    static constexpr int kIncrementTableSize = 2 * kPitchTableReach + 1; // pitches -17281..17279
    static constexpr int kPhaseBits = 28;
    static constexpr std::uint32_t kPhaseMask = (1u << kPhaseBits) - 1u;

    enum Waveform
    {
        kTriangle = 0,
        kSawtooth = 1,
        kSquare = 2,
        kRect = 3,
        kPulse = 4,
        kPwm = 5
    };
    enum Footage
    {
        kFoot16 = 0,
        kFoot8 = 1,
        kFoot4 = 2,
        kFoot2 = 3
    };
    // Value texts of "Waveform" and "Octave", in index order.
    static constexpr std::array<const char*, 6> kWaveformNames = {"Triangle", "Sawtooth", "Square",
                                                                  "Rect",     "Pulse",    "PWM"};
    static constexpr std::array<const char*, 4> kFootageNames = {"16'", "8'", "4'", "2'"};

    // Builds the shared wavetables if this is the first bank of the process; phases and
    // increments zero, no pitch-modulation buffer. [UI thread, process-wide creation lock]
    ToneGeneratorBank();

    // Pitch-to-frequency law in Hz for a pitch index: equal temperament (note 69 at 440 Hz)
    // held to three decimals per semitone, linear in frequency between semitones. [any thread]
    static double frequency(int pitch) noexcept;

    // New sample rate (R < 1 is ignored): keeps the plug-in's pitch-modulation buffer (one
    // entry per sample of the control period), rebuilds the increment table for R taken in
    // single precision, zeroes phases and increments. Allocates. [any thread, instance lock]
    void setSampleRate(double sampleRate, const std::int32_t* pitchModulation);

    // "Waveform" index 0..5. [any thread, instance lock]
    void setWaveform(int waveform) noexcept;
    // "Octave" index 0..3: 16', 8', 4', 2'. [any thread, instance lock]
    void setFootage(int footage) noexcept;
    // "Coarse", "Fine" and "Tune C".."Tune B" (note 0..11) in cents; each becomes pitch-index
    // steps truncated towards zero (1.28 maps 100 cents to 128 steps). [any thread, instance lock]
    void setCoarse(double cents) noexcept;
    void setFine(double cents) noexcept;
    void setNoteTune(int note, double cents) noexcept;
    // "PWM Int" in percent: the pulse-width depth becomes 0.009 per percent. [any thread,
    // instance lock]
    void setPwmIntensity(double percent) noexcept;

    // Once per control period, before the voices' control step: sets the "PWM" pulse width
    // from the pulse-width source value (-1..1) and refreshes the twelve increments with the
    // first entry of the pitch-modulation buffer. [audio thread]
    void periodUpdate(double pulseWidthSource) noexcept;
    // The same two steps apart, for callers that hold the values themselves. [audio thread]
    void setPulseWidth(double width) noexcept;
    void refreshIncrements(std::int32_t pitchOffset) noexcept;

    // Moves every generator on by n samples. [audio thread]
    void advance(int sampleCount) noexcept;

    // A key's raw signal: n samples from position q of the control period into out.
    // Silent (zeros) for keys below the footage's lowest octave. [audio thread]
    void readout(int key, double* out, int sampleCount, int position) const noexcept;
    // The same, told whether the pitch-modulation buffer holds one value over the pass (see
    // isPitchSteady), so a caller reading many keys checks that once, writing sample j to
    // out[j * outStride]. [audio thread]
    void readout(int key, double* out, int sampleCount, int position, bool steadyPitch,
                 int outStride = 1) const noexcept;
    // True when the pitch-modulation entries q..q+n-1 are all equal. [audio thread]
    bool isPitchSteady(int sampleCount, int position) const noexcept;

    // Phase increment per sample (28-bit phase units) for a pitch index; the table's end
    // entries beyond its reach. [audio thread]
    std::int32_t incrementForPitch(int pitch) const noexcept
    {
        int entry = pitch + kPitchTableReach + 1;
        entry = entry < 0 ? 0 : (entry > 2 * kPitchTableReach ? 2 * kPitchTableReach : entry);
        return mIncrementTable[static_cast<std::size_t>(entry)];
    }

    // The increment table: entry e holds the increment of pitch index e - kPitchTableReach - 1,
    // for the voices' lockstep readout. [audio thread]
    const std::int32_t* incrementTable() const noexcept { return mIncrementTable.data(); }
    // The first entry of the increment table whose increment reads table t or a later one
    // (t from 1 to kTableCount - 1; past the table's end when none does). Increments grow with
    // the entry and tables with the increment, so entries from tableStart(t) up to
    // tableStart(t + 1) - 1 read table t. [audio thread]
    int tableStart(int t) const noexcept { return mTableStart[static_cast<std::size_t>(t)]; }

    // State for the key voices, the editor and tests. [audio thread or instance lock]
    int waveform() const noexcept { return mWaveform; }
    int footage() const noexcept { return mFootage; }
    bool isTriangle() const noexcept { return mTriangle; }
    bool isPulse() const noexcept { return mPulse; }
    double pulseWidth() const noexcept { return mPulseWidth; }
    int noteOffset(int note) const noexcept { return mNoteOffset[static_cast<std::size_t>(note)]; }
    std::uint32_t phase(int note) const noexcept { return mPhase[static_cast<std::size_t>(note)]; }
    std::int32_t increment(int note) const noexcept
    {
        return mIncrement[static_cast<std::size_t>(note)];
    }
    const std::int32_t* pitchModulation() const noexcept { return mPitchModulation; }
    const Wavetable& wavetables() const noexcept { return *mTables; }

    // Where a key's readout starts this pass, for the voices' fast path: exponent e of the
    // footage-adjusted octave (negative: silent), start phase, second (pulse) phase, base pitch
    // index and the wavetable set. [audio thread]
    struct KeyReadout
    {
        int exponent;
        std::uint32_t phase;
        std::uint32_t pulsePhase;
        int basePitch;
        Wavetable::Set set;
        bool pulse;
    };
    KeyReadout keyReadout(int key) const noexcept;

    // Table index for an increment: the integer base-2 logarithm of the entries stepped per
    // sample, at most 10, so no harmonic passes half the sample rate. [any thread]
    static int tableForIncrement(std::int32_t increment) noexcept
    {
        // One table entry spans 2^16 phase units (a 28-bit phase indexes 4096 entries).
        const std::uint32_t entries = static_cast<std::uint32_t>(increment) >> 16;
        if (entries <= 1u)
        {
            return 0;
        }
        const int t = 31 - __builtin_clz(entries);
        return t < Wavetable::kTableCount - 1 ? t : Wavetable::kTableCount - 1;
    }

  private:
    void recomputeNoteOffsets() noexcept;

    const Wavetable* mTables;
    std::vector<std::int32_t> mIncrementTable;
    std::array<int, Wavetable::kTableCount + 1> mTableStart{};
    const std::int32_t* mPitchModulation = nullptr;
    // The parameters' defaults ("Sawtooth", 8') until the plug-in applies its own.
    int mWaveform = kSawtooth;
    int mFootage = kFoot8;
    int mCoarse = 0;
    int mFine = 0;
    std::array<int, kNoteCount> mNoteTune{};
    std::array<int, kNoteCount> mNoteOffset{};
    std::array<std::uint32_t, kNoteCount> mPhase{};
    std::array<std::int32_t, kNoteCount> mIncrement{};
    bool mTriangle = false;
    bool mPulse = false;
    double mPulseWidth = 0.0;
    // The second readout's lead, the width in phase units; whether it is a whole number, and
    // then that number.
    double mPulseOffset = 0.0;
    bool mPulseOffsetWhole = true;
    std::uint32_t mPulseSteps = 0;
    double mPwmDepth = 0.0;
};
