/*
 * The options menu: BuildMenu lays out the entries, CommandOfChoice turns the chosen path into a
 * command number, and RunCommand carries it out through the synth, with confirmations and error
 * boxes from EditorMessages. Program and bank dialogs start in one folder shared by every instance
 * in the process. That folder is kept under a mutex, seeded from the first instance that asks for
 * it and updated after each load or save. The update check gets a UserInterface that routes its
 * menus, message boxes, file dialogs and links to this editor and declines text entry.
 */
#include "editor/IHLOptionMenu.h"

#include <mutex>

#include "editor/EditorMessages.h"
#include "framework/Utf8Text.h"
#include "framework/graphics/IGraphics.h"
#include "synth/Synth.h"

namespace
{
// Program names are cut to this many bytes before they become a default file name.
constexpr std::size_t kSafeNameLength = 63;

// The start folder of program and bank dialogs, shared by all instances of the process.
struct RememberedFolderState
{
    // Guards both fields, which every instance in the process reads and writes.
    std::mutex mutex;
    // Separates "not yet taken from an instance" from "taken, but empty", so an empty folder is
    // not seeded again.
    bool known = false;
    std::string folder;
};

RememberedFolderState& remembered()
{
    // A function-local static is built only once for the process, even when two threads reach it
    // at the same time.
    static RememberedFolderState state;
    return state;
}

// The folder, first taken from this instance's setting when the process has none yet.
std::string startFolderFor(const Synth& synth)
{
    RememberedFolderState& state = remembered();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Later calls return the stored folder and ignore the given synth's setting.
    if (!state.known)
    {
        state.known = true;
        state.folder = synth.ProgramFilesFolder();
    }
    return state.folder;
}

void rememberFolder(const std::string& folder)
{
    RememberedFolderState& state = remembered();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.known = true;
    state.folder = folder;
}

// The editor's dialogs as the update check asks for them: each one runs through the editor's
// modal loop like every other menu and dialog, so a host that closes the editor while a box is
// up does not free the window under it, and a box asked for after that finds no window and is
// declined.
class GuardedDialogs final : public platform::UserInterface
{
  public:
    explicit GuardedDialogs(IGraphics& gui) : mGui(gui) {}
    platform::MenuChoice popUpMenu(const std::vector<platform::MenuItem>& items, int x,
                                   int y) override
    {
        return mGui.PopupMenu(items, x, y);
    }
    bool beginTextEntry(const platform::TextEntryRequest&, platform::TextEntrySink*) override
    {
        return false; // the check types nothing
    }
    void cancelTextEntry() override {}
    bool isTextEntryOpen() const override { return false; }
    platform::MessageAnswer messageBox(const platform::MessageBoxRequest& request) override
    {
        return mGui.ShowMessageBox(request.text, request.title, request.buttons, request.icon);
    }
    std::string fileDialog(const platform::FileDialogRequest& request) override
    {
        return mGui.PromptForFile(request);
    }
    bool openWebAddress(const std::string& address) override { return mGui.OpenURL(address); }

  private:
    IGraphics& mGui;
};

// Entries are enabled and unchecked unless told otherwise.
platform::MenuItem item(const char* text, bool enabled = true, bool checked = false)
{
    platform::MenuItem entry;
    entry.text = text;
    entry.enabled = enabled;
    entry.checked = checked;
    return entry;
}

platform::MenuItem separator()
{
    platform::MenuItem entry;
    entry.separator = true;
    return entry;
}
} // namespace

IHLOptionMenu::IHLOptionMenu(Synth* plug, const IRECT& rect, OptionMenuServices services)
    : IControl(plug, rect, kControlId), mSynth(plug), mServices(std::move(services))
{
}

IHLOptionMenu::~IHLOptionMenu() = default;

bool IHLOptionMenu::Draw(IGraphics* graphics)
{
    (void)graphics;
    return true;
}

std::vector<platform::MenuItem> IHLOptionMenu::BuildMenu() const
{
    // Paste is enabled only with a program in the clipboard; loading and unselecting the startup
    // bank only when a path is set.
    const bool clipboardFilled = mSynth && mSynth->HasProgramInClipboard();
    const bool startupBank = mSynth && !mSynth->StartupBankPath().empty();
    std::vector<platform::MenuItem> menu;
    // CommandOfChoice decodes this order: a top-level position below kGlobalMidiSettings + 5 is
    // returned as the command itself, so the command numbers must follow this order.
    menu.push_back(item("Copy Program"));
    menu.push_back(item("Paste Program", clipboardFilled));
    menu.push_back(item("Init Program"));
    menu.push_back(separator());
    menu.push_back(item("Load Program"));
    menu.push_back(item("Save Program"));
    menu.push_back(item("Load Bank"));
    menu.push_back(item("Save Bank"));
    menu.push_back(separator());
    menu.push_back(item("Select Startup Bank"));
    menu.push_back(item("Load Startup Bank", startupBank));
    menu.push_back(item("Unselect Startup Bank", startupBank));
    menu.push_back(separator());
    menu.push_back(item("Default Path for Program Files"));
    platform::MenuItem midi = item("Global MIDI Settings...");
    midi.submenu.push_back(item("MIDI Thru", true, mSynth && mSynth->MidiThru()));
    midi.submenu.push_back(
        item("Ignore Program Change", true, mSynth && mSynth->IgnoreProgramChange()));
    menu.push_back(std::move(midi));
    menu.push_back(item("Reload Configuration"));
    menu.push_back(item("Save Configuration"));
    menu.push_back(separator());
    platform::MenuItem online = item("Go Online...");
    online.submenu.push_back(item("Check Online for Update"));
    online.submenu.push_back(item(("Visit " + mServices.webDomain).c_str()));
    menu.push_back(std::move(online));
    // The size the panel has, or takes at its next opening when the host kept the old one.
    const IGraphics* gui = mSynth ? mSynth->GetEditorGraphics() : nullptr;
    // Without an editor, 100 is taken as the current zoom.
    const int zoom = gui ? gui->NextZoom() : 100;
    platform::MenuItem sizes = item("Zoom");
    for (const int percent : Synth::kEditorZooms)
    {
        sizes.submenu.push_back(
            item((std::to_string(percent) + " %").c_str(), true, percent == zoom));
    }
    menu.push_back(std::move(sizes));
    return menu;
}

int IHLOptionMenu::CommandOfChoice(const platform::MenuChoice& choice)
{
    const std::vector<int>& path = choice.path;
    if (path.size() == 1 && path[0] >= 0 && path[0] < kGlobalMidiSettings + 5)
    {
        return path[0];
    }
    // A submenu choice adds its index to the submenu's first command: MIDI Thru, then Ignore
    // Program Change; Check Online, then the visit entry.
    if (path.size() == 2 && path[1] >= 0 && path[1] < 2)
    {
        if (path[0] == kGlobalMidiSettings)
        {
            return kMidiThru + path[1];
        }
        if (path[0] == kGoOnline)
        {
            return kCheckForUpdate + path[1];
        }
    }
    // Choosing the Zoom title itself gives kZoomMenu, which falls to RunCommand's default case.
    if (path.size() == 1 && path[0] == kZoomMenuPosition)
    {
        return kZoomMenu;
    }
    // The second zoom entry gives kZoom100 + 1.
    if (path.size() == 2 && path[0] == kZoomMenuPosition && path[1] >= 0 &&
        path[1] < static_cast<int>(Synth::kEditorZooms.size()))
    {
        return kZoom100 + path[1];
    }
    // A cancelled menu or an unknown path gives -1.
    return -1;
}

void IHLOptionMenu::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    (void)mod;
    IGraphics* gui = GetGraphics();
    if (!mSynth || !gui)
    {
        return;
    }
    const int command = CommandOfChoice(gui->PopupMenu(BuildMenu(), x, y));
    // With no command, nothing runs and nothing is repainted.
    if (command < 0)
    {
        return;
    }
    RunCommand(command);
    // All controls are repainted, since a command may change any parameter or setting.
    gui->SetAllControlsDirty();
}

std::string IHLOptionMenu::chooseFile(bool save, const char* extension,
                                      const std::string& defaultName,
                                      const std::string& startFolder)
{
    IGraphics* gui = GetGraphics();
    if (!gui)
    {
        // No window gives an empty path, which callers treat as a cancelled dialog.
        return {};
    }
    platform::FileDialogRequest request;
    request.save = save;
    request.extension = extension;
    request.defaultName = defaultName;
    request.startFolder = startFolder;
    request.askBeforeOverwrite = true;
    return gui->PromptForFile(request);
}

void IHLOptionMenu::loadFile(bool bank)
{
    // Reached from RunCommand after its null check of mSynth.
    const std::string path = chooseFile(false, bank ? "fxb" : "fxp", "", startFolderFor(*mSynth));
    if (path.empty())
    {
        return;
    }
    const bool loaded = bank ? mSynth->LoadBankFile(path) : mSynth->LoadProgramFile(path);
    // The folder is remembered even when the load fails; a path with no separator remembers an
    // empty folder.
    rememberFolder(FolderOf(path));
    if (!loaded)
    {
        editor::ShowError(GetGraphics(), editor::kErrorTitle, editor::kCannotLoadFile);
    }
}

void IHLOptionMenu::saveFile(bool bank)
{
    // A bank's default name is fixed; a program's comes from its slot name, and is empty when
    // there is no slot.
    std::string defaultName = "Vantrel";
    if (!bank)
    {
        const ProgramSlot* slot = mSynth->GetPreset(mSynth->GetCurrentPresetIdx());
        defaultName = SafeFileName(slot ? slot->name : std::string());
    }
    const std::string path =
        chooseFile(true, bank ? "fxb" : "fxp", defaultName, startFolderFor(*mSynth));
    if (path.empty())
    {
        return;
    }
    // The file holds the sound as heard, and the slot keeps it.
    mSynth->ModifyCurrentPreset();
    const bool saved = bank ? mSynth->SaveBankFile(path) : mSynth->SaveProgramFile(path);
    rememberFolder(FolderOf(path));
    if (!saved)
    {
        editor::ShowError(GetGraphics(), editor::kErrorTitle, editor::kCannotSaveFile);
    }
}

void IHLOptionMenu::RunCommand(int command)
{
    IGraphics* gui = GetGraphics();
    // A missing window does not stop the command here: the Yes/No questions then answer false and
    // error boxes are skipped.
    if (!mSynth)
    {
        return;
    }
    // The process's first command, whichever it is, fixes where the file dialogs start.
    startFolderFor(*mSynth);
    switch (command)
    {
    case kCopyProgram:
        mSynth->CopyProgram();
        break;
    case kPasteProgram:
        // The clipboard is checked again because RunCommand is public and can be reached without
        // the menu's disabled entry.
        if (mSynth->HasProgramInClipboard() &&
            editor::AskYesNo(gui, "Paste Program",
                             "Do you really want to overwrite the current program?"))
        {
            mSynth->PasteProgram();
        }
        break;
    case kInitProgram:
        if (editor::AskYesNo(gui, "Initialize Program",
                             "Do you really want to initialize the current program?"))
        {
            mSynth->InitProgram();
        }
        break;
    case kLoadProgram:
        loadFile(false);
        break;
    case kSaveProgram:
        saveFile(false);
        break;
    case kLoadBank:
        loadFile(true);
        break;
    case kSaveBank:
        saveFile(true);
        break;
    case kSelectStartupBank:
    {
        const std::string path = chooseFile(false, "fxb", "", startFolderFor(*mSynth));
        if (!path.empty())
        {
            mSynth->SetStartupBank(path);
        }
        break;
    }
    case kLoadStartupBank:
    {
        const std::string path = mSynth->StartupBankPath();
        // The error box appears only when the user answered Yes and the load failed.
        if (!path.empty() &&
            editor::AskYesNo(
                gui, "Load Startup Bank",
                editor::FormatMessage(
                    "The Startup Bank is:\n%s\n\nDo you really want to reload all programs?",
                    path)) &&
            !mSynth->LoadBankFile(path))
        {
            editor::ShowError(gui, editor::kErrorTitle, editor::kCannotLoadFile);
        }
        break;
    }
    case kUnselectStartupBank:
    {
        const std::string path = mSynth->StartupBankPath();
        if (!path.empty() &&
            editor::AskYesNo(
                gui, "Unselect Startup Bank",
                editor::FormatMessage(
                    "The Startup Bank is:\n%s\n\nDo you really want to unselect it?", path)))
        {
            mSynth->UnselectStartupBank();
        }
        break;
    }
    case kDefaultPath:
    {
        std::string start = startFolderFor(*mSynth);
        // An empty remembered folder falls back to the documents folder, for this dialog only.
        if (start.empty())
        {
            start = mSynth->DocumentsFolder();
        }
        // A save dialog lets the user pick a folder; the file name typed is ignored.
        const std::string path = chooseFile(true, " ", "[file name is ignored]", start);
        if (!path.empty())
        {
            // The chosen folder becomes both the remembered start folder and the instance's
            // program files folder, and is written out.
            const std::string folder = FolderOf(path);
            rememberFolder(folder);
            mSynth->SetProgramFilesFolder(folder);
            mSynth->WriteProgramFilesPath();
        }
        break;
    }
    case kReloadConfiguration:
        if (editor::AskYesNo(
                gui, "Reload Configuration",
                editor::FormatMessage(
                    "The INI configuration file is:\n%s\n\nDo you really want to reload it?",
                    mSynth->ConfigurationFilePath())) &&
            mSynth->ReadConfiguration() == Synth::ConfigRead::FileDoesNotExist)
        {
            editor::ShowError(gui, "Problem with INI File", "The INI file does not exist.");
        }
        break;
    case kSaveConfiguration:
        if (editor::AskYesNo(
                gui, "Save Configuration",
                editor::FormatMessage(
                    "The INI configuration file is:\n%s\n\nDo you really want to overwrite it?",
                    mSynth->ConfigurationFilePath())))
        {
            mSynth->WriteConfiguration(Synth::ConfigWrite::All);
        }
        break;
    case kMidiThru:
        // Each MIDI toggle flips its setting and writes only that setting to the configuration.
        mSynth->SetMidiThru(!mSynth->MidiThru());
        mSynth->WriteConfiguration(Synth::ConfigWrite::MidiThru);
        break;
    case kIgnoreProgramChange:
        mSynth->SetIgnoreProgramChange(!mSynth->IgnoreProgramChange());
        mSynth->WriteConfiguration(Synth::ConfigWrite::IgnoreProgramChange);
        break;
    case kZoom100:
    case kZoom150:
    case kZoom200:
        // command - kZoom100 indexes kEditorZooms, matching CommandOfChoice's kZoom100 + index;
        // kZoom150 gives the second zoom.
        mSynth->ChooseEditorZoom(Synth::kEditorZooms[static_cast<size_t>(command - kZoom100)]);
        break;
    case kCheckForUpdate:
        if (mServices.checkForUpdate && gui)
        {
            // The dialogs object lives only for this call, so checkForUpdate must not keep it.
            GuardedDialogs dialogs(*gui);
            mServices.checkForUpdate(dialogs);
        }
        break;
    case kVisitWebSite:
        if (gui)
        {
            gui->OpenURL(mServices.homePage);
        }
        break;
    default: // separators and submenu titles
        break;
    }
}

std::string IHLOptionMenu::RememberedFolder()
{
    // Empty both when no folder is known and when the known folder is empty.
    RememberedFolderState& state = remembered();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.folder;
}

void IHLOptionMenu::ForgetRememberedFolder()
{
    RememberedFolderState& state = remembered();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Clearing known makes the next command seed the folder again from that instance's setting.
    state.known = false;
    state.folder.clear();
}

std::string IHLOptionMenu::SafeFileName(const std::string& programName)
{
    // The cut keeps whole UTF-8 characters, so the name can be shorter than 63 bytes.
    std::string name = Utf8Prefix(programName, kSafeNameLength);
    for (char& c : name)
    {
        // Characters reserved in Windows file names become underscores; for example "Bass: A/B"
        // gives "Bass_ A_B".
        if (std::string("<>:\"/\\|?*").find(c) != std::string::npos)
        {
            c = '_';
        }
    }
    return name;
}

std::string IHLOptionMenu::FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    // A path with no separator, or with one only at the start, gives an empty folder:
    // "sounds/pad.fxp" gives "sounds", and "/pad.fxp" gives "".
    if (slash == std::string::npos || slash == 0)
    {
        return {};
    }
    return path.substr(0, slash);
}
