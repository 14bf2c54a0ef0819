// The options menu on a real instrument: its entries and their states, every command with its
// confirmation answered Yes and No, the file dialogs and the remembered folder, and the
// messages for files that cannot be read or written.

#include "MenuFixture.h"
#include "platform/Profile.h"
#include "support/LoopbackHttpServer.h"
#include "support/PluginFixture.h"

namespace
{
using Answer = platform::MessageAnswer;
using Buttons = platform::MessageButtons;

// Fixture for the options-menu tests. Entries are chosen by their position in the menu, where
// separators count as positions. So Load Program is 4, Save Bank is 7, Default Path is 13, and the
// Global MIDI submenu is 14.
class OptionMenuTest : public menus_test::MenuPanel
{
  protected:
    // Reads a key from the instrument's configuration file. A missing key comes back as "<absent>"
    // rather than an empty string, so a test that expects a value fails visibly when the key was
    // never written.
    std::string ini(const char* section, const char* key)
    {
        return platform::ProfileReadString(synth().ConfigurationFilePath(), section, key,
                                           "<absent>", 300);
    }
    // A bank file of the instrument as it is now.
    std::string saveBank(const std::string& name)
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(synth().SaveBankFile(path));
        return path;
    }
    // Checks only the most recent message box, so every box shown earlier in the test is ignored.
    void expectMessage(const std::string& title, const std::string& text, Buttons buttons)
    {
        ASSERT_FALSE(window->messages().empty());
        const platform::MessageBoxRequest& box = window->messages().back();
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.buttons, buttons);
        // Only the plain Ok boxes used for failures carry the error icon; Yes/No questions are
        // expected to show no icon.
        EXPECT_EQ(box.icon, buttons == Buttons::Ok ? platform::MessageIcon::Error
                                                   : platform::MessageIcon::None);
    }
};

TEST_F(OptionMenuTest, MenuShowsEveryEntryWithItsCurrentState)
{
    // The menu is built anew on each click, so its enabled and checked marks reflect the
    // instrument at that moment.
    window->click(menus_test::kOptionsX, menus_test::kOptionsY);
    ASSERT_EQ(window->menus().size(), 1u);
    EXPECT_EQ(window->menus().back().x, menus_test::kOptionsX); // at the mouse
    EXPECT_EQ(window->menus().back().y, menus_test::kOptionsY);
    const std::vector<platform::MenuItem>& menu = window->menus().back().items;
    const char* texts[] = {"Copy Program",
                           "Paste Program",
                           "Init Program",
                           nullptr,
                           "Load Program",
                           "Save Program",
                           "Load Bank",
                           "Save Bank",
                           nullptr,
                           "Select Startup Bank",
                           "Load Startup Bank",
                           "Unselect Startup Bank",
                           nullptr,
                           "Default Path for Program Files",
                           "Global MIDI Settings...",
                           "Reload Configuration",
                           "Save Configuration",
                           nullptr,
                           "Go Online...",
                           "Zoom"};
    // Twenty positions with separators included, which is what gives the fixed indices used below:
    // 1 Paste, 10 Load Startup Bank, 11 Unselect Startup Bank, 14 MIDI settings, 18 Go Online.
    ASSERT_EQ(menu.size(), std::size(texts));
    for (size_t i = 0; i < menu.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].separator, texts[i] == nullptr);
        if (texts[i])
        {
            EXPECT_EQ(menu[i].text, texts[i]);
        }
    }
    ASSERT_EQ(menu[14].submenu.size(), 2u);
    EXPECT_EQ(menu[14].submenu[0].text, "MIDI Thru");
    EXPECT_EQ(menu[14].submenu[1].text, "Ignore Program Change");
    ASSERT_EQ(menu[18].submenu.size(), 2u);
    EXPECT_EQ(menu[18].submenu[0].text, "Check Online for Update");
    // rfind with start position 0 only matches at the front, so this checks that the entry begins
    // with "Visit " without fixing the rest of its text.
    EXPECT_EQ(menu[18].submenu[1].text.rfind("Visit ", 0), 0u);

    // Empty clipboard, no startup bank, both MIDI switches off.
    EXPECT_FALSE(menu[1].enabled);
    EXPECT_FALSE(menu[10].enabled);
    EXPECT_FALSE(menu[11].enabled);
    EXPECT_FALSE(menu[14].submenu[0].checked);
    EXPECT_FALSE(menu[14].submenu[1].checked);
    // A disabled "Paste Program" cannot be chosen: no question, nothing pasted.
    chooseOption({1});
    EXPECT_TRUE(window->messages().empty());

    // These four calls turn on each condition that the first menu showed as off; the second click
    // must then show the matching entries enabled or checked.
    synth().CopyProgram();
    synth().SetStartupBank(folder + "/start.fxb");
    synth().SetMidiThru(true);
    synth().SetIgnoreProgramChange(true);
    window->click(menus_test::kOptionsX, menus_test::kOptionsY);
    const std::vector<platform::MenuItem>& now = window->menus().back().items;
    EXPECT_TRUE(now[1].enabled);
    EXPECT_TRUE(now[10].enabled);
    EXPECT_TRUE(now[11].enabled);
    EXPECT_TRUE(now[14].submenu[0].checked);
    EXPECT_TRUE(now[14].submenu[1].checked);
}

// All cases run once with No and then once with Yes, and each setUp runs again before its
// question. So the Yes pass starts from the same prepared state as the No pass and does not depend
// on what No left behind.
TEST_F(OptionMenuTest, EveryConfirmationProceedsOnYesAndChangesNothingOnNo)
{
    struct Case
    {
        const char* label;
        int entry;
        std::function<void()> setUp;
        std::string title;
        std::function<std::string()> text;
        // The predicate is true only when the command has actually run. For paste: program 3
        // copied at 0.9, program 7 set to 0.1, so the value is above 0.5 only if the paste
        // happened.
        std::function<bool()> done; // the command's effect is there
    };
    const std::string startBank = folder + "/start.fxb";
    const Case cases[] = {
        {"paste", 1,
         [&]
         {
             synth().SelectProgram(3);
             synth().SetParameter(0, 0.9, ParamSource::Editor);
             synth().CopyProgram();
             synth().SelectProgram(7);
             synth().SetParameter(0, 0.1, ParamSource::Editor);
         },
         "Paste Program", [] { return "Do you really want to overwrite the current program?"; },
         [&] { return synth().GetParam(0)->GetNormalized() > 0.5; }},
        {"init", 2, [&] { synth().SetPresetName(synth().GetCurrentPresetIdx(), "Keep"); },
         "Initialize Program",
         [] { return "Do you really want to initialize the current program?"; },
         [&] { return synth().GetPreset(synth().GetCurrentPresetIdx())->name == "Init"; }},
        {"load startup bank", 10,
         [&]
         {
             // The bank on disk holds "From Bank" at program 12 while memory holds "Edited". Only
             // a real reload of the startup bank can make the name "From Bank" again.
             synth().SetPresetName(12, "From Bank");
             saveBank("start.fxb");
             synth().SetStartupBank(startBank);
             synth().SetPresetName(12, "Edited");
         },
         "Load Startup Bank",
         [&] {
             return "The Startup Bank is:\n" + startBank +
                    "\n\nDo you really want to reload all programs?";
         },
         [&] { return synth().GetPreset(12)->name == "From Bank"; }},
        {"unselect startup bank", 11, [&] { synth().SetStartupBank(startBank); },
         "Unselect Startup Bank",
         [&] {
             return "The Startup Bank is:\n" + startBank + "\n\nDo you really want to unselect it?";
         },
         [&] { return synth().StartupBankPath().empty(); }},
        {"reload configuration", 15,
         [&]
         {
             // Memory and file are made to disagree (off in memory, "true" on disk), so MidiThru()
             // turns true only if the file was read back.
             synth().SetMidiThru(false);
             platform::ProfileWriteString(synth().ConfigurationFilePath(), "MIDI Global",
                                          "MIDI Thru", "true");
         },
         "Reload Configuration",
         [&]
         {
             return "The INI configuration file is:\n" + synth().ConfigurationFilePath() +
                    "\n\nDo you really want to reload it?";
         },
         [&] { return synth().MidiThru(); }},
        {"save configuration", 16, [&] { synth().SetLearnEntry(74, 13); }, "Save Configuration",
         [&]
         {
             return "The INI configuration file is:\n" + synth().ConfigurationFilePath() +
                    "\n\nDo you really want to overwrite it?";
         },
         [&] { return ini("MIDI Control", "CC74") == "13"; }},
    };
    for (const Answer answer : {Answer::No, Answer::Yes})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.label) + (answer == Answer::Yes ? " / Yes" : " / No"));
            c.setUp();
            // The snapshot is taken after setUp, so on No the command must leave exactly the
            // prepared state, not the fixture's initial one.
            const menus_test::InstrumentState before = state();
            // The answer is scripted before the command because the question box is modal and is
            // answered from inside chooseOption.
            window->scriptMessageAnswer(answer);
            chooseOption({c.entry});
            expectMessage(c.title, c.text(), Buttons::YesNo);
            EXPECT_EQ(c.done(), answer == Answer::Yes);
            if (answer == Answer::No)
            {
                EXPECT_TRUE(before == state());
            }
        }
    }
}

TEST_F(OptionMenuTest, DirectCommandsCopyToggleCheckAndVisit)
{
    // Copy fills the clipboard: "Paste Program" becomes available.
    chooseOption({0});
    EXPECT_TRUE(synth().HasProgramInClipboard());

    // Each MIDI switch twice: back where it was, and the file says so each time.
    struct Toggle
    {
        int position;
        const char* key;
        std::function<bool()> value;
    };
    const Toggle toggles[] = {
        {0, "MIDI Thru", [&] { return synth().MidiThru(); }},
        {1, "Ignore Program Change", [&] { return synth().IgnoreProgramChange(); }}};
    for (const Toggle& t : toggles)
    {
        SCOPED_TRACE(t.key);
        const bool start = t.value();
        for (int i = 1; i <= 2; ++i)
        {
            chooseOption({14, t.position});
            // The first choice flips the switch and the second flips it back. Each time, the file
            // must already hold the new value, so a toggle writes the configuration immediately.
            const bool expected = i == 1 ? !start : start;
            EXPECT_EQ(t.value(), expected);
            EXPECT_EQ(ini("MIDI Global", t.key), expected ? "true" : "false");
        }
    }

    chooseOption({18, 0});
    // updateChecks is the fixture's counter of update checks; the online submenu's first entry
    // must start exactly one.
    EXPECT_EQ(updateChecks, 1);
    chooseOption({18, 1});
    ASSERT_EQ(window->webAddresses().size(), 1u);
    EXPECT_TRUE(platform::IsWebAddress(window->webAddresses().back()));
    EXPECT_TRUE(window->messages().empty());
}

TEST_F(OptionMenuTest, FileDialogsAskWithTheirSettingsAndCancellingChangesNothing)
{
    // Setting the folder before any command matters: the remembered folder is fixed by the first
    // command of the process.
    synth().SetProgramFilesFolder(folder);
    synth().SetPresetName(synth().GetCurrentPresetIdx(), "PAD: S&H Pad");
    struct Case
    {
        int entry;
        bool save;
        const char* extension;
        const char* defaultName;
    };
    // The Save Program default name is the current name passed through SafeFileName, so "PAD: S&H
    // Pad" becomes "PAD_ S&H Pad". Entry 13 asks with a blank extension and a placeholder name
    // because only its folder is used.
    const Case cases[] = {
        {4, false, "fxp", ""}, {5, true, "fxp", "PAD_ S&H Pad"},
        {6, false, "fxb", ""}, {7, true, "fxb", "Vantrel"},
        {9, false, "fxb", ""}, {13, true, " ", "[file name is ignored]"},
    };
    const menus_test::InstrumentState before = state();
    const std::string config = readFile(synth().ConfigurationFilePath());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        chooseOption({c.entry}); // no file scripted: the dialog is cancelled
        ASSERT_FALSE(window->fileDialogs().empty());
        const platform::FileDialogRequest& dialog = window->fileDialogs().back();
        EXPECT_EQ(dialog.save, c.save);
        EXPECT_EQ(dialog.extension, c.extension);
        EXPECT_EQ(dialog.defaultName, c.defaultName);
        EXPECT_EQ(dialog.startFolder, folder); // the first command took the instance's folder
    }
    EXPECT_TRUE(window->messages().empty());
    EXPECT_TRUE(before == state());
    EXPECT_EQ(readFile(synth().ConfigurationFilePath()), config);
    EXPECT_EQ(synth().ProgramFilesFolder(), folder);
}

TEST_F(OptionMenuTest, ProgramNamesBecomeSafeFileNames)
{
    // Each of the nine forbidden characters becomes '_' one for one. A 70-character name is cut to
    // 63 characters.
    const std::pair<std::string, std::string> cases[] = {
        {"PAD: S&H Pad", "PAD_ S&H Pad"},
        {"a/b:c?d", "a_b_c_d"},
        {"<>:\"/\\|?*", "_________"},
        {std::string(70, 'z'), std::string(63, 'z')},
    };
    for (const auto& [name, safe] : cases)
    {
        EXPECT_EQ(IHLOptionMenu::SafeFileName(name), safe) << name;
    }
}

TEST_F(OptionMenuTest, SavedFilesLoadBackAndTheFolderIsRemembered)
{
    const std::string programs = folder + "/programs";
    const std::string banks = folder + "/banks";
    std::filesystem::create_directories(programs);
    std::filesystem::create_directories(banks);

    // Save Program stores the live sound first, then writes it.
    synth().SetParameter(0, 0.77, ParamSource::Editor);
    // The exact value is kept so that loading the program back can be compared with exact
    // equality, not with a tolerance.
    const double saved = synth().GetParam(0)->Value();
    window->scriptFileChoice(programs + "/one.fxp");
    chooseOption({5});
    EXPECT_TRUE(std::filesystem::exists(programs + "/one.fxp"));
    // A successful save remembers the chosen file's folder for the next dialog.
    EXPECT_EQ(IHLOptionMenu::RememberedFolder(), programs);

    synth().SetParameter(0, 0.11, ParamSource::Editor);
    window->scriptFileChoice(programs + "/one.fxp");
    chooseOption({4});
    EXPECT_EQ(synth().GetParam(0)->Value(), saved);

    window->scriptFileChoice(banks + "/all.fxb");
    chooseOption({7});
    // The bank save dialog opens where the last program file went, because there is one remembered
    // folder for all these dialogs.
    EXPECT_EQ(window->fileDialogs().back().startFolder, programs);
    EXPECT_TRUE(std::filesystem::exists(banks + "/all.fxb"));
    window->scriptFileChoice(banks + "/all.fxb");
    chooseOption({6});
    EXPECT_EQ(IHLOptionMenu::RememberedFolder(), banks);

    // Selecting a startup bank elsewhere stores it but leaves the remembered folder.
    window->scriptFileChoice(programs + "/../start.fxb");
    chooseOption({9});
    EXPECT_EQ(synth().StartupBankPath(), programs + "/../start.fxb");
    EXPECT_EQ(ini("Startup Bank", "File"), programs + "/../start.fxb");
    // Cancelled because no file is scripted. It still records a dialog request, whose start folder
    // shows that choosing the startup bank did not move the remembered folder away from banks.
    chooseOption({7}); // cancelled
    EXPECT_EQ(window->fileDialogs().back().startFolder, banks);

    // The default path keeps only the folder of whatever name was typed.
    window->scriptFileChoice(programs + "/anything at all");
    chooseOption({13});
    EXPECT_EQ(synth().ProgramFilesFolder(), programs);
    EXPECT_EQ(ini("Global", "Path to Program Files"), programs);
    EXPECT_EQ(IHLOptionMenu::RememberedFolder(), programs);
    EXPECT_TRUE(window->messages().empty());
}

// The remembered folder is the instance's setting at the process's first command, whatever
// that command is, not at its first file dialog.
TEST_F(OptionMenuTest, TheFirstCommandOfTheProcessFixesWhereDialogsStart)
{
    synth().SetProgramFilesFolder(folder);
    // Copy opens no dialog but is the first command, so it already fixes the remembered folder.
    // The change on the next line therefore comes too late to move where dialogs start.
    chooseOption({0}); // Copy Program: no dialog
    synth().SetProgramFilesFolder(folder + "/changed later");
    chooseOption({4});
    ASSERT_FALSE(window->fileDialogs().empty());
    EXPECT_EQ(window->fileDialogs().back().startFolder, folder);
    EXPECT_EQ(IHLOptionMenu::RememberedFolder(), folder);
}

TEST_F(OptionMenuTest, DefaultPathStartsInDocumentsWhileNoFolderIsKnown)
{
    // With an empty program-files folder, the dialog must start in the documents folder instead.
    synth().SetProgramFilesFolder("");
    chooseOption({13});
    ASSERT_FALSE(window->fileDialogs().empty());
    EXPECT_EQ(window->fileDialogs().back().startFolder, synth().DocumentsFolder());
}

TEST_F(OptionMenuTest, UnreadableForeignAndUnwritableFilesGiveTheirMessageAndChangeNothing)
{
    // A program file of another instrument: right format, other identity.
    const std::string own = folder + "/own.fxp";
    ASSERT_TRUE(synth().SaveProgramFile(own));
    std::string bytes = readFile(own);
    // One byte is changed with XOR, so the file keeps its size and every other byte. It is then
    // written both as a program file and, under a bank extension, as a bank file.
    bytes[16] = static_cast<char>(bytes[16] ^ 0x5a);
    const std::string foreign = folder + "/foreign.fxp";
    writeFile(foreign, bytes);
    const std::string foreignBank = folder + "/foreign.fxb";
    writeFile(foreignBank, bytes);
    const std::string text = folder + "/notes.fxb";
    writeFile(text, "these are not programs\n");

    struct Case
    {
        const char* label;
        int entry;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"missing program", 4, folder + "/missing.fxp", "Cannot load file!"},
        {"folder as program", 4, folder, "Cannot load file!"},
        {"foreign program", 4, foreign, "Cannot load file!"},
        {"missing bank", 6, folder + "/missing.fxb", "Cannot load file!"},
        {"program as bank", 6, foreignBank, "Cannot load file!"},
        {"text as bank", 6, text, "Cannot load file!"},
        {"program into missing folder", 5, folder + "/no/such/p.fxp", "Cannot save file!"},
        {"bank into missing folder", 7, folder + "/no/such/b.fxb", "Cannot save file!"},
    };
    synth().SetParameter(0, 0.42, ParamSource::Editor);
    // The live edit is stored into the program first. A saving command that stores the live sound
    // before writing then leaves the snapshot unchanged even though the write fails.
    synth().ModifyCurrentPreset(); // the saving commands store the live sound first
    const menus_test::InstrumentState before = state();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        window->scriptFileChoice(c.path);
        chooseOption({c.entry});
        // Every load or save failure gives the same "Cannot load file!" or "Cannot save file!"
        // box, and the state comparison shows nothing was partly applied.
        expectMessage("Error", c.message, Buttons::Ok);
        EXPECT_TRUE(before == state());
    }

    // The startup bank gone since it was selected.
    synth().SetStartupBank(folder + "/gone.fxb");
    // The confirmation is answered Yes, so the command really tries to read the vanished file; the
    // error box is the last message.
    window->scriptMessageAnswer(Answer::Yes);
    chooseOption({10});
    expectMessage("Error", "Cannot load file!", Buttons::Ok);
    EXPECT_TRUE(before == state());
}

TEST_F(OptionMenuTest, ReloadingAMissingConfigurationSaysSo)
{
    // With the file gone, a reload must report that and keep the in-memory switch on, instead of
    // falling back to defaults.
    std::filesystem::remove(synth().ConfigurationFilePath());
    synth().SetMidiThru(true);
    window->scriptMessageAnswer(Answer::Yes);
    chooseOption({15});
    expectMessage("Problem with INI File", "The INI file does not exist.", Buttons::Ok);
    EXPECT_TRUE(synth().MidiThru());
}
// The update check's boxes run in the editor's modal loop like every other dialog: a host that
// closes the editor while the question is up (from its own message loop inside the box) does
// not free the window under it, and the download page is not opened from a closed editor.
TEST(OptionMenuUpdateCheck, ItsBoxesAreGuardedLikeEveryOtherDialog)
{
    // ScopedConfigHome keeps the configuration file this test writes apart from the user's own.
    vtest::ScopedConfigHome home;
    vtest::LoopbackHttpServer server(
        [](const std::string&)
        {
            return vtest::LoopbackHttpServer::Reply{
                vtest::LoopbackHttpServer::Response(200, "1203"), false};
        });
    // The panel's own update entry, pointed at the test server by the settings file.
    auto plug = std::make_unique<Vantrel>();
    ASSERT_TRUE(platform::ProfileWriteString(plug->ConfigurationFilePath(), "Online", "Server",
                                             "127.0.0.1:" + std::to_string(server.Port())));
    // The server address takes effect only after the configuration is read again, so this must
    // succeed before the command runs.
    ASSERT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::Ok);
    IGraphics* gui = plug->GetGraphics();
    ASSERT_NE(gui, nullptr);
    IHLOptionMenu* options = nullptr;
    // The loop stops at the first control that is an IHLOptionMenu, so the command runs on the
    // panel's own option menu.
    for (int i = 0; i < gui->NControls() && options == nullptr; ++i)
    {
        options = dynamic_cast<IHLOptionMenu*>(gui->GetControl(i));
    }
    ASSERT_NE(options, nullptr);
    auto owned = std::make_unique<platform::HeadlessWindow>();
    platform::HeadlessWindow* window = owned.get();
    // The window's ownership passes to the graphics object. The raw pointer is used only while the
    // window exists, and whenDestroyed reports when it goes.
    ASSERT_TRUE(gui->OpenWindow(nullptr, std::move(owned)));

    bool destroyed = false;
    std::vector<platform::MessageBoxRequest> asked;
    window->whenDestroyed([&] { destroyed = true; });
    window->scriptMessageAnswer(Answer::Yes);
    // This runs inside the first modal box. It records the boxes shown so far, closes the editor,
    // and checks that the window survives until the box returns.
    window->duringNextModal(
        [&]
        {
            asked = window->messages();
            gui->CloseWindow(); // as effEditClose from the host's own message loop
            EXPECT_FALSE(destroyed) << "the window went while its box was up";
        });
    options->RunCommand(IHLOptionMenu::kCheckForUpdate);
    // Exactly one box was asked: the new-version question. With the editor closed, no further box
    // or page follows after the Yes answer.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "New Version of Vantrel Detected");
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(gui->WindowIsOpen());
    // A single request reached the test server, so the check ran once and was not repeated after
    // the editor closed.
    EXPECT_EQ(server.Requests().size(), 1u);
}
} // namespace
