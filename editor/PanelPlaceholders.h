#pragma once
// Stand-ins for the program menu, the options menu and the micro-tuning menu until their own
// classes arrive: each sits at its place in the panel, draws what the real one draws when
// nothing is open, and ignores the mouse.

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/PanelStyles.h"
#include "framework/IPlugBase.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"

// The program number and name fields.
class IHLPresetMenu : public IControl
{
  public:
    // An empty field (all coordinates 0) leaves the rectangle to the other one.
    IHLPresetMenu(IPlugBase* plug, const IRECT& numberField, const IRECT& nameField)
        : IControl(plug, unite(numberField, nameField), -1), mNumberField(numberField),
          mNameField(nameField)
    {
        SetText(panel_style::ProgramDisplay());
    }
    void OnMouseDown(int, int, const IMouseMod&) override {}
    void OnMouseDblClick(int, int, const IMouseMod&) override {}
    bool Draw(IGraphics* graphics) override
    {
        const int current = mPlug->GetCurrentPresetIdx();
        const ProgramSlot* slot = mPlug->GetPreset(current);
        char number[16];
        std::snprintf(number, sizeof number, "%d", current + 1);
        if (!mNumberField.Empty())
        {
            graphics->DrawIText(mText, number, mNumberField);
        }
        if (!mNameField.Empty() && slot)
        {
            graphics->DrawIText(mText, slot->name, mNameField);
        }
        return true;
    }

  private:
    static IRECT unite(const IRECT& a, const IRECT& b)
    {
        if (a.Empty())
        {
            return b;
        }
        if (b.Empty())
        {
            return a;
        }
        return IRECT(std::min(a.L, b.L), std::min(a.T, b.T), std::max(a.R, b.R),
                     std::max(a.B, b.B));
    }
    IRECT mNumberField;
    IRECT mNameField;
};

// The options button: the artwork shows it, the control paints nothing.
class IHLOptionMenu : public IControl
{
  public:
    static constexpr int kId = -101;
    IHLOptionMenu(IPlugBase* plug, const IRECT& rect) : IControl(plug, rect, kId) {}
    void OnMouseDown(int, int, const IMouseMod&) override {}
    void OnMouseDblClick(int, int, const IMouseMod&) override {}
    bool Draw(IGraphics*) override { return true; }
};

// The micro-tuning button: the artwork shows it, the control paints nothing.
class IHLMicroTuningMenu : public IControl
{
  public:
    static constexpr int kId = -104;
    IHLMicroTuningMenu(IPlugBase* plug, const IRECT& rect) : IControl(plug, rect, kId) {}
    void OnMouseDown(int, int, const IMouseMod&) override {}
    void OnMouseDblClick(int, int, const IMouseMod&) override {}
    bool Draw(IGraphics*) override { return true; }
};
