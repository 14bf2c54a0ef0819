/*
 * A knob whose control area is widened kTextGap pixels to the left, so presses on the printed
 * value reach it. OnMouseDown opens typed entry there and starts a drag elsewhere, and Draw paints
 * the bitmap frame for the value, then the parameter's display text.
 */
#include "editor/IHLKnobMultiControlText.h"

#include "editor/PanelStyles.h"
#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"

IHLKnobMultiControlText::IHLKnobMultiControlText(IPlugBase* plug, const IRECT& knobArea,
                                                 int paramIdx, const IBitmap& bitmap)
    : IKnobControl(plug, IRECT(knobArea.L - kTextGap, knobArea.T, knobArea.R, knobArea.B), paramIdx,
                   Direction::Vertical, 4.0),
      mBitmap(bitmap), mKnobArea(knobArea),
      mTextArea(knobArea.L - kTextGap, knobArea.T + 6, knobArea.L - 2, knobArea.T + 17)
{
    SetText(panel_style::KnobValue());
    // The one knob of the panel whose value can be typed.
    DisablePrompt(false);
}

void IHLKnobMultiControlText::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    if (mTextArea.Contains(x, y))
    {
        if (mParamIdx >= 0 && !IsPromptDisabled() && mGraphics)
        {
            mGraphics->PromptUserInput(this, mTextArea);
            SetDirty();
        }
        // A press on the text never starts a drag, even when entry cannot open.
        return;
    }
    // Elsewhere a press is the first step of a drag: the value stays and is sent again.
    OnMouseDrag(x, y, 0, 0, mod);
}

bool IHLKnobMultiControlText::Draw(IGraphics* graphics)
{
    if (mBitmap.IsValid())
    {
        // Without a valid bitmap only the text is drawn.
        graphics->DrawBitmapFrame(mBitmap, mKnobArea.L, mKnobArea.T,
                                  FrameForValue(mValue, mBitmap.N));
    }
    const IParam* param = mPlug ? mPlug->GetParam(mParamIdx) : nullptr;
    if (!param)
    {
        return true;
    }
    const std::string text = param->DisplayText();
    if (!text.empty())
    {
        graphics->DrawIText(mText, text, mTextArea);
    }
    return true;
}
