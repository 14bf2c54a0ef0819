#pragma once
// A momentary button whose release acts by its identifier: previous program, next program, or
// the kick that fires External Trigger 1 by hand.

#include <functional>

#include "framework/graphics/IControl.h"

class Synth;

class IHLUtilityKick : public IContactControl
{
  public:
    static constexpr int kPrevious = -99;
    static constexpr int kNext = -100;
    static constexpr int kKick = -103;

    // kick: what the kick button fires (unused by the other identifiers).
    IHLUtilityKick(Synth* synth, int x, int y, int id, const IBitmap& bitmap,
                   std::function<void()> kick = {});
    void OnMouseUp(int x, int y, const IMouseMod& mod) override;

  private:
    Synth* mSynth = nullptr;
    std::function<void()> mKick;
};
