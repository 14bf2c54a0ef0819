// Sample and hold with its own control-rate clock.
#pragma once

class TempoClock;

// Samples its input once per cycle of its clock and holds it. The clock counts control
// periods down from N - 1 to 0 (free running, N from "S/H Freq") or copies a tempo-clock
// divider's samples (host sync). A value is taken at the first update in the first half of a
// cycle after one in the second half. With "S/H Sync" on, each cycle's length follows the
// value just taken: 0.5 B at -1, B at 0, 1.5 B at +1, B being the period from "S/H Freq".
class SH
{
  public:
    // Stored frequency before any parameter is applied.
    static constexpr double kInitialHz = 0.2;
    // Control periods per second: one control period is a millisecond of samples.
    static constexpr double kControlPeriodsPerSecond = 1000.0;
    // Shortest stretched cycle: two control periods, the least in which the counter passes
    // through both halves of its cycle and so arms and samples again.
    static constexpr int kMinStretchedPeriod = 2;

    SH() = default;
    virtual ~SH() = default;

    // "S/H Freq" in Hz: stores it and, for f > 0, sets the base period B = trunc(1000 / f)
    // control periods; outside host sync the running cycle takes the new length keeping its
    // proportion. [any thread, instance lock]
    void setFrequency(double hz) noexcept;

    // "S/H Sync": the cycle length follows the sampled value. Switching it off restarts the
    // cycle at N = c = B. [any thread, instance lock]
    void setPeriodFollowsSample(bool on) noexcept;

    // "S/H Host": division index 0..20; above 0 the clock follows that tempo-clock divider, 0
    // returns to "S/H Freq" at once. [any thread, instance lock]
    void setHostDivision(int division) noexcept;

    // Back to "S/H Freq" (re-applies the stored frequency). [any thread, instance lock]
    void restoreFrequency() noexcept { setFrequency(mFrequency); }

    // One control-period step with input x: the caller passes one noise draw for "Rnd", the
    // selected source's value, or MG1's live output without a source. [audio thread]
    void update(double input, const TempoClock& clock) noexcept;

    // The cycle edge rule on the clock's period and counter: the S&H clock trigger, derived
    // right after update. It fires at the update in which the counter wraps, one control
    // period before the next value is taken. [audio thread]
    bool takeCycleEdge() noexcept;

    // The held value; its address is the live value a source reference points to.
    // [audio thread, or any thread under the instance lock]
    const double& output() const noexcept { return mOutput; }
    int period() const noexcept { return mPeriod; }
    int basePeriod() const noexcept { return mBasePeriod; }
    int counter() const noexcept { return mCounter; }
    bool hostSync() const noexcept { return mHostSync; }
    bool periodFollowsSample() const noexcept { return mPeriodFollowsSample; }
    double frequency() const noexcept { return mFrequency; }
    // Lit state of the panel's S/H LED: the first half of the cycle. [any thread, instance lock]
    bool inFirstHalf() const noexcept;

  private:
    double mOutput = 0.0;
    bool mArmed = false;
    bool mHostSync = false;
    bool mPeriodFollowsSample = false;
    bool mEdgeState = false;
    int mHostDivision = 0;
    int mPeriod = 1;
    int mBasePeriod = 1;
    int mCounter = 0;
    double mFrequency = kInitialHz;
};
