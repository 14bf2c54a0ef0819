// The program display: number and name, the grouped program list, renaming by typing over the
// name, and the previous/next stepping, on a real instrument.

#include <cstring>
#include <functional>
#include <numeric>

#include "MenuFixture.h"

namespace
{
using menus_test::kNameX;
using menus_test::kNameY;
using menus_test::kNumberX;
using menus_test::kNumberY;

class PresetMenuTest : public menus_test::MenuPanel
{
  protected:
    void rename(int program, const std::string& name) { synth().SetPresetName(program, name); }
    void selectFromList(std::vector<int> path)
    {
        window->scriptMenuChoice(std::move(path));
        window->click(kNumberX, kNumberY);
    }
};

TEST_F(PresetMenuTest, ShowsNumberAndNameAndListsProgramsInFourGroups)
{
    rename(5, "Strings");
    rename(9, "Strings"); // the same name elsewhere must not take the check mark
    rename(20, std::string(40, 'x'));
    synth().SelectProgram(5);
    gui->DrawAll();
    EXPECT_EQ(preset->NumberText(), "05");
    EXPECT_EQ(preset->NameText(), "Strings");

    window->click(kNumberX, kNumberY); // dismissed
    ASSERT_EQ(window->menus().size(), 1u);
    const auto& request = window->menus().back();
    EXPECT_EQ(request.x, 54); // below the control, at its lower left corner
    EXPECT_EQ(request.y, 396);
    const std::vector<platform::MenuItem>& groups = request.items;
    ASSERT_EQ(groups.size(), 4u);
    const char* titles[] = {"00 - 15", "16 - 31", "32 - 47", "48 - 63"};
    int checked = 0;
    for (int g = 0; g < 4; ++g)
    {
        EXPECT_EQ(groups[g].text, titles[g]);
        ASSERT_EQ(groups[g].submenu.size(), 16u);
        for (const auto& item : groups[g].submenu)
        {
            checked += item.checked ? 1 : 0;
        }
    }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(groups[0].submenu[5].text, "05: Strings");
    EXPECT_TRUE(groups[0].submenu[5].checked);
    EXPECT_FALSE(groups[0].submenu[9].checked);
    // Number, colon, blank and the first 28 characters of a long name: 32 in all.
    EXPECT_EQ(groups[1].submenu[4].text, "20: " + std::string(28, 'x'));

    synth().SelectProgram(20);
    gui->DrawAll();
    EXPECT_EQ(preset->NumberText(), "20");
    EXPECT_EQ(preset->NameText(), std::string(32, 'x'));
}

TEST_F(PresetMenuTest, ChoosingFromTheListSelectsAndKeepsTheEditsOfTheProgramLeft)
{
    struct Case
    {
        std::vector<int> path;
        int program; // expected current program afterwards
    };
    const Case cases[] = {
        {{2, 0}, 32},  // first entry of "32 - 47"
        {{0, 5}, 5},   //
        {{3, 15}, 63}, // the last program
        {{}, 63},      // dismissed: nothing changes
        {{1}, 63},     // a group title chooses nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.program);
        selectFromList(c.path);
        EXPECT_EQ(synth().GetCurrentPresetIdx(), c.program);
    }

    // An edit on program 63, away to 5 and back again: the edit is still there.
    synth().SetParameter(0, 0.123, ParamSource::Editor);
    const double edited = synth().GetParam(0)->Value();
    selectFromList({0, 5});
    EXPECT_NE(synth().GetParam(0)->Value(), edited);
    automations().clear();
    selectFromList({3, 15});
    EXPECT_EQ(synth().GetParam(0)->Value(), edited);
    // The host hears every parameter once more.
    EXPECT_GE(automations().size(), static_cast<size_t>(synth().NParams()));
}

TEST_F(PresetMenuTest, PressOnTheNameOpensAnEntryOverItPrefilledWithTheName)
{
    rename(synth().GetCurrentPresetIdx(), "Organ 1");
    window->click(kNameX, kNameY);
    EXPECT_TRUE(window->menus().empty());
    ASSERT_EQ(window->textEntries().size(), 1u);
    const platform::TextEntryRequest& entry = window->textEntries().back();
    EXPECT_EQ(entry.text, "Organ 1");
    EXPECT_EQ(entry.rect.left, 107);
    EXPECT_EQ(entry.rect.top, 380);
    EXPECT_EQ(entry.rect.right, 296); // one pixel further out than the field
    EXPECT_EQ(entry.rect.bottom, 395);
    EXPECT_EQ(entry.fontName, "Arial");
    EXPECT_EQ(entry.fontSize, 15);
    EXPECT_EQ(entry.backgroundColor, 0xffffffffu);
    EXPECT_EQ(entry.textColor, 0xff000000u);
    EXPECT_EQ(entry.maxLength, 253);
    // The gap between the two fields, right of the next-program button, belongs to the list.
    window->click(104, kNumberY);
    EXPECT_EQ(window->menus().size(), 1u);
}

TEST_F(PresetMenuTest, RenamingStoresTheSoundAndTakesTheNameWithinItsRoom)
{
    using End = platform::HeadlessWindow::EntryEnd;
    // "\xC3\xA9" is one two-byte character; at bytes 30..31 it would be split by a cut at 31.
    const std::string accented = std::string(30, 'a') + "\xC3\xA9" + "tail";
    struct Case
    {
        const char* label;
        std::string typed;
        End end;
        std::string name; // expected name afterwards
        bool stored;      // the live sound went into the slot
    };
    const Case cases[] = {
        {"plain", "Warm Pad", End::Enter, "Warm Pad", true},
        {"focus elsewhere confirms", "Bright", End::FocusOut, "Bright", true},
        {"escape cancels", "Nothing", End::Escape, "Bright", false},
        {"empty keeps the name", "\b", End::Enter, "Bright", true},
        {"31 bytes at most", std::string(40, 'n'), End::Enter, std::string(31, 'n'), true},
        {"never half a character", accented, End::Enter, std::string(30, 'a'), true},
    };
    const int program = synth().GetCurrentPresetIdx();
    double value = 0.1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        value += 0.1;
        synth().SetParameter(0, value, ParamSource::Editor); // an unsaved edit
        const ByteChunk before = synth().GetPreset(program)->state;
        automations().clear();
        window->scriptTextEntry(c.typed, c.end);
        window->click(kNameX, kNameY);
        window->pumpEvents();
        EXPECT_EQ(synth().GetPreset(program)->name, c.name);
        const ByteChunk& after = synth().GetPreset(program)->state;
        const bool changed = before.Size() != after.Size() ||
                             std::memcmp(before.Data(), after.Data(), before.Size()) != 0;
        EXPECT_EQ(changed, c.stored);
        EXPECT_EQ(automations().size(), c.stored ? static_cast<size_t>(synth().NParams()) : 0u);
        gui->DrawAll();
        EXPECT_EQ(preset->NameText(), c.name);
    }
}

TEST_F(PresetMenuTest, PreviousAndNextWrapAroundTheSixtyFourPrograms)
{
    struct Case
    {
        int current;
        int previous;
        int next;
    };
    const Case cases[] = {{0, 63, 1}, {63, 62, 0}, {5, 4, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(IHLPresetMenu::PreviousProgram(c.current, 64), c.previous);
        EXPECT_EQ(IHLPresetMenu::NextProgram(c.current, 64), c.next);
    }
}

TEST_F(PresetMenuTest, AChoiceStandsForItsGroupOffsetPlusItsPosition)
{
    EXPECT_EQ(IHLPresetMenu::ProgramOfChoice(platform::MenuChoice{}), -1);
    EXPECT_EQ(IHLPresetMenu::ProgramOfChoice(platform::MenuChoice{{3}}), -1);
    EXPECT_EQ(IHLPresetMenu::ProgramOfChoice(platform::MenuChoice{{1, 2}}), 18);
}
} // namespace

namespace
{
// A name wider than its field stays inside the program display: nothing outside the display
// changes when the panel is drawn with it, and once the name is short again the display's own
// redraw leaves the panel exactly as it was before the long name.
TEST_F(PresetMenuTest, ANameWiderThanItsFieldIsCutInsideTheDisplay)
{
    const IRECT display(54, 380, 295, 396); // number and name fields
    auto redrawDisplay = [&]
    {
        preset->SetDirty();
        gui->Redraw();
        return window->screen();
    };
    rename(4, "Pad");
    synth().SelectProgram(4);
    gui->DrawAll();
    const std::vector<uint32_t> before = redrawDisplay();
    const int width = window->width();

    struct Case
    {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"wide letters", std::string(32, 'W')},
        {"a long path", "/home/someone/sounds/banks/pads/a-very-long-one"},
        {"wide Unicode", "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96"
                         "\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
                         "WWWWWWWWWWWWWWWWWWWW"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rename(4, c.name);
        // The whole panel drawn (as when it opens), so nothing but the text limits the text.
        gui->DrawAll();
        const std::vector<uint32_t> shown = window->screen();
        int outside = 0;
        int inside = 0;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const int x = static_cast<int>(i) % width;
            const int y = static_cast<int>(i) / width;
            if (shown[i] != before[i])
            {
                (display.Contains(x, y) ? inside : outside) += 1;
            }
        }
        EXPECT_EQ(outside, 0) << "pixels changed outside the program display";
        EXPECT_GT(inside, 0);
        rename(4, "Pad");
        const std::vector<uint32_t> after = redrawDisplay();
        EXPECT_EQ(std::inner_product(after.begin(), after.end(), before.begin(), 0, std::plus<>(),
                                     std::not_equal_to<>()),
                  0)
            << "pixels left behind by the long name";
    }
}
} // namespace
