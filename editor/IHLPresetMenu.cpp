/*
 * Draws the current program's number and name in their two fields. A press on the name opens a
 * text entry that renames the current program. A press anywhere else in the control opens the
 * grouped program list, and choosing from it selects that program. The list is built by
 * BuildProgramList, and ProgramOfChoice turns a choice back into a program index. Both names are
 * read from the synth at every draw.
 */
#include "editor/IHLPresetMenu.h"

#include <cstdio>
#include <mutex>

#include "framework/IPlugBase.h"
#include "framework/Utf8Text.h"
#include "framework/graphics/IGraphics.h"
#include "synth/Synth.h"

namespace
{
// An all-zero rectangle marks a field that is not used.
bool isZero(const IRECT& r)
{
    return r.L == 0 && r.T == 0 && r.R == 0 && r.B == 0;
}

// Skips an unused field so that the control's rectangle is not stretched out to the origin.
IRECT unionOf(const IRECT& a, const IRECT& b)
{
    if (isZero(a))
    {
        return b;
    }
    if (isZero(b))
    {
        return a;
    }
    return a.Union(b);
}

std::string currentName(const IPlugBase& plug)
{
    const ProgramSlot* slot = plug.GetPreset(plug.GetCurrentPresetIdx());
    return slot ? slot->name : std::string();
}
} // namespace

IText IHLPresetMenu::DisplayText()
{
    IText text("Arial", 15, IColor(160, 255, 255, 255), IText::Align::Center);
    text.mTextEntryBGColor = IColor(255, 255, 255, 255);
    text.mTextEntryFGColor = IColor(255, 0, 0, 0);
    return text;
}

IHLPresetMenu::IHLPresetMenu(Synth* plug, const IRECT& numberField, const IRECT& nameField,
                             const IText& text)
    : IControl(plug, unionOf(numberField, nameField)), mSynth(plug), mNumberField(numberField),
      mNameField(nameField)
{
    SetText(text);
}

IHLPresetMenu::~IHLPresetMenu() = default;

bool IHLPresetMenu::Draw(IGraphics* graphics)
{
    if (!mSynth)
    {
        return false;
    }
    char number[16];
    // For example, program 3 is drawn as "03".
    std::snprintf(number, sizeof number, "%02d", mSynth->GetCurrentPresetIdx());
    mNumberText = number;
    mNameText = Utf8Prefix(currentName(*mSynth), kShownNameLength);
    // No background: the panel artwork shows through.
    if (!isZero(mNumberField))
    {
        graphics->DrawIText(GetText(), mNumberText, mNumberField);
    }
    if (!isZero(mNameField))
    {
        graphics->DrawIText(GetText(), mNameText, mNameField);
    }
    return true;
}

bool IHLPresetMenu::fieldHit(const IRECT& field, int x, int y)
{
    return !field.Empty() && field.Contains(x, y);
}

void IHLPresetMenu::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)mod;
    IGraphics* gui = GetGraphics();
    if (!mSynth || !gui)
    {
        return;
    }
    if (fieldHit(mNameField, x, y))
    {
        // The entry box is one pixel larger to the right and below than the name field.
        const IRECT box(mNameField.L, mNameField.T, mNameField.R + 1, mNameField.B + 1);
        gui->CreateTextEntry(this, GetText(), box, currentName(*mSynth), kEntryTypedLimit);
    }
    else
    {
        const int program = ProgramOfChoice(gui->PopupMenu(BuildProgramList(*mSynth), mRECT));
        if (program >= 0)
        {
            mSynth->SelectProgram(program);
        }
    }
    gui->SetAllControlsDirty();
}

void IHLPresetMenu::TextFromTextEntry(const char* txt)
{
    if (!mSynth)
    {
        return;
    }
    // The same room rule as a name from the host: a cut never splits a character.
    const std::string name = Utf8FromHost(txt, kEntryNameLength);
    // The synth's mutex is held across the rename, the host notice and the parameter report, so
    // other holders of it see all three as one step.
    std::lock_guard<std::recursive_mutex> lock(mSynth->Mutex());
    mSynth->ModifyCurrentPreset(name.c_str());
    mSynth->InformHostOfProgramChange();
    mSynth->ReportAllParameters();
    SetDirty();
}

std::vector<platform::MenuItem> IHLPresetMenu::BuildProgramList(const IPlugBase& plug)
{
    std::vector<platform::MenuItem> menu;
    const int current = plug.GetCurrentPresetIdx();
    for (int i = 0; i < plug.NPrograms(); ++i)
    {
        // A title opens each block of sixteen, such as "00 - 15" or "16 - 31". Because program 0
        // always starts a block, menu.back() is a group whenever an item is appended.
        if (i % kProgramsPerGroup == 0)
        {
            char title[32];
            std::snprintf(title, sizeof title, "%02d - %02d", i, i + kProgramsPerGroup - 1);
            platform::MenuItem group;
            group.text = title;
            menu.push_back(std::move(group));
        }
        const ProgramSlot* slot = plug.GetPreset(i);
        char number[16];
        std::snprintf(number, sizeof number, "%02u: ", static_cast<unsigned>(i));
        platform::MenuItem item;
        // The number prefix counts toward the 32 bytes, so "05: " leaves 28 bytes for the name.
        item.text = Utf8Prefix(number + (slot ? slot->name : std::string()), kListItemLength);
        item.checked = i == current;
        menu.back().submenu.push_back(std::move(item));
    }
    return menu;
}

int IHLPresetMenu::ProgramOfChoice(const platform::MenuChoice& choice)
{
    if (choice.path.size() != 2 || choice.path[0] < 0 || choice.path[1] < 0)
    {
        return -1;
    }
    // Only a path of exactly two steps counts. For example, {1, 3} gives 1 * 16 + 3 = 19.
    return choice.path[0] * kProgramsPerGroup + choice.path[1];
}

int IHLPresetMenu::PreviousProgram(int current, int count)
{
    // With 128 programs, 0 wraps to 127. A count of 0 gives -1.
    return current <= 0 ? count - 1 : current - 1;
}

int IHLPresetMenu::NextProgram(int current, int count)
{
    // With 128 programs, 127 wraps to 0.
    return current + 1 >= count ? 0 : current + 1;
}
