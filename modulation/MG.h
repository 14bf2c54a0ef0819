// Modulation generator: MG1 (stepped every sample) and MG2 (stepped every control period).
#pragma once

#include <array>

class NoiseGenerator;
class TempoClock;

// A periodic or random control signal, -1..1. The cycle is a counter c counting down from
// N - 1 to 0; the output is a function of the ramp r = 1 - 2c / (N - 1), which rises from -1
// to +1 over a cycle. In host sync the period and counter are copied from a tempo-clock
// divider after each step, so the phase follows the host's song position exactly.
//
// MG1 and MG2 are two instances that differ in their step rate: MG1 steps once per sample
// (setStepRate(sample rate) at every reset), MG2 once per control period (setStepRate(1000)
// once). MG2 keeps waveform 0.
class MG
{
  public:
    enum Waveform
    {
        kTriangle = 0,
        kSawDown = 1,
        kSawUp = 2,
        kSquare = 3,
        kFilteredNoise = 4, // "White Noise": the noise through the pink-noise filter
        kRawNoise = 5       // "Pink Noise": the noise as drawn
    };
    static constexpr int kWaveformCount = 6;
    // Value texts of "MG1 Wave", in index order.
    static constexpr std::array<const char*, kWaveformCount> kWaveformNames = {
        "Triangle", "Saw Dn", "Saw Up", "Square", "White Noise", "Pink Noise"};

    // MG1's frequency law: "MG1 Freq" spans 0.05..1500 Hz with display shape 6, so the knob
    // position n maps to f = n^6 * 1499.95 + 0.05 Hz.
    static constexpr double kMg1MinHz = 0.05;
    static constexpr double kMg1SpanHz = 1499.95;
    static constexpr double kMg1Shape = 6.0;
    // Stored frequency before any parameter is applied, and MG1's knob position with it.
    static constexpr double kInitialHz = 0.2;
    static constexpr double kInitialKnob = 0.1;

    MG() = default;
    virtual ~MG() = default;

    // Steps per second: the sample rate for MG1 (at each reset, before the parameters are
    // applied again), 1000 for MG2 (one step per control period). The period is not recomputed
    // here; the next setFrequency does that. Before any call it is 0, which gives period 0,
    // which setPeriod ignores. [any thread, instance lock]
    void setStepRate(double stepsPerSecond) noexcept { mStepRate = stepsPerSecond; }

    // "MG1 Wave": the waveform index, truncated. [any thread, instance lock]
    void setWaveform(int waveform) noexcept { mWaveform = waveform; }

    // "MG1 Freq" / "MG2 Freq" in Hz: stores it (and MG1's knob position for the frequency
    // modulation) and, for f > 0, sets the period to trunc(step rate / f) steps.
    // [any thread, instance lock]
    void setFrequency(double hz) noexcept;

    // Back to the knob: the period from the stored frequency, as the "MG1 Freq" change would
    // set it. Call when "MG1 FSrc" returns to "off"; setHostDivision(0) calls it itself.
    // [any thread, instance lock]
    void restoreFrequency() noexcept;

    // "MG1 Host" / "MG2 Host": division index 0..20; above 0 the generator follows that
    // tempo-clock divider, 0 returns to the knob's frequency at once. [any thread, instance lock]
    void setHostDivision(int division) noexcept;

    // Set period (steps). Ignored in host sync. p <= 0 restarts the cycle (c = 0) and keeps N;
    // otherwise the counter is rescaled so the phase keeps its proportion.
    // [any thread, instance lock]
    void setPeriod(int period) noexcept;

    // MG1 frequency modulation, once per control period while "MG1 FSrc" has a source: the
    // source moves the knob position by up to half its travel (value * 0.5), clamped to the
    // knob's range, and the period follows through MG1's frequency law. Ignored in host sync.
    // [audio thread]
    void modulateFrequency(double sourceValue) noexcept;

    // One step: computes the output from the current phase, then advances the phase (in host
    // sync by copying the clock's divider). The noise waveforms draw once from the noise
    // generator. [audio thread]
    void step(const TempoClock& clock, NoiseGenerator& noise) noexcept;

    // The cycle edge rule on this generator's period and counter: the MG1 / MG2 clock
    // trigger, derived once per control period. [audio thread]
    bool takeCycleEdge() noexcept;

    // Source 3 "Modulated MG1 / S&H": the base value (MG1's output with "MG1 Sel" on, else the
    // S&H output) scaled by the "MG1 MSrc" source clipped at 0 from below, or the base alone
    // without a source. A negative source silences, never inverts. [audio thread]
    static double modulatedValue(double base, const double* amplitudeSource) noexcept
    {
        if (amplitudeSource == nullptr)
        {
            return base;
        }
        return (*amplitudeSource > 0.0 ? *amplitudeSource : 0.0) * base;
    }

    // The output, -1..1; its address is the live value a source reference points to.
    // [audio thread, or any thread under the instance lock]
    const double& output() const noexcept { return mOutput; }
    int period() const noexcept { return mPeriod; }
    int counter() const noexcept { return mCounter; }
    int waveform() const noexcept { return mWaveform; }
    int hostDivision() const noexcept { return mHostDivision; }
    bool hostSync() const noexcept { return mHostSync; }
    double frequency() const noexcept { return mFrequency; }
    double knobPosition() const noexcept { return mKnobPosition; }
    // Lit state of the panel's generator LED: the first half of the cycle. [any thread,
    // instance lock]
    bool inFirstHalf() const noexcept;

  private:
    double pinkFilter(double white) noexcept;

    double mOutput = 0.0;
    bool mHostSync = false;
    bool mEdgeState = false;
    int mHostDivision = 0;
    int mPeriod = 1;
    int mCounter = 0;
    int mWaveform = kTriangle;
    double mPink0 = 0.0;
    double mPink1 = 0.0;
    double mPink2 = 0.0;
    double mStepRate = 0.0;
    double mFrequency = kInitialHz;
    double mKnobPosition = kInitialKnob;
};
