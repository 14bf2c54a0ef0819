#pragma once
// The panel's controls. Every control has a rectangle, an optional parameter (a negative index
// means none: nothing is sent to the plug-in when it changes), a normalised value 0..1, and
// hidden / greyed / dirty flags. The editor (IGraphics) owns them, draws them in creation order
// and sends the mouse to the last-created visible, ungreyed control under the pointer.
//
// Everything here runs on the user-interface thread.

#include <string>

#include "framework/graphics/IGraphicsStructs.h"

class IPlugBase;
class IGraphics;

class IControl
{
  public:
    // paramIdx < 0: bound to no parameter.
    IControl(IPlugBase* plug, const IRECT& rect, int paramIdx = -1);
    virtual ~IControl() = default;
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    // ---- the operations, in the order a control class may override them ----
    // A press; the default opens the typed value entry on a right press when it is enabled.
    virtual void OnMouseDown(int x, int y, const IMouseMod& mod);
    virtual void OnMouseUp(int x, int y, const IMouseMod& mod);
    virtual void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod);
    // The default returns the control to the first value it ever received from the plug-in.
    virtual void OnMouseDblClick(int x, int y, const IMouseMod& mod);
    // d: wheel notches (positive away from the user).
    virtual void OnMouseWheel(int x, int y, const IMouseMod& mod, int d);
    // True when the key was used.
    virtual bool OnKeyDown(int x, int y, int key);
    // Each mouse movement over the control (with mouse-over notifications switched on).
    virtual void OnMouseOver(int x, int y, const IMouseMod& mod);
    // The mouse left the control.
    virtual void OnMouseOut();
    // Paints the control into the editor's panel (clipped to the area being redrawn).
    virtual bool Draw(IGraphics* graphics);
    // The plug-in's value (normalised); marks the control dirty when it differs.
    virtual void SetValueFromPlug(double value);
    // A value typed or chosen by the user: taken and sent to the plug-in when it differs.
    virtual void SetValueFromUserInput(double value);
    // The text of a finished text entry opened by this control.
    virtual void TextFromTextEntry(const char* txt);
    virtual void Hide(bool hide);
    virtual void GrayOut(bool gray);
    // Whether a point belongs to the control (the default: inside its rectangle).
    virtual bool IsHit(int x, int y) const;
    // [UI thread] Redraws the control at the next frame.
    virtual void SetDirty();
    // [UI thread] Sends the control's value to its parameter (as an edit of the panel) and
    // redraws the control.
    void SendValueToPlug();
    virtual void SetClean();
    virtual bool IsDirty() const { return mDirty; }
    // A second value from the plug-in, for controls that show two parameters.
    virtual void SetAuxParamValueFromPlug(int auxParamIdx, double value);

    // ---- state ----
    int ParamIdx() const { return mParamIdx; }
    double GetValue() const { return mValue; }
    // Sets the value without sending anything (the caller marks it dirty as it needs).
    void SetValue(double value) { mValue = value; }
    // The first value received from the plug-in (negative until then).
    double GetDefaultValue() const { return mDefaultValue; }
    const IRECT& GetRECT() const { return mRECT; }
    // The area where a press reaches the control (the rectangle unless changed).
    const IRECT& GetTargetRECT() const { return mTargetRECT; }
    void SetTargetArea(const IRECT& rect) { mTargetRECT = rect; }
    bool IsHidden() const { return mHide; }
    bool IsGrayed() const { return mGrayed; }
    const IText& GetText() const { return mText; }
    void SetText(const IText& text) { mText = text; }
    // Typed value entry on right press (framework knobs and switches: off).
    void DisablePrompt(bool disable) { mDisablePrompt = disable; }
    bool IsPromptDisabled() const { return mDisablePrompt; }
    // Whether a double-click arrives as a press instead.
    void SetDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
    bool DblAsSingleClick() const { return mDblAsSingleClick; }

    IPlugBase* GetPlug() const { return mPlug; }
    IGraphics* GetGraphics() const { return mGraphics; }
    // [attach] The editor this control belongs to.
    void SetGUI(IGraphics* graphics) { mGraphics = graphics; }

  protected:
    // Limits the value to 0..1.
    void ClampValue();

    IPlugBase* mPlug = nullptr;
    IGraphics* mGraphics = nullptr;
    IRECT mRECT;
    IRECT mTargetRECT;
    int mParamIdx = -1;
    double mValue = 0.0;
    double mDefaultValue = -1.0;
    bool mDirty = true;
    bool mHide = false;
    bool mGrayed = false;
    bool mDisablePrompt = true;
    bool mDblAsSingleClick = false;
    IText mText;
};

// Frame 1..N that shows a normalised value: the nearest of the N evenly spaced positions.
int FrameForValue(double value, int nFrames);

// A bitmap frame chosen by the value; the background uses a plain copy instead of blending.
class IBitmapControl : public IControl
{
  public:
    IBitmapControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                   bool blend = true);
    // Unbound (paramIdx -1), single-frame use: a picture or an indicator.
    IBitmapControl(IPlugBase* plug, int x, int y, const IBitmap& bitmap, bool blend = true)
        : IBitmapControl(plug, x, y, -1, bitmap, blend)
    {
    }
    bool Draw(IGraphics* graphics) override;
    const IBitmap& GetBitmap() const { return mBitmap; }

  protected:
    IBitmap mBitmap;
    bool mBlend = true;
};

// A knob's mouse behaviour: drag along one axis and the wheel move the value.
class IKnobControl : public IControl
{
  public:
    enum class Direction
    {
        Vertical,
        Horizontal
    };

    IKnobControl(IPlugBase* plug, const IRECT& rect, int paramIdx,
                 Direction direction = Direction::Vertical, double gearing = 4.0);
    // Moving up by height x gearing pixels sweeps the whole range; Shift or Control make it ten
    // times finer; a negative gearing reverses the direction.
    void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod) override;
    // 0.01 per notch (0.001 with Shift or Control).
    void OnMouseWheel(int x, int y, const IMouseMod& mod, int d) override;
    double Gearing() const { return mGearing; }

  protected:
    Direction mDirection = Direction::Vertical;
    double mGearing = 4.0;
};

// A knob drawn as one frame of a multi-frame bitmap.
class IKnobMultiControl : public IKnobControl
{
  public:
    IKnobMultiControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap,
                      Direction direction = Direction::Vertical, double gearing = 4.0);
    bool Draw(IGraphics* graphics) override;
    const IBitmap& GetBitmap() const { return mBitmap; }

  protected:
    IBitmap mBitmap;
};

// A press steps through the bitmap's positions and wraps; a double-click is a further press.
class ISwitchControl : public IBitmapControl
{
  public:
    ISwitchControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmap& bitmap);
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;
    void OnMouseDblClick(int x, int y, const IMouseMod& mod) override;
};

// A momentary button: on (1) while pressed, off (0) when released.
class IContactControl : public ISwitchControl
{
  public:
    using ISwitchControl::ISwitchControl;
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;
    void OnMouseUp(int x, int y, const IMouseMod& mod) override;
    void OnMouseDblClick(int x, int y, const IMouseMod& mod) override;
};

// One line of text in a style, drawn from the rectangle's top.
class ITextControl : public IControl
{
  public:
    ITextControl(IPlugBase* plug, const IRECT& rect, const IText& text, const char* str = "");
    // A different text marks the line for redrawing; the same text does nothing.
    void SetTextFromPlug(const char* str);
    const std::string& GetTextString() const { return mStr; }
    bool Draw(IGraphics* graphics) override;

  protected:
    std::string mStr;
};
