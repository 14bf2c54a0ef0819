/*
 * Shows a list-valued parameter as a small button and lets the user pick a new value from a popup
 * menu. The menu is rebuilt from the parameter on each press. Each layout splits the values into
 * top-level items and titled submenus. BuildMenu also fills an offsets table, and OnMouseDown uses
 * it to turn the chosen menu path back into a value. The value is clamped and reported through the
 * user-input path. Hovering over a source or trigger selector calls the info callback.
 */
#include "editor/IHLPopUpMenuControl.h"

#include <algorithm>
#include <cstdio>

#include "editor/PanelStyles.h"
#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"

namespace
{
// One submenu of a layout. Every value from first up to the next group's first goes into it.
struct Group
{
    int first; // the value that starts the submenu
    const char* title;
};

// The submenus of each layout, in order; values below the first group stand at the top level.
std::vector<Group> groupsOf(int layout)
{
    // Once a group has started, every later value goes into a submenu. Plain top-level items can
    // therefore only come before the first group; the controller-number layout has none.
    switch (layout)
    {
    case IHLPopUpMenuControl::kControllerNumbers:
        return {{0, "000 - 029"}, {30, "030 - 059"}, {60, "060 - 089"}, {90, "090 - 119"}};
    case IHLPopUpMenuControl::kModulationSources:
        return {{1, "Intern"}, {9, "Extern"}, {14, "MIDI"}};
    case IHLPopUpMenuControl::kTriggerSources:
        return {{1, "Intern"}, {6, "Extern"}};
    case IHLPopUpMenuControl::kTempoDivisions:
        return {{1, "4/1 - 1/4"}, {11, "1/8. - 1/64"}};
    default:
        return {};
    }
}
} // namespace

// The height is one frame of the off bitmap, and the max keeps a bitmap that reports zero frames
// from dividing by zero. Only source and trigger layouts report hover info.
IHLPopUpMenuControl::IHLPopUpMenuControl(IPlugBase* plug, int x, int y, int paramIdx,
                                         const IColor& textColor, const IBitmap& offBitmap,
                                         const IBitmap& onBitmap, int layout, ShowInfo showInfo)
    : IControl(plug, IRECT(x, y, x + offBitmap.W, y + offBitmap.H / std::max(offBitmap.N, 1)),
               paramIdx),
      mOff(offBitmap), mOn(onBitmap), mLayout(layout),
      mShowsInfo(layout == kModulationSources || layout == kTriggerSources),
      mShowInfo(std::move(showInfo))
{
    // The text is drawn 4 pixels below the top of the button.
    mTextArea = IRECT(mRECT.L, mRECT.T + 4, mRECT.R, mRECT.B);
    SetText(panel_style::Selector(textColor));
}

std::string IHLPopUpMenuControl::DisplayText() const
{
    const IParam* param = mPlug ? mPlug->GetParam(mParamIdx) : nullptr;
    if (!param)
    {
        return {};
    }
    if (mLayout == kControllerNumbers)
    {
        // The controller's number, not its name.
        char text[32];
        // For example, controller 7 shows as "7" rather than the parameter's display text.
        std::snprintf(text, sizeof text, "%d", param->Int());
        return text;
    }
    return param->DisplayText();
}

bool IHLPopUpMenuControl::Draw(IGraphics* graphics)
{
    const std::string text = DisplayText();
    if (text.empty())
    {
        return true;
    }
    // An "off" value draws only the off picture, with no text.
    if (text == "off")
    {
        if (mOff.IsValid())
        {
            graphics->DrawBitmapFrame(mOff, mRECT.L, mRECT.T, 1);
        }
        return true;
    }
    if (mOn.IsValid())
    {
        graphics->DrawBitmapFrame(mOn, mRECT.L, mRECT.T, 1);
    }
    graphics->DrawIText(mText, text, mTextArea);
    return true;
}

std::vector<platform::MenuItem> IHLPopUpMenuControl::BuildMenu(std::vector<int>* offsets) const
{
    std::vector<platform::MenuItem> menu;
    offsets->clear();
    const IParam* param = mPlug ? mPlug->GetParam(mParamIdx) : nullptr;
    if (!param)
    {
        return menu;
    }
    const std::string current = param->DisplayText();
    const std::vector<Group> groups = groupsOf(mLayout);
    size_t nextGroup = 0;
    platform::MenuItem* submenu = nullptr;
    // A title is pushed before the item at its first value. For modulation sources that gives
    // value 0 at position 0, "Intern" at position 1 with offset 1, "Extern" at position 2 with
    // offset 9 and "MIDI" at position 3 with offset 14.
    const int n = param->NDisplayTexts();
    for (int i = 0; i < n; ++i)
    {
        if (nextGroup < groups.size() && groups[nextGroup].first == i)
        {
            platform::MenuItem title;
            title.text = groups[nextGroup].title;
            menu.push_back(std::move(title));
            offsets->push_back(i);
            // Points at the title just pushed. It is reset before each later push onto menu, so it
            // always refers to the newest title.
            submenu = &menu.back();
            ++nextGroup;
        }
        platform::MenuItem item;
        const char* text = param->DisplayTextAt(i);
        item.text = text ? text : "";
        // Checking compares display texts, so every item whose text equals the current one is
        // checked.
        item.checked = item.text == current;
        if (submenu)
        {
            submenu->submenu.push_back(std::move(item));
        }
        else
        {
            menu.push_back(std::move(item));
            offsets->push_back(0);
        }
    }
    return menu;
}

void IHLPopUpMenuControl::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    if (!mGraphics)
    {
        return;
    }
    std::vector<int> offsets;
    const std::vector<platform::MenuItem> menu = BuildMenu(&offsets);
    const platform::MenuChoice choice = mGraphics->PopupMenu(menu, mRECT);
    const IParam* param = mPlug ? mPlug->GetParam(mParamIdx) : nullptr;
    if (choice.chosen() && param)
    {
        // For example, choosing path {2, 1} in the source layout picks "Extern" and its second
        // entry, giving 1 + 9 = 10. A top-level title chosen with no second step leaves the value
        // at -1, and nothing is set.
        const auto top = static_cast<size_t>(choice.path.front());
        int value = -1;
        if (top < menu.size())
        {
            if (menu[top].submenu.empty())
            {
                // A top-level item: its position is its value.
                value = static_cast<int>(top) + offsets[top];
            }
            else if (choice.path.size() > 1)
            {
                value = choice.path[1] + offsets[top];
            }
        }
        if (value >= 0)
        {
            // The value is kept inside the parameter's range before it is normalised, in case a
            // menu has more entries than the range allows.
            const double limited =
                std::clamp(static_cast<double>(value), param->Min(), param->Max());
            SetValueFromUserInput(param->ToNormalized(limited));
        }
    }
    // The menu may have covered any part of the panel.
    mGraphics->SetAllControlsDirty();
}

void IHLPopUpMenuControl::OnMouseDblClick(int x, int y, const IMouseMod& mod)
{
    // A double click opens the menu the same way, so the second click of a quick pair is not lost.
    OnMouseDown(x, y, mod);
}

void IHLPopUpMenuControl::OnMouseOver(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    if (mShowsInfo && mShowInfo)
    {
        mShowInfo(mParamIdx);
    }
}
