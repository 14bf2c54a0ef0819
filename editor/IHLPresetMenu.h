#pragma once
// The program display at the bottom left of the panel: the current program's number and name.
// A press on the number opens the list of all programs, grouped by sixteen; a press on the name
// lets the user type a new one over it. The control keeps no program state: it reads the
// current program at every draw.

#include <cstddef>
#include <string>
#include <vector>

#include "framework/graphics/IControl.h"
#include "platform/UserInterface.h"

class Synth;
class IPlugBase;

class IHLPresetMenu : public IControl
{
  public:
    static constexpr int kProgramsPerGroup = 16;
    // Bytes of a name drawn, and of a whole list entry.
    static constexpr std::size_t kShownNameLength = 32;
    static constexpr std::size_t kListItemLength = 32;
    // Characters the name entry accepts while typing, and bytes of a name taken from it.
    static constexpr int kEntryTypedLimit = 253;
    static constexpr std::size_t kEntryNameLength = 31;

    // The style of the program display, also used by its text entry (white, black text).
    static IText DisplayText();

    // An empty field (all four coordinates 0) matches no press; the control covers the other.
    IHLPresetMenu(Synth* plug, const IRECT& numberField, const IRECT& nameField,
                  const IText& text = DisplayText());
    ~IHLPresetMenu() override;

    bool Draw(IGraphics* graphics) override;
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;
    void TextFromTextEntry(const char* txt) override;

    // The texts of the last draw.
    const std::string& NumberText() const { return mNumberText; }
    const std::string& NameText() const { return mNameText; }

    // The grouped program list with the current program checked.
    static std::vector<platform::MenuItem> BuildProgramList(const IPlugBase& plug);
    // The program a choice in that list stands for, or -1.
    static int ProgramOfChoice(const platform::MenuChoice& choice);
    // What the previous- and next-program buttons select, wrapping at the ends.
    static int PreviousProgram(int current, int count);
    static int NextProgram(int current, int count);

  private:
    static bool fieldHit(const IRECT& field, int x, int y);

    Synth* mSynth = nullptr;
    IRECT mNumberField;
    IRECT mNameField;
    std::string mNumberText;
    std::string mNameText;
};
