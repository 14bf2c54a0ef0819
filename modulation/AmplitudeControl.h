// The effect path's amplifiers (VCA1, VCA2) and its amplitude modulation by MG1.
#pragma once

// VCA1 and VCA2 in series turn up to two sources into the per-sample amplitude factor of the
// effect path: 1 with neither active; a source at or below 0 gives 0 (never a phase
// inversion), above 1 amplifies. VCA1 follows its source, else the GEG's level with
// "VCA1 GEG" on; VCA2 follows its source, else VP1's output with "VCA2 VP1" on, else it is
// inactive.
class AmplitudeControl
{
  public:
    // "VCA1 GEG": VCA1 follows the GEG's level when "VCA1 Src" has no source.
    // [any thread, instance lock]
    void setVca1FollowsGeg(bool on) noexcept { mVca1FollowsGeg = on; }
    // "VCA2 VP1": VCA2 follows VP1's output when "VCA2 Src" has no source.
    // [any thread, instance lock]
    void setVca2FollowsVp1(bool on) noexcept { mVca2FollowsVp1 = on; }
    // "AM Int": depth of the amplitude modulation, 0..1. [any thread, instance lock]
    void setAmIntensity(double depth) noexcept { mAmIntensity = depth; }

    // The amplitude factor of one sample, from the "VCA1 Src" and "VCA2 Src" references
    // (nullptr for none), the GEG's level output and VP1's output of the same sample.
    // [audio thread]
    double factor(const double* vca1Source, const double* vca2Source, double gegLevel,
                  double vp1Output) const noexcept
    {
        double amplitude = 1.0;
        if (vca1Source != nullptr)
        {
            amplitude = *vca1Source > 0.0 ? *vca1Source : 0.0;
        }
        else if (mVca1FollowsGeg)
        {
            amplitude = gegLevel;
        }
        const double* vca2 = vca2Source;
        if (vca2 == nullptr && mVca2FollowsVp1)
        {
            vca2 = &vp1Output;
        }
        if (vca2 != nullptr)
        {
            amplitude = *vca2 > 0.0 ? *vca2 * amplitude : 0.0;
        }
        return amplitude;
    }

    // Amplitude modulation factor for an effect-path sample with MG1's output of the same
    // position in the control period: 1 at MG1 = +1, 1 - 2 * "AM Int" at MG1 = -1 (so 0.5
    // silences and 1 inverts at the bottom of the cycle). Applied while "AM Mod" is on.
    // [audio thread]
    double amFactor(double mg1Output) const noexcept
    {
        return (mg1Output - 1.0) * mAmIntensity + 1.0;
    }

    // The stored settings. [any thread, instance lock]
    bool vca1FollowsGeg() const noexcept { return mVca1FollowsGeg; }
    bool vca2FollowsVp1() const noexcept { return mVca2FollowsVp1; }
    double amIntensity() const noexcept { return mAmIntensity; }

  private:
    bool mVca1FollowsGeg = false;
    bool mVca2FollowsVp1 = false;
    double mAmIntensity = 0.0;
};
