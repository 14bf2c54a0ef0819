// The ensemble: a mono chorus of two modulated delay taps on the effect path.
#pragma once

#include "modulation/EnsembleLfo.h"

#include <vector>

// The signal is low-passed at 7 kHz, written into two 16 ms delay lines and read back at two
// delays gliding between about 15.5 and 16 ms, steered by two triangle LFOs whose 120-degree
// pairs are crossed over between the taps; the two taps and the filtered signal are summed and
// halved. Per sub-block of the effect path (a control period, or its part in the current host
// block): update(), then process() of at most one control period of samples. Until the first
// prepare() both do nothing and the signal passes unchanged.
class Ensemble
{
  public:
    // Longest delay line: 16 ms.
    static constexpr double kLineSeconds = 0.016;
    // Shortest delay: 2 ms, added to the modulated part.
    static constexpr double kMinDelaySeconds = 0.002;
    // Modulated part of each delay at full LFO swing.
    static constexpr double kDepthSeconds = 0.014;
    // The delays glide toward their targets covering 99.9 % of the distance in one
    // millisecond of samples (999 / rate per sample).
    static constexpr double kGlidePerSecond = 999.0;
    // Input low-pass: 7 kHz, Butterworth (Q = 1/sqrt 2).
    static constexpr double kLowPassHz = 7000.0;
    // LFO rates in phase units per update: about 2.0 Hz and 4.6 Hz at one update per control
    // period of 44 samples at 44100 Hz.
    static constexpr double kLfoARate = 0.00801;
    static constexpr double kLfoBRate = 0.01841;
    // How far the LFOs pull each delay back from its full depth.
    static constexpr double kWeight1 = 0.03;
    static constexpr double kWeight2 = 0.006;
    static constexpr double kWeight3 = 0.006;
    static constexpr double kWeight4 = 0.03;
    // Keeps the filter states away from denormal numbers: added each sample, sign alternating.
    static constexpr double kDenormalOffset = 1e-13;

    // Sizes the lines for the rate (trunc(rate * 0.016 + 1) entries each, silent) and resets
    // delays, filter and weights; the LFO phases run on. Called at every reset with a new
    // sample rate; the only place that allocates. [any thread, instance lock]
    void prepare(double sampleRate);

    // Steps the LFOs and sets each delay gliding toward its new target. Once per sub-block,
    // before process. [audio thread]
    void update() noexcept;

    // Filters and chorus-processes count samples in place. count must not exceed one control
    // period (the integer rate / 1000) since the last update, so the delays stay within the
    // lines. [audio thread]
    void process(double* buffer, int count) noexcept;

    // Whether prepare has run. [any thread, instance lock]
    bool prepared() const noexcept { return mSampleRate > 0.0; }
    // Entries of each delay line. [any thread, instance lock]
    int lineLength() const noexcept { return mLineLength; }
    // The two taps' delays in samples and the LFOs. [any thread, instance lock]
    double delay1() const noexcept { return mDelay1; }
    double delay2() const noexcept { return mDelay2; }
    const EnsembleLfo& lfoA() const noexcept { return mLfoA; }
    const EnsembleLfo& lfoB() const noexcept { return mLfoB; }

  private:
    static double readTap(const double* line, int length, int writeIndex, double delay) noexcept;

    double mSampleRate = -1.0;
    double mGlide = 0.0;
    std::vector<double> mLine1;
    std::vector<double> mLine2;
    double mDepth1 = kDepthSeconds;
    double mDepth2 = kDepthSeconds;
    int mLineLength = 0;
    int mWrite1 = 0;
    int mWrite2 = 0;
    double mDelay1 = 0.0;
    double mDelay2 = 0.0;
    double mDelayStep1 = 0.0;
    double mDelayStep2 = 0.0;
    double mAngularScale = 0.0;
    double mB0 = 0.0;
    double mB1 = 0.0;
    double mA1 = 0.0;
    double mA2 = 0.0;
    double mX1 = 0.0;
    double mX2 = 0.0;
    double mY1 = 0.0;
    double mY2 = 0.0;
    double mOffset = kDenormalOffset;
    EnsembleLfo mLfoA;
    EnsembleLfo mLfoB;
    double mW1 = 0.0;
    double mW2 = 0.0;
    double mW3 = 0.0;
    double mW4 = 0.0;
};
