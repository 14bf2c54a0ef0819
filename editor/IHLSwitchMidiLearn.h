#pragma once
// The MIDI-learn switch: on arms learning in the Synth layer; a right press while it is off
// changes between learning and unlearning (each mode has its own picture).

#include "framework/graphics/IControl.h"

class Synth;

class IHLSwitchMidiLearn : public ISwitchControl
{
  public:
    static constexpr int kId = -102;
    static constexpr int kLearnBitmap = 118;
    static constexpr int kUnlearnBitmap = 119;

    IHLSwitchMidiLearn(Synth* synth, int x, int y, const IBitmap& learnBitmap);
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;

    // True in learn mode, false in unlearn mode.
    bool LearnMode() const { return mLearnMode; }
    // A learn or unlearn has completed: the switch shows off again. [UI thread]
    void TurnOff();

  private:
    Synth* mSynth = nullptr;
    bool mLearnMode = true;
};
