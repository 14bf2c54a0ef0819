// Twenty musical-length dividers that follow the host's tempo and song position.
#pragma once

#include "modulation/HostTime.h"

#include <array>

// Turns the host's tempo and song position into one divider per note length of the division
// list. Each divider has an exact period in samples, an integer period, the sample position of
// its next cycle start and a counter that jumps to the integer period at every cycle start and
// counts down to 0, where it waits. The counters are kept as the value they were set to and the
// tick of that setting, and the earliest next cycle start of all dividers is kept too, so a
// sample's tick costs a comparison unless some divider starts a cycle there. MG1, MG2 and the S&H
// in host sync copy a divider's integer period and counter as their own period and phase; "Clk1
// Src" and "Clk2 Src" turn a divider's cycle starts into triggers.
//
// Call order per host block: hostTempoIntake once, before any audio of the block; then tick
// once per sample from the control-rate update; takeClockEdge once per control period.
class TempoClock
{
  public:
    // Entries of the division list, index 0 being "off".
    static constexpr int kDivisionCount = 21;
    // Note length of each division in quarter notes (beats); index 0 is free running.
    static constexpr std::array<double, kDivisionCount> kDivisionBeats = {
        0.0,  16.0,      12.0, 8.0,   6.0,       4.0,  3.0,    2.0,       1.5,   4.0 / 3.0, 1.0,
        0.75, 2.0 / 3.0, 0.5,  0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 0.0625};
    // Value texts of the division list ("MG1 Host", "MG2 Host", "S/H Host", "Clk1 Src",
    // "Clk2 Src").
    static constexpr std::array<const char*, kDivisionCount> kDivisionNames = {
        "off",  "4/1",  "2/1.", "2/1",   "1/1.", "1/1",  "1/2.",  "1/2",   "1/4.", "1/2T", "1/4",
        "1/8.", "1/4T", "1/8",  "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/64"};
    // Sample rate until the first reset.
    static constexpr double kInitialSampleRate = 44100.0;

    // The reset hook: the rate with which beats are converted to samples from the next
    // Update-from-host on. [any thread, instance lock]
    void setSampleRate(double sampleRate) noexcept { mSampleRate = sampleRate; }

    // Host tempo intake, once per host block before any of its audio is rendered. Takes the
    // host's time information as reported (HostTime::accepted() is applied here). The first
    // block always follows the host; a transport start restarts every divider at position 0;
    // while the transport plays the clock follows tempo and position; while it is stopped it
    // keeps running from its last position at the last tempo. [audio thread]
    void hostTempoIntake(const HostTime& reported) noexcept;

    // One sample: moves the position on and restarts the dividers whose cycle starts here.
    // Does nothing while the position is negative (the host gives no position). [audio thread]
    void tick() noexcept
    {
        if (mPosition < 0.0)
        {
            return;
        }
        mPosition += 1.0;
        ++mTicks;
        if (mPosition >= mEarliestBoundary)
        {
            startCycles();
        }
    }

    // The cycle edge rule on a divider with the divider's own edge state: true once per cycle,
    // at the first look in the first half of the cycle. "Clk1 Src" and "Clk2 Src" share that
    // state, so Clk1, asked first, takes each edge when both choose the same division. Index 0
    // ("off") and indices outside the list never fire. [audio thread]
    bool takeClockEdge(int division) noexcept;

    // A divider's integer period and counter in samples (0 for index 0 or outside the list),
    // for generators in host sync. [audio thread, or any thread under the instance lock]
    int period(int division) const noexcept { return valid(division) ? mPeriod[idx(division)] : 0; }
    int counter(int division) const noexcept
    {
        return valid(division) ? counterAt(idx(division)) : 0;
    }
    // A divider's exact period in samples. [any thread, instance lock]
    double exactPeriod(int division) const noexcept
    {
        return valid(division) ? mExactPeriod[idx(division)] : 0.0;
    }
    // A divider's next cycle start as a sample position. [any thread, instance lock]
    double nextBoundary(int division) const noexcept
    {
        return valid(division) ? mNextBoundary[idx(division)] : 0.0;
    }
    // Samples since the song start; negative while the clock stands. [any thread, instance lock]
    double position() const noexcept { return mPosition; }
    double samplesPerBeat() const noexcept { return mSamplesPerBeat; }
    double sampleRate() const noexcept { return mSampleRate; }

  private:
    static bool valid(int division) noexcept { return division > 0 && division < kDivisionCount; }
    static std::size_t idx(int division) noexcept { return static_cast<std::size_t>(division); }

    void updateFromHost(const HostTime& time) noexcept;
    void realign() noexcept;
    void restartDividers() noexcept;
    // Sets a divider's counter as of the current tick.
    void setCounter(std::size_t i, int value) noexcept
    {
        mCounterStart[i] = value;
        mCounterSetAt[i] = mTicks;
    }
    // The counter after the ticks since it was set, each taking one off down to 0.
    int counterAt(std::size_t i) const noexcept
    {
        const long long elapsed = mTicks - mCounterSetAt[i];
        if (elapsed == 0)
        {
            return mCounterStart[i];
        }
        const long long left = mCounterStart[i] - elapsed;
        return left > 0 ? static_cast<int>(left) : 0;
    }
    // Keeps mEarliestBoundary the least of the next cycle starts.
    void findEarliestBoundary() noexcept;
    // The slow part of a tick: restarts the dividers whose cycle starts at the position.
    void startCycles() noexcept;

    std::array<int, kDivisionCount> mPeriod{};
    std::array<int, kDivisionCount> mCounterStart{};
    std::array<long long, kDivisionCount> mCounterSetAt{};
    long long mTicks = 0; // ticks that moved the position
    std::array<double, kDivisionCount> mNextBoundary{};
    double mEarliestBoundary = 0.0;
    std::array<double, kDivisionCount> mExactPeriod{};
    std::array<bool, kDivisionCount> mEdgeState{};
    double mPosition = 0.0;
    double mSampleRate = kInitialSampleRate;
    double mSamplesPerBeat = 0.0;
    double mLastMusicalPosition = -1.0; // none yet
    bool mSeenFirstBlock = false;
    bool mTransportPlaying = false;
};
