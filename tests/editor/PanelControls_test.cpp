// The product's own controls on the real panel, driven with the mouse and the keyboard through
// the headless window: one table per family.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelFixture.h"
#include "editor/IHLInfoBubble.h"
#include "editor/IHLKnobMultiControlText.h"
#include "editor/IHLPopUpMenuControl.h"
#include "editor/IHLSwitchMidiLearn.h"
#include "editor/IHLUtilityKick.h"

namespace
{
using Entry = platform::HeadlessWindow::EntryEnd;
constexpr int kTuneD = kTuneC + 2;
constexpr int kTuneE = kTuneC + 4;

class PanelControls : public panel_test::PanelFixture
{
  protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        Open();
    }
    platform::InputModifiers Right()
    {
        platform::InputModifiers mods;
        mods.right = true;
        return mods;
    }
    // The centre of a control's rectangle.
    void ClickOn(const IControl* control, platform::InputModifiers mods)
    {
        const IRECT& r = control->GetRECT();
        window->click((r.L + r.R) / 2, (r.T + r.B) / 2, mods);
    }
    void ClickOn(const IControl* control)
    {
        ClickOn(control, platform::HeadlessWindow::leftButton());
    }
    void HoverOver(const IControl* control)
    {
        const IRECT& r = control->GetRECT();
        window->mouseMove((r.L + r.R) / 2, (r.T + r.B) / 2);
    }
    const IHLInfoBubble* Bubble() const
    {
        return dynamic_cast<const IHLInfoBubble*>(Control(gui->NControls() - 1));
    }
    std::string BubbleLine(int i) const { return Bubble()->Line(i)->GetTextString(); }
};

// ---------------------------------------------------------------- tuning knobs

TEST_F(PanelControls, TypedTuningValues)
{
    struct Case
    {
        const char* typed;
        Entry end;
        double expected; // cents
    };
    const Case cases[] = {
        {"12", Entry::Enter, 12.0},      {"-37", Entry::FocusOut, -37.0},
        {"+5", Entry::Enter, 5.0},       {"250", Entry::Enter, 100.0}, // limited to the range
        {"-1000", Entry::Enter, -100.0}, {"--", Entry::Enter, 0.0},    // not a number: 0
        {"abc", Entry::Enter, 50.0}, // letters are refused: the value stays
        {"44", Entry::Escape, 50.0}, // cancelled: the previous value stays
    };
    auto* knob = dynamic_cast<IHLKnobMultiControlText*>(ControlOf(kTuneD));
    ASSERT_NE(knob, nullptr);
    const IRECT text = knob->ValueTextArea();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        SetFromHost(kTuneD, 50.0);
        Idle();
        window->scriptTextEntry(c.typed, c.end);
        window->click(text.L, text.T);
        ASSERT_FALSE(window->textEntries().empty());
        const platform::TextEntryRequest& request = window->textEntries().back();
        EXPECT_EQ(request.text, "50");
        EXPECT_EQ(request.maxLength, 7);
        EXPECT_EQ(request.rect.left, text.L);
        EXPECT_EQ(request.rect.right, text.R + 1);
        window->pumpEvents();
        EXPECT_NEAR(Value(kTuneD), c.expected, 1e-9);
    }
}

TEST_F(PanelControls, TuningKnobOutsideItsTextDrags)
{
    auto* knob = dynamic_cast<IHLKnobMultiControlText*>(ControlOf(kTuneE));
    ASSERT_NE(knob, nullptr);
    const IRECT text = knob->ValueTextArea();
    const size_t entries = window->textEntries().size();
    // The area's right edge is outside it: the press starts a drag, no entry opens.
    window->mouseDown(text.R, text.T + 2);
    window->mouseMove(text.R, text.T + 2 - 48);
    window->mouseUp(text.R, text.T - 46);
    EXPECT_EQ(window->textEntries().size(), entries);
    // 48 pixels up of the 96 that sweep the range: half of it, from the middle to the top.
    EXPECT_NEAR(Value(kTuneE), 100.0, 1.0);
}

// ---------------------------------------------------------------- selectors

TEST_F(PanelControls, SelectorMenusChooseByGroup)
{
    struct Case
    {
        int param;
        std::vector<int> path;
        double expected;
        std::vector<std::string> topLevel;
    };
    const Case cases[] = {
        {kFmSource, {2, 2}, 11, {"off", "Intern", "Extern", "MIDI"}},  // "PB+"
        {kShInput, {1, 5}, 6, {"off", "Intern", "Extern", "MIDI"}},    // "Rnd"
        {kVp2Source, {3, 3}, 17, {"off", "Intern", "Extern", "MIDI"}}, // "VC4"
        {kGegSource, {2, 0}, 6, {"off", "Intern", "Extern"}},          // "Clk1"
        {kEnvReleaseSource, {0}, 0, {"off", "Intern", "Extern"}},      // "off"
        {kMg1Host, {2, 9}, 20, {"off", "4/1 - 1/4", "1/8. - 1/64"}},   // "1/64"
        {kTrg1Source, {3, 0}, 90, {"000 - 029", "030 - 059", "060 - 089", "090 - 119"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.param);
        SetFromHost(c.param, 1.0);
        Idle();
        window->scriptMenuChoice(c.path);
        ClickOn(ControlOf(c.param));
        ASSERT_FALSE(window->menus().empty());
        const auto& items = window->menus().back().items;
        std::vector<std::string> titles;
        for (const auto& item : items)
        {
            titles.push_back(item.text);
        }
        EXPECT_EQ(titles, c.topLevel);
        EXPECT_DOUBLE_EQ(Value(c.param), c.expected);
        // The menu opened under the button's lower left corner.
        EXPECT_EQ(window->menus().back().x, ControlOf(c.param)->GetRECT().L);
        EXPECT_EQ(window->menus().back().y, ControlOf(c.param)->GetRECT().B);
    }
}

TEST_F(PanelControls, SelectorMenuMarksTheCurrentValueAndDismissingChangesNothing)
{
    SetFromHost(kTrg2Source, 64);
    Idle();
    ClickOn(ControlOf(kTrg2Source)); // no scripted choice: dismissed
    ASSERT_FALSE(window->menus().empty());
    const auto& items = window->menus().back().items;
    ASSERT_EQ(items.size(), 4u);
    ASSERT_EQ(items[2].submenu.size(), 30u);
    EXPECT_EQ(items[2].submenu[4].text, "064    Sustain Pedal On/Off");
    int checked = 0;
    for (const auto& item : items)
    {
        for (const auto& sub : item.submenu)
        {
            checked += sub.checked ? 1 : 0;
        }
    }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(items[2].submenu[4].checked);
    EXPECT_DOUBLE_EQ(Value(kTrg2Source), 64);
    // The whole panel is drawn again (the menu may have covered any of it).
    for (int i = 0; i < gui->NControls(); ++i)
    {
        EXPECT_TRUE(Control(i)->IsDirty()) << "control " << i;
    }
}

TEST_F(PanelControls, SelectorFaces)
{
    struct Case
    {
        int param;
        double value;
        const char* shown; // "" for the "off" picture without text
    };
    const Case cases[] = {
        {kMg2Host, 0, ""},        {kMg2Host, 10, "1/4"}, {kVc1Source, 0, "0"},
        {kVc1Source, 119, "119"}, {kFmSource, 4, "MG1"}, {kFmSource, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.param) + " at " + std::to_string(c.value));
        SetFromHost(c.param, c.value);
        auto* selector = dynamic_cast<IHLPopUpMenuControl*>(ControlOf(c.param));
        ASSERT_NE(selector, nullptr);
        const std::string text = selector->DisplayText();
        EXPECT_EQ(text == "off" ? std::string() : text, c.shown);
    }
}

TEST_F(PanelControls, InfoBubbleDescribesTheSelectorUnderTheMouse)
{
    struct Case
    {
        int param;
        double value;
        std::vector<std::pair<int, double>> others;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {kFmSource,
         6,
         {},
         {"SG Frequency", "Input: -5 to 5 Volt", "Sample & Hold", "Output: -5 to 5 Volt"}},
        {kShInput,
         6,
         {},
         {"Sample & Hold Input", "Input: -5 to 5 Volt", "White Noise", "Output: -5 to 5 Volt"}},
        {kVca1Source,
         13,
         {},
         {"VCA1 Amplitude", "Input: 0 to 5 Volt", "Modulation Wheel (positive)",
          "Output: 0 to 5 Volt"}},
        {kGegSource,
         6,
         {{kClk1Source, 0}},
         {"GEG Trigger", "Input: Trigger", "External Clock 1", "Output: inactive"}},
        {kGegSource,
         6,
         {{kClk1Source, 10}},
         {"GEG Trigger", "Input: Trigger", "External Clock 1", "Output: Trigger"}},
        {kEnvReleaseSource,
         7,
         {{kClk2Source, 0}},
         {"EM Release Trigger", "Input: Trigger", "External Clock 2", "Output: inactive"}},
    };
    for (int i = 0; i < IHLInfoBubble::kLines; ++i)
    {
        EXPECT_EQ(BubbleLine(i), "") << "empty before the first hover";
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines[0] + " " + c.lines[2]);
        SetFromHost(c.param, c.value);
        for (const auto& [param, value] : c.others)
        {
            SetFromHost(param, value);
        }
        window->mouseMove(2, 2);
        HoverOver(ControlOf(c.param));
        for (int i = 0; i < IHLInfoBubble::kLines; ++i)
        {
            EXPECT_EQ(BubbleLine(i), c.lines[static_cast<size_t>(i)]);
        }
    }
    // Tempo and controller selectors leave it as it was.
    HoverOver(ControlOf(kMg1Host));
    HoverOver(ControlOf(kVc2Source));
    EXPECT_EQ(BubbleLine(0), "EM Release Trigger");
}

// ---------------------------------------------------------------- learn switch and kick

TEST_F(PanelControls, LearnFromThePanelWithAControllerFromTheHost)
{
    host.Start();
    auto* learn = dynamic_cast<IHLSwitchMidiLearn*>(ControlOf(IHLSwitchMidiLearn::kId));
    ASSERT_NE(learn, nullptr);
    ClickOn(learn);
    EXPECT_TRUE(plug->LearnArmed());
    EXPECT_DOUBLE_EQ(learn->GetValue(), 1.0);

    // Controller 74 arrives through the host, then the "Peak" knob is dragged.
    host.Controller(0, 74, 10);
    Process();
    const IRECT peak = ControlOf(kPeak)->GetRECT();
    window->mouseDown(peak.L + 10, peak.T + 10);
    window->mouseMove(peak.L + 10, peak.T + 5);
    window->mouseUp(peak.L + 10, peak.T + 5);
    EXPECT_EQ(plug->LearnedParameter(74), kPeak);
    EXPECT_FALSE(plug->LearnArmed());
    Idle();
    EXPECT_DOUBLE_EQ(learn->GetValue(), 0.0) << "the switch turns itself off";

    // The learned controller moves the knob on the panel.
    host.Controller(0, 74, 127);
    Process();
    Idle();
    EXPECT_DOUBLE_EQ(ControlOf(kPeak)->GetValue(), 1.0);
    host.Controller(0, 74, 0);
    Process();
    Idle();
    EXPECT_DOUBLE_EQ(ControlOf(kPeak)->GetValue(), 0.0);

    // Unlearn: a right press while off changes the mode (and picture); then on, and the
    // controller arriving removes its assignment.
    ClickOn(learn, Right());
    EXPECT_FALSE(learn->LearnMode());
    EXPECT_EQ(learn->GetBitmap().mID, IHLSwitchMidiLearn::kUnlearnBitmap);
    ClickOn(learn);
    EXPECT_TRUE(plug->LearnArmed());
    EXPECT_TRUE(plug->UnlearnMode());
    // A right press while on changes nothing.
    ClickOn(learn, Right());
    EXPECT_FALSE(learn->LearnMode());
    host.Controller(0, 74, 64);
    Process();
    EXPECT_EQ(plug->LearnedParameter(74), -1);
    Idle();
    EXPECT_DOUBLE_EQ(learn->GetValue(), 0.0);
    // Two right presses while off return to learn mode.
    ClickOn(learn, Right());
    ClickOn(learn, Right());
    EXPECT_FALSE(learn->LearnMode());
    ClickOn(learn, Right());
    EXPECT_TRUE(learn->LearnMode());
    EXPECT_EQ(learn->GetBitmap().mID, IHLSwitchMidiLearn::kLearnBitmap);
    // Switching off without a learn disarms and leaves the mode.
    ClickOn(learn);
    ClickOn(learn);
    EXPECT_FALSE(plug->LearnArmed());
    EXPECT_TRUE(learn->LearnMode());
}

TEST_F(PanelControls, KickFiresTriggerOneOnRelease)
{
    host.Start();
    // The GEG waits for External Trigger 1, whatever controller "Trg1 Src" names.
    ASSERT_TRUE(host.SetParameterText(kGegSource, "Trg1"));
    ASSERT_TRUE(host.SetParameterText(kGegAuto, "off"));
    Process();
    ASSERT_EQ(plug->Geg().stage(), 0);
    const IRECT kick = ControlOf(IHLUtilityKick::kKick)->GetRECT();
    window->mouseDown(kick.L + 4, kick.T + 4);
    Process();
    EXPECT_EQ(plug->Geg().stage(), 0) << "holding the button does nothing";
    // Released outside the button: still a kick.
    window->mouseMove(kick.L - 30, kick.T - 30);
    window->mouseUp(kick.L - 30, kick.T - 30);
    Process();
    EXPECT_NE(plug->Geg().stage(), 0);
    EXPECT_DOUBLE_EQ(ControlOf(IHLUtilityKick::kKick)->GetValue(), 0.0);
}

TEST_F(PanelControls, ProgramButtonsWrapAround)
{
    host.Dispatch(effSetProgram, 0, 63);
    ClickOn(ControlOf(IHLUtilityKick::kNext));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
    ClickOn(ControlOf(IHLUtilityKick::kPrevious));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 63);
}
} // namespace
