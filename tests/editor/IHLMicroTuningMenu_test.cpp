// The tuning menu on a real instrument: the built-in tunings with the one in force checked,
// "(custom)" for anything else, and Scala files loaded and saved through their dialogs.

#include "MenuFixture.h"

namespace
{
using menus_test::kTuningX;
using menus_test::kTuningY;

constexpr int kTuneASharp = 82; // degree 1, the first parameter a scale file sets

// Adds two helpers for reaching the menu. Each helper clicks the tuning button once, so the menu
// is opened and then closed again.
class MicroTuningMenuTest : public menus_test::MenuPanel
{
  protected:
    // Opens the menu (dismissed) and returns the position of the one checked entry, or -1.
    int checkedEntry()
    {
        // The click records a new menu, and back() reads it. No choice is scripted here, so the
        // menu closes without a selection.
        window->click(kTuningX, kTuningY);
        const std::vector<platform::MenuItem>& menu = window->menus().back().items;
        int checked = -1;
        for (size_t i = 0; i < menu.size(); ++i)
        {
            if (menu[i].checked)
            {
                // A second check mark fails the test, but the loop goes on and returns the
                // position of the last one.
                EXPECT_EQ(checked, -1) << "a second check mark at " << i;
                checked = static_cast<int>(i);
            }
        }
        return checked;
    }
    void choose(std::vector<int> path)
    {
        // The choice has to be scripted before the click that opens the menu. A path is a list of
        // indices into the menu and its submenus, so {16, 1} is "File" then "Save Tuning".
        window->scriptMenuChoice(std::move(path));
        window->click(kTuningX, kTuningY);
    }
};

TEST_F(MicroTuningMenuTest, ListsTheTuningsAndChecksTheOneInForce)
{
    window->click(kTuningX, kTuningY);
    ASSERT_EQ(window->menus().size(), 1u);
    EXPECT_EQ(window->menus().back().x, kTuningX);
    const std::vector<platform::MenuItem>& menu = window->menus().back().items;
    const char* names[] = {"Equal",
                           "Just",
                           "Kirnberger",
                           "Pythagorean",
                           "Valotti + Young",
                           "Werckmeister III",
                           "Meantone, 1/4 comma",
                           "Meantone, 1/5 comma",
                           "Bagpipe",
                           "Chinese Lu",
                           "Wendy Carlos Super Just",
                           "Wendy Carlos Harmonic",
                           "Pentatonic",
                           "Heptatonic"};
    // The 17 entries are the 14 tunings, "(custom)", a separator and "File".
    ASSERT_EQ(menu.size(), 17u);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(menu[static_cast<size_t>(i)].text, names[i]);
    }
    EXPECT_EQ(menu[14].text, "(custom)");
    EXPECT_FALSE(menu[14].enabled);
    EXPECT_TRUE(menu[15].separator);
    EXPECT_EQ(menu[16].text, "File");
    ASSERT_EQ(menu[16].submenu.size(), 2u);
    EXPECT_EQ(menu[16].submenu[0].text, "Load Tuning");
    EXPECT_EQ(menu[16].submenu[1].text, "Save Tuning");

    EXPECT_EQ(checkedEntry(), 0); // the defaults are equal temperament
    choose({5});
    EXPECT_EQ(synth().MatchTuning(), 5);
    EXPECT_EQ(checkedEntry(), 5);
    // One cent off a built-in tuning is a custom one.
    const IParam* param = synth().GetParam(kTuneASharp);
    synth().SetParameter(kTuneASharp, param->ToNormalized(param->Value() + 1.0),
                         ParamSource::Editor);
    EXPECT_EQ(checkedEntry(), 14);
    // "(custom)" cannot be chosen.
    choose({14});
    // Because "(custom)" is disabled, choosing it keeps the detuned scale, which matches no
    // built-in tuning.
    EXPECT_EQ(synth().MatchTuning(), -1);
}

TEST_F(MicroTuningMenuTest, DismissingChangesAndRedrawsNothing)
{
    choose({3});
    // This first Redraw clears what the earlier choice queued, so the later count reflects only
    // the dismissed menu.
    gui->Redraw();
    const menus_test::InstrumentState before = state();
    window->click(kTuningX, kTuningY);
    EXPECT_TRUE(before == state());
    EXPECT_EQ(gui->Redraw(), 0);
    // Equal differs from tuning 3, so choosing it must queue a redraw.
    choose({0});
    EXPECT_GT(gui->Redraw(), 0);
}

TEST_F(MicroTuningMenuTest, ScalaFilesThroughTheirDialogs)
{
    const std::string saved = folder + "/mine.scl";
    choose({1}); // "Just"
    // The scripted path is the answer the save dialog will give.
    window->scriptFileChoice(saved);
    choose({16, 1});
    ASSERT_FALSE(window->fileDialogs().empty());
    {
        const platform::FileDialogRequest& dialog = window->fileDialogs().back();
        EXPECT_TRUE(dialog.save);
        EXPECT_EQ(dialog.extension, "scl");
        EXPECT_EQ(dialog.defaultName, "Vantrel_tuning");
        EXPECT_EQ(dialog.startFolder, synth().PluginFolder());
    }
    const std::string text = readFile(saved);
    // rfind from position 0 checks that the text starts with this header. The header names the
    // file and ends its lines with CRLF.
    EXPECT_EQ(text.rfind("! mine.scl\r\n!\r\n", 0), 0u);
    // The file records 12 degrees, and the first one is written with five decimals.
    EXPECT_NE(text.find(" 12\r\n!\r\n 111.73130\r\n"), std::string::npos);

    // Equal is chosen first, so loading the saved file has to bring "Just" (1) back.
    choose({0});
    window->scriptFileChoice(saved);
    choose({16, 0});
    {
        const platform::FileDialogRequest& dialog = window->fileDialogs().back();
        EXPECT_FALSE(dialog.save);
        EXPECT_EQ(dialog.extension, "scl");
        EXPECT_EQ(dialog.defaultName, "");
        EXPECT_EQ(dialog.startFolder, synth().PluginFolder());
    }
    EXPECT_EQ(synth().MatchTuning(), 1);

    // A seven-note scale is a custom tuning.
    const std::string seven = folder + "/seven.scl";
    // This file uses LF line endings and mixes cents, ratio and other lines. Loading it raises no
    // message and yields a scale that matches no built-in tuning.
    writeFile(seven, "! seven\nseven notes\n 7\n!\n100.0\n9/8\n300.\n5/4\n4/3\n0\nabc\n");
    window->scriptFileChoice(seven);
    choose({16, 0});
    EXPECT_EQ(synth().MatchTuning(), -1);
    EXPECT_EQ(checkedEntry(), 14);
    EXPECT_TRUE(window->messages().empty());
}

TEST_F(MicroTuningMenuTest, CancelledAndFailingFileCommands)
{
    choose({4});
    synth().ModifyCurrentPreset(); // saving a tuning stores the live sound first
    // The snapshot is taken after the preset is stored, so storing it again during a save does not
    // count as a change.
    const menus_test::InstrumentState before = state();
    struct Case
    {
        const char* label;
        int position;     // in "File"
        std::string path; // empty: the dialog is cancelled
        const char* message;
    };
    const Case cases[] = {
        {"load cancelled", 0, "", nullptr},
        {"save cancelled", 1, "", nullptr},
        {"load missing", 0, folder + "/missing.scl", "Cannot load file!"},
        {"load a folder", 0, folder, "Cannot load file!"},
        {"save into missing folder", 1, folder + "/no/such/t.scl", "Cannot save file!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const size_t messages = window->messages().size();
        // With no scripted path the dialog returns nothing, which counts as a cancel.
        if (!c.path.empty())
        {
            window->scriptFileChoice(c.path);
        }
        choose({16, c.position});
        if (c.message)
        {
            // A failure adds exactly one error box with only an OK button.
            ASSERT_EQ(window->messages().size(), messages + 1);
            EXPECT_EQ(window->messages().back().title, "Error");
            EXPECT_EQ(window->messages().back().text, c.message);
            EXPECT_EQ(window->messages().back().buttons, platform::MessageButtons::Ok);
        }
        else
        {
            EXPECT_EQ(window->messages().size(), messages);
        }
        // Neither a cancel nor a failed load or save changes the instrument.
        EXPECT_TRUE(before == state());
    }
    // After all the cases, tuning 4 is still in force.
    EXPECT_EQ(synth().MatchTuning(), 4);
}
} // namespace
