/*
 * Implements the base control and the framework's control kinds. The base handlers do nothing,
 * apart from the right-press prompt and the double-click return to the default value. A value from
 * the plug-in only marks the control dirty. A value from the user goes through SendValueToPlug,
 * which marks the control dirty, clamps the value to 0..1 and sets the parameter as an editor
 * edit. Bitmap controls turn their value into a frame through FrameForValue.
 */
#include "framework/graphics/IControl.h"

#include <algorithm>
#include <cmath>

#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"

// ---------------------------------------------------------------- IControl

IControl::IControl(IPlugBase* plug, const IRECT& rect, int paramIdx)
    : mPlug(plug), mRECT(rect), mTargetRECT(rect), mParamIdx(paramIdx)
{
}

void IControl::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    // The prompt opens only when it is enabled (it is off by default), the control has a
    // parameter, and the control belongs to an editor.
    if (mod.R && !mDisablePrompt && mParamIdx >= 0 && mGraphics)
    {
        mGraphics->PromptUserInput(this, mRECT);
    }
}

void IControl::OnMouseUp(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
}

void IControl::OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)dX;
    (void)dY;
    (void)mod;
}

void IControl::OnMouseDblClick(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    // mDefaultValue stays negative until the plug-in first sends a value, so before then a
    // double-click does nothing.
    if (mDefaultValue >= 0.0)
    {
        mValue = mDefaultValue;
        SendValueToPlug();
    }
}

void IControl::OnMouseWheel(int x, int y, const IMouseMod& mod, int d)
{
    (void)x;
    (void)y;
    (void)mod;
    (void)d;
}

bool IControl::OnKeyDown(int x, int y, int key)
{
    (void)x;
    (void)y;
    (void)key;
    return false;
}

void IControl::OnMouseOver(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
}

void IControl::OnMouseOut() {}

bool IControl::Draw(IGraphics* graphics)
{
    (void)graphics;
    return true;
}

void IControl::SetValueFromPlug(double value)
{
    // Only the first value from the plug-in becomes the default; later values leave it as it is.
    if (mDefaultValue < 0.0)
    {
        mDefaultValue = value;
    }
    // Exact comparison: receiving the same value again causes no redraw.
    if (mValue != value)
    {
        mValue = value;
        SetDirty();
    }
}

void IControl::SetValueFromUserInput(double value)
{
    if (mValue != value)
    {
        mValue = value;
        SendValueToPlug();
    }
}

void IControl::TextFromTextEntry(const char* txt)
{
    (void)txt;
}

void IControl::Hide(bool hide)
{
    if (mHide != hide)
    {
        mHide = hide;
        // Marked even when hidden: what lies beneath must be drawn again where it was.
        SetDirty();
    }
}

void IControl::GrayOut(bool gray)
{
    if (mGrayed != gray)
    {
        mGrayed = gray;
        SetDirty();
    }
}

bool IControl::IsHit(int x, int y) const
{
    return mTargetRECT.Contains(x, y);
}

void IControl::SetDirty()
{
    mDirty = true;
}

void IControl::SendValueToPlug()
{
    // The control is marked dirty even when it has no parameter, so an unbound control still
    // redraws.
    SetDirty();
    if (mParamIdx >= 0 && mPlug)
    {
        // Clamping before sending means the parameter never receives a value outside 0..1.
        ClampValue();
        mPlug->SetParameter(mParamIdx, mValue, ParamSource::Editor);
    }
}

void IControl::SetClean()
{
    mDirty = false;
}

void IControl::SetAuxParamValueFromPlug(int auxParamIdx, double value)
{
    (void)auxParamIdx;
    (void)value;
}

void IControl::ClampValue()
{
    mValue = std::clamp(mValue, 0.0, 1.0);
}

int FrameForValue(double value, int nFrames)
{
    // value == value is false only for NaN, so NaN, like a bitmap of one frame or none, shows
    // frame 1.
    if (nFrames <= 1 || !(value == value))
    {
        return 1;
    }
    // With 5 frames, 0.6 gives (4 * 0.6 + 0.5) = 2.9, truncated to 2, plus 1 = frame 3; 1.0 gives
    // frame 5; 1.5 gives 7, clamped to 5; -0.5 gives -1.5, truncated to -1, plus 1 = 0, clamped to
    // 1.
    const int frame = static_cast<int>(static_cast<double>(nFrames - 1) * value + 0.5) + 1;
    return std::clamp(frame, 1, nFrames);
}

// ---------------------------------------------------------------- IBitmapControl

IBitmapControl::IBitmapControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                               bool blend)
    : IControl(plug, IRECT(x, y, x + bitmap.W, y + bitmap.FrameHeight()), paramIdx),
      mBitmap(bitmap), mBlend(blend)
{
}

bool IBitmapControl::Draw(IGraphics* graphics)
{
    graphics->DrawBitmapFrame(mBitmap, mRECT.L, mRECT.T, FrameForValue(mValue, mBitmap.N), mBlend);
    return true;
}

// ---------------------------------------------------------------- IKnobControl

IKnobControl::IKnobControl(IPlugBase* plug, const IRECT& rect, int paramIdx, Direction direction,
                           double gearing)
    : IControl(plug, rect, paramIdx), mDirection(direction), mGearing(gearing)
{
}

void IKnobControl::OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    // Shift or Control gear the knob ten times finer.
    const double gearing = (mod.S || mod.C) ? mGearing * 10.0 : mGearing;
    // A zero gearing would divide by zero, so the drag is ignored.
    if (gearing == 0.0)
    {
        return;
    }
    if (mDirection == Direction::Vertical)
    {
        // Dragging up gives a negative dY, and dividing by the negative height makes it positive:
        // 50 pixels up on a 100-pixel-high knob with gearing 4 gives -50 / -100 / 4 = +0.125.
        const int span = mRECT.T - mRECT.B; // minus the height: upwards is positive
        if (span != 0)
        {
            mValue += static_cast<double>(dY) / static_cast<double>(span) / gearing;
        }
    }
    else
    {
        const int span = mRECT.R - mRECT.L;
        if (span != 0)
        {
            mValue += static_cast<double>(dX) / static_cast<double>(span) / gearing;
        }
    }
    ClampValue();
    SendValueToPlug();
}

void IKnobControl::OnMouseWheel(int x, int y, const IMouseMod& mod, int d)
{
    (void)x;
    (void)y;
    const double step = (mod.S || mod.C) ? 0.001 : 0.01;
    // Three notches give +0.03, or +0.003 with Shift or Control.
    mValue += step * static_cast<double>(d);
    ClampValue();
    SendValueToPlug();
}

// ---------------------------------------------------------------- IKnobMultiControl

IKnobMultiControl::IKnobMultiControl(IPlugBase* plug, int x, int y, int paramIdx,
                                     const IBitmap& bitmap, Direction direction, double gearing)
    : IKnobControl(plug, IRECT(x, y, x + bitmap.W, y + bitmap.FrameHeight()), paramIdx, direction,
                   gearing),
      mBitmap(bitmap)
{
}

bool IKnobMultiControl::Draw(IGraphics* graphics)
{
    graphics->DrawBitmapFrame(mBitmap, mRECT.L, mRECT.T, FrameForValue(mValue, mBitmap.N), true);
    return true;
}

// ---------------------------------------------------------------- ISwitchControl

ISwitchControl::ISwitchControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, true)
{
}

void ISwitchControl::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    // One position further, round to the first after the last; the margin absorbs the sum's
    // rounding so the last position is reached, not skipped.
    const double step = mBitmap.N > 1 ? 1.0 / static_cast<double>(mBitmap.N - 1) : 1.0;
    // With 3 positions the step is 0.5, so the value goes 0, 0.5, 1.0, then 1.5 exceeds 1.001 and
    // wraps to 0.
    mValue += step;
    if (mValue > 1.001)
    {
        mValue = 0.0;
    }
    SendValueToPlug();
}

void ISwitchControl::OnMouseDblClick(int x, int y, const IMouseMod& mod)
{
    OnMouseDown(x, y, mod);
}

// ---------------------------------------------------------------- IContactControl

void IContactControl::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    // A press sends 1 and a release sends 0, whatever the value was before.
    mValue = 1.0;
    SendValueToPlug();
}

void IContactControl::OnMouseUp(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    mValue = 0.0;
    SendValueToPlug();
}

void IContactControl::OnMouseDblClick(int x, int y, const IMouseMod& mod)
{
    OnMouseDown(x, y, mod);
}

// ---------------------------------------------------------------- ITextControl

ITextControl::ITextControl(IPlugBase* plug, const IRECT& rect, const IText& text, const char* str)
    : IControl(plug, rect, -1), mStr(str ? str : "")
{
    // mText belongs to the base class, so it is set in the body instead of the initialiser list.
    mText = text;
}

void ITextControl::SetTextFromPlug(const char* str)
{
    // A null string is treated as empty, so it clears the text.
    const char* text = str ? str : "";
    if (mStr != text)
    {
        mStr = text;
        SetDirty();
    }
}

bool ITextControl::Draw(IGraphics* graphics)
{
    // An empty text draws nothing.
    if (!mStr.empty())
    {
        graphics->DrawIText(mText, mStr, mRECT);
    }
    return true;
}
