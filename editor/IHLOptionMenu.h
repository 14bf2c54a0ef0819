#pragma once
// The options button: an invisible hotspot whose press opens the menu of program clipboard and
// initialisation, program and bank files, the startup bank, the folder for program files, the
// global MIDI switches, the configuration file, the update check and the maker's web site.
//
// The folder the program and bank dialogs start in is remembered for the whole process and
// shared by every instance in it, so a folder chosen in one editor is where the next dialog of
// any editor starts.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/IControl.h"
#include "platform/UserInterface.h"

class Synth;

// What the options menu needs from outside the editor layer.
struct OptionMenuServices
{
    // "Check Online for Update": runs the check with its own messages, asked through the
    // dialogs given (the editor's, guarded like every other). Unset: nothing happens.
    std::function<void(platform::UserInterface& dialogs)> checkForUpdate;
    // The maker's web-site domain shown in "Visit ...", and the home page it opens.
    std::string webDomain = "vantrel.com";
    std::string homePage = "http://vantrel.com/";
};

class IHLOptionMenu : public IControl
{
  public:
    static constexpr int kControlId = -101;

    // Command numbers: the top level by position, then the two submenus' entries; the zoom
    // submenu, last at the top level, came later and continues after them.
    enum Command
    {
        kCopyProgram = 0,
        kPasteProgram = 1,
        kInitProgram = 2,
        kLoadProgram = 4,
        kSaveProgram = 5,
        kLoadBank = 6,
        kSaveBank = 7,
        kSelectStartupBank = 9,
        kLoadStartupBank = 10,
        kUnselectStartupBank = 11,
        kDefaultPath = 13,
        kGlobalMidiSettings = 14,
        kReloadConfiguration = 15,
        kSaveConfiguration = 16,
        kGoOnline = 18,
        kMidiThru = 19,
        kIgnoreProgramChange = 20,
        kCheckForUpdate = 21,
        kVisitWebSite = 22,
        kZoomMenu = 23,
        kZoom100 = 24,
        kZoom150 = 25,
        kZoom200 = 26
    };
    // The zoom submenu's position in the top level.
    static constexpr int kZoomMenuPosition = 19;

    IHLOptionMenu(Synth* plug, const IRECT& rect, OptionMenuServices services = {});
    ~IHLOptionMenu() override;

    // [UI thread] What the update-check and web-site entries call on from now on.
    void SetServices(OptionMenuServices services) { mServices = std::move(services); }

    // Paints nothing: the panel artwork shows the button.
    bool Draw(IGraphics* graphics) override;
    // Builds the menu anew (so its states are current), opens it at the mouse, runs the choice.
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;

    std::vector<platform::MenuItem> BuildMenu() const;
    // The command a menu choice stands for, or -1.
    static int CommandOfChoice(const platform::MenuChoice& choice);
    // [UI thread] Runs one command with its dialogs; separators and submenu titles do nothing.
    void RunCommand(int command);

    // The process-wide start folder of program and bank dialogs; empty until the first command
    // of the process takes it from the instance's program-file folder.
    static std::string RememberedFolder();
    // Forgets it, as at the start of a process (tests).
    static void ForgetRememberedFolder();
    // A program name as a proposed file name: its first 63 bytes, with each character a file
    // name cannot hold replaced by "_".
    static std::string SafeFileName(const std::string& programName);
    // The folder part of a full path: everything before its last slash or backslash; empty when
    // there is none after the first character.
    static std::string FolderOf(const std::string& path);

  private:
    std::string chooseFile(bool save, const char* extension, const std::string& defaultName,
                           const std::string& startFolder);
    void loadFile(bool bank);
    void saveFile(bool bank);

    Synth* mSynth = nullptr;
    OptionMenuServices mServices;
};
