/*
 * A menu hotspot for tunings. BuildMenu lists the built-in tunings, a disabled "(custom)" entry, a
 * separator and a File submenu; RunChoice maps the chosen path back by position, and the file
 * commands prompt for a Scala file and report failures in an error box. BuildMenu and RunChoice
 * share this position layout, so adding an entry means changing both.
 */
#include "editor/IHLMicroTuningMenu.h"

#include "editor/EditorMessages.h"
#include "framework/graphics/IGraphics.h"
#include "synth/Synth.h"

namespace
{
// After the tunings: "(custom)", a separator, then "File".
constexpr int kFilePosition = Synth::kBuiltInTunings + 2;
} // namespace

IHLMicroTuningMenu::IHLMicroTuningMenu(Synth* plug, const IRECT& rect)
    : IControl(plug, rect, kControlId), mSynth(plug)
{
}

IHLMicroTuningMenu::~IHLMicroTuningMenu() = default;

bool IHLMicroTuningMenu::Draw(IGraphics* graphics)
{
    (void)graphics;
    return true;
}

std::vector<platform::MenuItem> IHLMicroTuningMenu::BuildMenu() const
{
    // A negative MatchTuning result means no built-in tuning matches, which checks "(custom)";
    // without a synth the first tuning is checked.
    const int current = mSynth ? mSynth->MatchTuning() : 0;
    std::vector<platform::MenuItem> menu;
    for (int i = 0; i < Synth::kBuiltInTunings; ++i)
    {
        platform::MenuItem tuning;
        tuning.text = Synth::TuningName(i);
        tuning.checked = i == current;
        menu.push_back(std::move(tuning));
    }
    platform::MenuItem custom;
    custom.text = "(custom)";
    custom.enabled = false;
    custom.checked = current < 0;
    menu.push_back(std::move(custom));
    platform::MenuItem line;
    line.separator = true;
    menu.push_back(std::move(line));
    platform::MenuItem file;
    file.text = "File";
    platform::MenuItem load;
    load.text = "Load Tuning";
    platform::MenuItem save;
    save.text = "Save Tuning";
    file.submenu = {load, save};
    menu.push_back(std::move(file));
    return menu;
}

bool IHLMicroTuningMenu::RunChoice(const platform::MenuChoice& choice)
{
    const std::vector<int>& path = choice.path;
    if (!mSynth || path.empty())
    {
        return false;
    }
    // Any other path, such as the disabled "(custom)" entry or the separator, returns false and
    // changes nothing.
    if (path.size() == 1 && path[0] >= 0 && path[0] < Synth::kBuiltInTunings)
    {
        mSynth->ApplyTuning(path[0]);
        return true;
    }
    if (path.size() == 2 && path[0] == kFilePosition)
    {
        if (path[1] == 0)
        {
            LoadTuning();
            return true;
        }
        if (path[1] == 1)
        {
            SaveTuning();
            return true;
        }
    }
    return false;
}

void IHLMicroTuningMenu::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)mod;
    IGraphics* gui = GetGraphics();
    if (!mSynth || !gui)
    {
        return;
    }
    if (RunChoice(gui->PopupMenu(BuildMenu(), x, y)))
    {
        // The tuning knobs show the new per-note values.
        gui->SetAllControlsDirty();
    }
}

void IHLMicroTuningMenu::LoadTuning()
{
    IGraphics* gui = GetGraphics();
    if (!mSynth || !gui)
    {
        return;
    }
    platform::FileDialogRequest request;
    request.save = false;
    request.extension = kTuningExtension;
    request.startFolder = mSynth->PluginFolder();
    const std::string path = gui->PromptForFile(request);
    // An empty path means the dialog was cancelled: nothing is loaded and no message is shown.
    if (path.empty())
    {
        return;
    }
    if (!mSynth->LoadTuningFile(path))
    {
        editor::ShowError(gui, editor::kErrorTitle, editor::kCannotLoadFile);
    }
}

void IHLMicroTuningMenu::SaveTuning()
{
    IGraphics* gui = GetGraphics();
    if (!mSynth || !gui)
    {
        return;
    }
    platform::FileDialogRequest request;
    request.save = true;
    request.extension = kTuningExtension;
    request.startFolder = mSynth->PluginFolder();
    request.defaultName = kDefaultTuningName;
    // The dialog asks before replacing an existing file.
    request.askBeforeOverwrite = true;
    const std::string path = gui->PromptForFile(request);
    if (path.empty())
    {
        return;
    }
    // Any save failure shows the same fixed message, without the path.
    if (!mSynth->SaveTuningFile(path, ""))
    {
        editor::ShowError(gui, editor::kErrorTitle, editor::kCannotSaveFile);
    }
}
