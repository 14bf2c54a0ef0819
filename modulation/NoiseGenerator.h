// The noise source drawn by MG1's noise waveforms and by the S&H's "Rnd" input.
#pragma once

#include <cstdint>

// A multiplicative congruential generator with multiplier 16807 whose state wraps modulo 2^32
// as a signed 32-bit integer (no reduction modulo 2^31 - 1), so its values run over the whole
// signed range. Each plug-in instance owns one, starting at 1, and hands it to the units that
// draw from it in the order the control-rate update steps them (MG1 first, then the S&H, then
// MG1 for the rest of the period); instances on different audio threads never share a state.
class NoiseGenerator
{
  public:
    // Multiplier of the Park-Miller "minimal standard" generator.
    static constexpr std::uint32_t kMultiplier = 16807u;
    // Scales a signed 32-bit state to about -1..1 (close to 1 / 2^31).
    static constexpr double kScale = 4.6566129e-10;

    // One draw: advances the state and returns it scaled to about -1..1. [audio thread]
    double draw() noexcept
    {
        mState = static_cast<std::int32_t>(static_cast<std::uint32_t>(mState) * kMultiplier);
        return static_cast<double>(mState) * kScale;
    }

    // The raw state, for tests and for restoring a known sequence. [any thread, instance lock]
    std::int32_t state() const noexcept { return mState; }
    void setState(std::int32_t state) noexcept { mState = state; }

  private:
    std::int32_t mState = 1;
};
