// One of the resonator section's three band-pass peaks.
#pragma once

// A second-order band-pass (quality factor 2, peak gain 2) blended with its input by the
// section's intensity. Three peaks run in parallel on the same input and add into one cleared
// output, so together they give (1 - intensity) * u + intensity * 2/3 * (y1 + y2 + y3):
// intensity 0 passes the input, 1 leaves only the three band-passes. The centre frequency is
// 80 + 9920 * b Hz with b = x^4, x being the smoothed shared control plus the peak's setting,
// clamped to 0..1; the coefficients are recomputed once per control period.
class ResonatorPeak
{
  public:
    // Frequency range of a peak.
    static constexpr double kLowestHz = 80.0;
    static constexpr double kHighestHz = 10000.0;
    // The shared control's smoothing pole is derived from 2000 Hz at the sample rate although
    // it is applied once per control period.
    static constexpr double kSmoothingHz = 2000.0;
    // Half the bandwidth term of a quality factor of 2: sin(w) / (2 Q).
    static constexpr double kBandwidthFactor = 0.25;
    // Settings before any parameter and after a reset.
    static constexpr double kInitialFrequency = 0.5;
    // Keeps the filter states away from denormal numbers: added each sample, sign alternating.
    static constexpr double kDenormalOffset = 1e-13;

    // The section's shared control m from MG2 (pass 0 unless "RS Mod" is on) and the
    // external term "RS Ext" * "RfC Src" value (0 without a source):
    // ((mg2 + external) * 0.5 + 0.5)^2, 0.25 with no modulation. [audio thread]
    static double sharedControl(double mg2, double external) noexcept
    {
        const double half = (mg2 + external) * 0.5 + 0.5;
        return half * half;
    }

    // The reset hook (rate taken at single precision): range and smoothing for the rate; the
    // settings go back to their creation values (frequency 0.5, intensity 0) and the
    // coefficients, smoothed and last control and filter states to 0, until the parameters are
    // applied again and the next frequency control runs. [any thread, instance lock]
    void setSampleRate(double sampleRate) noexcept;

    // "RS Freq1".."RS Freq3": this peak's frequency setting, 0..1. [any thread, instance lock]
    void setFrequency(double setting) noexcept { mFrequency = setting; }
    // "RS Int": the blend of input and band-pass, 0..1 (the same for all three peaks).
    // [any thread, instance lock]
    void setIntensity(double intensity) noexcept { mIntensity = intensity; }

    // Frequency control, once per control period while the section is on, peaks 1, 2, 3 in
    // order, with the shared control m. Unchanged control leaves the coefficients as they are.
    // [audio thread]
    void updateFrequency(double sharedControlValue) noexcept;

    // Adds this peak's output for n input samples into out (which the caller clears before the
    // first peak). [audio thread]
    void process(const double* in, double* out, int count) noexcept;

    // The same for three peaks at once: for every sample peak a, then b, then c adds its
    // output, exactly as a.process, b.process, c.process one after the other would, while the
    // three independent filters overlap in the processor. in and out are different buffers.
    // [audio thread]
    static void processThree(ResonatorPeak& a, ResonatorPeak& b, ResonatorPeak& c, const double* in,
                             double* out, int count) noexcept;

    // The centre frequency the current coefficients were computed for, in Hz (0 before the
    // first frequency control after a reset). [any thread, instance lock]
    double centreHz() const noexcept { return mCentreHz; }
    double frequency() const noexcept { return mFrequency; }
    double intensity() const noexcept { return mIntensity; }

  private:
    // One sample of the filter: the contribution of the peak for input x.
    inline double tick(double x) noexcept;

    double mFrequency = kInitialFrequency;
    double mIntensity = 0.0;
    double mLowestW = 0.011398068584452765; // 2 pi 80 / 44100
    double mHighestW = 1.4247585730565955;  // 2 pi 10000 / 44100
    double mC0 = 0.0;
    double mC1 = 0.0;
    double mC2 = 0.0;
    double mSmoothingGain = 1.0 - 0.7520505664966127; // 1 - exp(-2 pi 2000 / 44100)
    double mSmoothingPole = 0.7520505664966127;
    double mSmoothed = 0.0;
    double mLastControl = 0.0;
    double mX1 = 0.0;
    double mX2 = 0.0;
    double mY1 = 0.0;
    double mY2 = 0.0;
    double mOffset = kDenormalOffset;
    double mCentreHz = 0.0;
};
