// The ensemble's LFO: a triangle with a second triangle a third of a cycle ahead.
#pragma once

// Phases run over -1..3 (one cycle is 4 units); a triangle reads the phase below 1 and
// 2 - phase above, so it rises -1..1 and falls back. The second triangle leads by 4/3 units,
// 120 degrees. Stepped once per ensemble update.
class EnsembleLfo
{
  public:
    // One cycle in phase units.
    static constexpr double kCycle = 4.0;
    // The second triangle's lead: a third of a cycle.
    static constexpr double kLead = kCycle / 3.0;

    // Phase units per step. [any thread, instance lock]
    void setRate(double rate) noexcept { mRate = rate; }

    // Reads both triangles at the current phases, then advances. [audio thread]
    void step() noexcept
    {
        mTriangle1 = mPhase1 < 1.0 ? mPhase1 : 2.0 - mPhase1;
        mPositive1 = (mTriangle1 + 1.0) * 0.5;
        mTriangle2 = mPhase2 < 1.0 ? mPhase2 : 2.0 - mPhase2;
        mPositive2 = (mTriangle2 + 1.0) * 0.5;
        mPhase1 += mRate;
        if (mPhase1 >= 3.0)
        {
            mPhase1 -= kCycle;
        }
        mPhase2 = mPhase1 + kLead;
        if (mPhase2 >= 3.0)
        {
            mPhase2 -= kCycle;
        }
    }

    // Triangles -1..1 and their unipolar forms 0..1. [audio thread]
    double triangle1() const noexcept { return mTriangle1; }
    double triangle2() const noexcept { return mTriangle2; }
    double positive1() const noexcept { return mPositive1; }
    double positive2() const noexcept { return mPositive2; }
    double phase1() const noexcept { return mPhase1; }
    double phase2() const noexcept { return mPhase2; }
    double rate() const noexcept { return mRate; }

  private:
    double mTriangle1 = 0.0;
    double mTriangle2 = 0.0;
    double mPositive1 = 0.0;
    double mPositive2 = 0.0;
    double mPhase1 = -1.0;
    double mPhase2 = -1.0;
    double mRate = 0.0;
};
