// Voltage processor (VP1, VP2): rescales a modulation source linearly into a chosen range.
#pragma once

// Maps an input of -1 to "VPn B", +1 to "VPn A" and 0 to their mean; A below B inverts the
// source, A = B gives a constant. Without a source the output is 0 whatever A and B are.
// VP2's input ("VP2 Src", or VP1's input when "VP2 Sel" is "VP1 Input") is chosen by the
// caller, which passes the matching source reference.
class VoltageProcessor
{
  public:
    // "VPn A": the output for an input of +1, -1..1. [any thread, instance lock]
    void setA(double value) noexcept { mA = value; }
    // "VPn B": the output for an input of -1, -1..1. [any thread, instance lock]
    void setB(double value) noexcept { mB = value; }

    // One sample with the input source reference (nullptr for none); returns and keeps the
    // output. VP1 is computed before VP2. [audio thread]
    double process(const double* source) noexcept
    {
        mOutput = source != nullptr ? (mA - mB) * (*source + 1.0) * 0.5 + mB : 0.0;
        return mOutput;
    }

    // Source 7 / 8; its address is the live value a source reference points to.
    // [audio thread, or any thread under the instance lock]
    const double& output() const noexcept { return mOutput; }
    double a() const noexcept { return mA; }
    double b() const noexcept { return mB; }

  private:
    double mA = 0.0;
    double mB = 0.0;
    double mOutput = 0.0;
};
