#pragma once
// A tuning knob: a small knob with its value printed to its left. A press on the printed value
// opens a typed value entry; a press on the knob starts a drag.

#include "framework/graphics/IControl.h"

class IHLKnobMultiControlText : public IKnobControl
{
  public:
    // The value text sits in a 20 x 11 area, 2 pixels left of the knob.
    static constexpr int kTextGap = 22;

    // knobArea: one frame of the bitmap, at the knob's place.
    IHLKnobMultiControlText(IPlugBase* plug, const IRECT& knobArea, int paramIdx,
                            const IBitmap& bitmap);
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;
    bool Draw(IGraphics* graphics) override;

    const IRECT& KnobArea() const { return mKnobArea; }
    const IRECT& ValueTextArea() const { return mTextArea; }
    const IBitmap& GetBitmap() const { return mBitmap; }

  private:
    IBitmap mBitmap;
    IRECT mKnobArea;
    IRECT mTextArea;
};
