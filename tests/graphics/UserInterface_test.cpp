// Menus, text entry, message boxes, file dialogs and web addresses through the editor, answered
// by the headless window's script: what is asked, and what the answers do.

#include <gtest/gtest.h>

#include <functional>

#include "GraphicsFixture.h"

using namespace graphics_test;
using platform::MenuItem;

namespace
{
// Builds one menu entry. The separator and submenu fields are left as MenuItem's default
// construction sets them.
MenuItem item(const char* text, bool checked = false, bool enabled = true)
{
    MenuItem m;
    m.text = text;
    m.checked = checked;
    m.enabled = enabled;
    return m;
}

MenuItem separator()
{
    MenuItem m;
    m.separator = true;
    return m;
}

// A five-entry top menu: index 1 is disabled, 2 is a separator, 3 is a titled submenu of two
// entries with the first one checked, and 4 is a plain entry. The paths in the tests below index
// into this layout.
std::vector<MenuItem> optionsLikeMenu()
{
    MenuItem midi = item("Global MIDI Settings...");
    midi.submenu = {item("MIDI Thru", true), item("Ignore Program Change")};
    return {item("Copy Program"), item("Paste Program", false, false), separator(), midi,
            item("Load Bank")};
}

// A choice is a path of indices, top level first. An empty path means nothing was chosen, which is
// what chosen() must report.
TEST(PopupMenu, ChoicesFollowTheScriptAndOnlyRealEntriesCanBeChosen)
{
    struct Case
    {
        std::vector<int> scripted;
        std::vector<int> chosen;
    };
    // Each scripted path is what the simulated user clicks; chosen is what the editor must return
    // after checking that path against the menu.
    const Case cases[] = {
        {{0}, {0}},       // a plain entry
        {{3, 1}, {3, 1}}, // an entry in a submenu
        {{1}, {}},        // disabled: a click there chooses nothing
        {{2}, {}},        // separator
        {{3}, {}},        // a submenu's own title
        {{3, 5}, {}},     // beyond the submenu
        {{}, {}},         // dismissed
    };
    for (const Case& c : cases)
    {
        EditorHarness h;
        h.window().scriptMenuChoice(c.scripted);
        const platform::MenuChoice choice = h.gui().PopupMenu(optionsLikeMenu(), 304, 397);
        EXPECT_EQ(choice.path, c.chosen);
        EXPECT_EQ(choice.chosen(), !c.chosen.empty());
    }
}

TEST(PopupMenu, TheRequestIsRecordedWithChecksDisabledEntriesAndPosition)
{
    EditorHarness h;
    h.gui().PopupMenu(optionsLikeMenu(), 304, 397);
    // The rectangle overload places the menu at the rectangle's left and bottom edges, as the
    // checks on menus()[1] show.
    h.gui().PopupMenu({item("second")}, IRECT(320, 316, 354, 334)); // unscripted: dismissed
    ASSERT_EQ(h.window().menus().size(), 2u);
    const auto& menu = h.window().menus()[0];
    EXPECT_EQ(menu.x, 304);
    EXPECT_EQ(menu.y, 397);
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_FALSE(menu.items[1].enabled);
    EXPECT_TRUE(menu.items[2].separator);
    ASSERT_EQ(menu.items[3].submenu.size(), 2u);
    EXPECT_TRUE(menu.items[3].submenu[0].checked);
    EXPECT_FALSE(menu.items[3].submenu[1].checked);
    EXPECT_EQ(h.window().menus()[1].items[0].text, "second");
    EXPECT_EQ(h.window().menus()[1].x, 320); // below the control's rectangle
    EXPECT_EQ(h.window().menus()[1].y, 334);
}

// A list selector: a press opens the menu of its three values and sets the one chosen.
class ListSelector : public IControl
{
  public:
    // paramIdx is passed on to IControl, so SetValueFromUserInput acts on that parameter.
    ListSelector(IPlugBase* plug, const IRECT& r, int paramIdx) : IControl(plug, r, paramIdx) {}
    void OnMouseDown(int, int, const IMouseMod&) override
    {
        // The menu opens over the control's own rectangle from inside the press handler, and the
        // choice is returned directly to the handler.
        const platform::MenuChoice choice =
            GetGraphics()->PopupMenu({item("A"), item("B"), item("C")}, GetRECT());
        if (choice.chosen())
        {
            // Maps entry index 0, 1 or 2 to the normalized values 0, 0.5 or 1.0. The scripted
            // choice 2 gives 1.0, which the test reads back as Int() 2.
            SetValueFromUserInput(choice.path[0] / 2.0);
        }
    }
};

TEST(PopupMenu, AChoiceFromAPressIsOneEditForTheHost)
{
    EditorHarness h;
    h.gui().AttachControl(new ListSelector(h.plug.get(), IRECT(10, 10, 44, 28), 3));
    h.window().scriptMenuChoice({2});
    h.window().mouseDown(20, 20);
    // The menu took the release; the edit ended with the press.
    ASSERT_EQ(h.plug->calls.size(), 3u);
    // Exactly one edit bracket arrives: Automate sits between Begin and End and carries the
    // normalized 1.0 that choice 2 produced.
    EXPECT_EQ(h.plug->calls[0].kind, HostCall::Begin);
    EXPECT_EQ(h.plug->calls[1].kind, HostCall::Automate);
    EXPECT_DOUBLE_EQ(h.plug->calls[1].value, 1.0);
    EXPECT_EQ(h.plug->calls[2].kind, HostCall::End);
    EXPECT_EQ(h.plug->GetParam(3)->Int(), 2);
    h.window().mouseUp(20, 20); // a late release changes nothing
    EXPECT_EQ(h.plug->calls.size(), 3u);
}

// A control that keeps the text of its entries.
class NameField : public IControl
{
  public:
    NameField(IPlugBase* plug, const IRECT& r) : IControl(plug, r) {}
    // Opens a text entry seeded with "Strings" and limited to 24 characters. The result comes back
    // later through TextFromTextEntry.
    void OnMouseDown(int, int, const IMouseMod&) override
    {
        GetGraphics()->CreateTextEntry(
            this, IText("Arial", 15, IColor(160, 255, 255, 255), IText::Align::Center), GetRECT(),
            "Strings", 24);
    }
    void TextFromTextEntry(const char* txt) override { texts.push_back(txt); }
    std::vector<std::string> texts;
};

TEST(TextEntry, FreeTextGoesToTheControlWhenConfirmed)
{
    EditorHarness h;
    auto* field = new NameField(h.plug.get(), IRECT(107, 80, 295, 94));
    h.gui().AttachControl(field);
    struct Case
    {
        const char* typed;
        platform::HeadlessWindow::EntryEnd end;
        std::vector<std::string> received;
    };
    using End = platform::HeadlessWindow::EntryEnd;
    // Enter and FocusOut both deliver the text, while Escape delivers nothing. The 30 typed digits
    // arrive cut to the 24-character limit the field passed.
    const Case cases[] = {
        {"Warm Pad", End::Enter, {"Warm Pad"}},
        {"Focus Lost", End::FocusOut, {"Focus Lost"}},
        {"Thrown Away", End::Escape, {}},
        {"", End::Enter, {"Strings"}}, // nothing typed: the text it started with
        {"123456789012345678901234567890", End::Enter, {"123456789012345678901234"}},
    };
    for (const Case& c : cases)
    {
        // The same field is reused for every case, so its list is cleared before each scripted
        // entry.
        field->texts.clear();
        h.window().scriptTextEntry(c.typed, c.end);
        h.window().click(150, 85);
        EXPECT_TRUE(field->texts.empty()); // never from inside the press
        // The answer is handed over at the editor's idle, after the press has returned.
        h.gui().EditorIdle();
        EXPECT_EQ(field->texts, c.received) << c.typed;
        // However the entry ended, no entry may still be open before the next case clicks again.
        EXPECT_FALSE(h.window().isTextEntryOpen());
    }
    const platform::TextEntryRequest& asked = h.window().textEntries().front();
    EXPECT_EQ(asked.text, "Strings");
    EXPECT_EQ(asked.fontName, "Arial");
    EXPECT_EQ(asked.fontSize, 15);
    // The entry box is black text on white, not the alpha-160 white of the IText the field passed.
    EXPECT_EQ(asked.backgroundColor, 0xffffffffu);
    EXPECT_EQ(asked.textColor, 0xff000000u);
    EXPECT_EQ(asked.rect.left, 107);
    EXPECT_EQ(asked.rect.bottom, 94);
}

TEST(TextEntry, ClosingTheWindowCancelsAnOpenEntry)
{
    EditorHarness h;
    auto* field = new NameField(h.plug.get(), IRECT(107, 80, 295, 94));
    h.gui().AttachControl(field);
    // With no scripted answer, the entry stays open until the window is closed.
    h.window().click(150, 85);
    ASSERT_TRUE(h.window().isTextEntryOpen());
    h.gui().CloseWindow();
    EXPECT_TRUE(field->texts.empty());
}

TEST(ValuePrompt, TypedNumbersAreFilteredLimitedAndSetAsOneEdit)
{
    // "Tune": -100 to 100 cents, one decimal, starting at 0.
    struct Case
    {
        const char* typed;
        platform::HeadlessWindow::EntryEnd end;
        double value;
    };
    using End = platform::HeadlessWindow::EntryEnd;
    // The 0.051 tolerance allows for the one-decimal parameter. For example, "12.34567" is cut to
    // "12.3456", and both that value and its rounding 12.3 lie within 0.051 of 12.345. The input
    // "a1b2" reaches the box as "12".
    const Case cases[] = {
        {"12.5", End::Enter, 12.5},       {"-7", End::FocusOut, -7.0},
        {"a1b2", End::Enter, 12.0},       // letters never reach the box
        {"250", End::Enter, 100.0},       // limited to the range
        {"--", End::Enter, 0.0},          // not a number: 0
        {"12.34567", End::Enter, 12.345}, // seven characters at most
        {"50", End::Escape, 0.0},         // cancelled: unchanged
    };
    for (const Case& c : cases)
    {
        EditorHarness h;
        auto* knob =
            new IKnobMultiControl(h.plug.get(), 100, 50, 1, IGraphics::LoadIBitmap(kKnob, 65));
        // Enables the value prompt for this knob before PromptUserInput is asked to open it.
        knob->DisablePrompt(false);
        h.gui().AttachControl(knob);
        h.window().scriptTextEntry(c.typed, c.end);
        // Opens the prompt for the knob's parameter 1 over a small rectangle. The scripted answer
        // is applied at the following EditorIdle.
        h.gui().PromptUserInput(knob, IRECT(78, 56, 98, 67));
        h.gui().EditorIdle();
        EXPECT_NEAR(h.plug->GetParam(1)->Value(), c.value, 0.051) << c.typed;
        const auto& asked = h.window().textEntries().at(0);
        // The prompt starts from the parameter's current value, 0, written with one decimal.
        EXPECT_EQ(asked.text, "0.0");
        EXPECT_EQ(asked.maxLength, 7);
        EXPECT_EQ(asked.allowedCharacters, "0123456789+-.");
        // The requested rectangle is the given one grown by one pixel on the right and bottom: 98
        // becomes 99 and 67 becomes 68.
        EXPECT_EQ(asked.rect.right, 99); // one pixel further out
        EXPECT_EQ(asked.rect.bottom, 68);
        // Every case ending at a value other than 0 must have changed the parameter, so it
        // produces one Begin, Automate, End bracket. "--" and the cancelled "50" leave the
        // parameter at 0 and must not reach the host at all.
        if (c.value != 0.0)
        {
            ASSERT_EQ(h.plug->calls.size(), 3u) << c.typed;
            EXPECT_EQ(h.plug->calls[0].kind, HostCall::Begin);
            EXPECT_EQ(h.plug->calls[2].kind, HostCall::End);
        }
        else
        {
            EXPECT_TRUE(h.plug->calls.empty()) << c.typed; // unchanged or cancelled
        }
    }
}

TEST(MessageBox, AskedAsRecordedAndAnsweredByTheScript)
{
    EditorHarness h;
    // Only the first box is scripted; the two after it show the unscripted defaults.
    h.window().scriptMessageAnswer(platform::MessageAnswer::Yes);
    EXPECT_EQ(h.gui().ShowMessageBox("Paste the program?", "Confirm",
                                     platform::MessageButtons::YesNo,
                                     platform::MessageIcon::Question),
              platform::MessageAnswer::Yes);
    // Unscripted: an OK box is acknowledged, a question declined.
    EXPECT_EQ(h.gui().ShowMessageBox("Cannot load file!", "Error", platform::MessageButtons::Ok,
                                     platform::MessageIcon::Error),
              platform::MessageAnswer::Ok);
    EXPECT_EQ(h.gui().ShowMessageBox("Sure?", "Confirm", platform::MessageButtons::YesNo,
                                     platform::MessageIcon::Question),
              platform::MessageAnswer::No);
    // All three boxes are recorded, scripted or not, so index 1 is the error box.
    ASSERT_EQ(h.window().messages().size(), 3u);
    const auto& error = h.window().messages()[1];
    EXPECT_EQ(error.text, "Cannot load file!");
    EXPECT_EQ(error.title, "Error");
    EXPECT_EQ(error.icon, platform::MessageIcon::Error);
    EXPECT_EQ(error.buttons, platform::MessageButtons::Ok);
}

TEST(FileDialog, AskedAsRecordedAndAnsweredByTheScript)
{
    EditorHarness h;
    platform::FileDialogRequest request;
    request.save = true;
    request.extension = "fxb";
    request.startFolder = "/home/user/banks";
    request.defaultName = "Bank.fxb";
    h.window().scriptFileChoice("/home/user/banks/Mine.fxb");
    EXPECT_EQ(h.gui().PromptForFile(request), "/home/user/banks/Mine.fxb");
    // No script is left for the second call, so the file dialog returns the empty string.
    EXPECT_EQ(h.gui().PromptForFile(request), ""); // cancelled
    ASSERT_EQ(h.window().fileDialogs().size(), 2u);
    EXPECT_TRUE(h.window().fileDialogs()[0].save);
    EXPECT_EQ(h.window().fileDialogs()[0].extension, "fxb");
    EXPECT_EQ(h.window().fileDialogs()[0].defaultName, "Bank.fxb");
}

TEST(WebAddress, OnlyWebPagesAreOpened)
{
    struct Case
    {
        const char* address;
        bool opened;
    };
    // Only the two well-formed http and https addresses with a host are opened. Other schemes, an
    // empty host, a host starting with a hyphen, a space, a newline and a bare path are refused.
    const Case cases[] = {
        {"https://www.example.com/", true},
        {"http://example.com/music", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"http://-flag", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nrm", false},
        {"/usr/bin/xterm", false},
    };
    EditorHarness h;
    for (const Case& c : cases)
    {
        EXPECT_EQ(h.gui().OpenURL(c.address), c.opened) << c.address;
    }
    // Refused addresses never reach the window, so only the two opened ones are recorded.
    EXPECT_EQ(h.window().webAddresses().size(), 2u);
}

TEST(ModalLoops, AnEditorClosedByTheHostInsideAMenuOrDialogIsLetGoWhenItReturns)
{
    using Ask = std::function<void(IGraphics&)>;
    // Each case opens one modal request, and the window answers it with its defaults after the
    // injected close: the menu is dismissed, the yes/no box answers No and the file dialog returns
    // "".
    const std::pair<const char*, Ask> cases[] = {
        {"menu", [](IGraphics& gui) { gui.PopupMenu(optionsLikeMenu(), 10, 10); }},
        {"message box",
         [](IGraphics& gui)
         {
             EXPECT_EQ(gui.ShowMessageBox("Do you really want to overwrite it?", "Save Bank",
                                          platform::MessageButtons::YesNo,
                                          platform::MessageIcon::None),
                       platform::MessageAnswer::No);
         }},
        {"file dialog",
         [](IGraphics& gui) { EXPECT_EQ(gui.PromptForFile(platform::FileDialogRequest{}), ""); }},
    };
    for (const auto& [what, ask] : cases)
    {
        SCOPED_TRACE(what);
        EditorHarness h;
        bool destroyed = false;
        // Flags when the headless window object is destroyed, so the test can tell when the editor
        // released it.
        h.window().whenDestroyed([&] { destroyed = true; });
        // Runs once inside the next modal loop, standing in for the host closing the editor while
        // that loop runs.
        h.window().duringNextModal(
            [&]
            {
                h.gui().CloseWindow(); // as effEditClose from the host's own message loop
                // The close must only mark the editor closed here. The window itself has to
                // outlive the loop that is still running on it.
                EXPECT_FALSE(destroyed) << "the window went while its loop still ran";
                EXPECT_FALSE(h.gui().WindowIsOpen());
            });
        ask(h.gui());
        // The deferred release must have happened by the time the request returns.
        EXPECT_TRUE(destroyed);
        // Later requests find no window and are declined.
        EXPECT_FALSE(h.gui().PopupMenu(optionsLikeMenu(), 10, 10).chosen());
    }
}
} // namespace
