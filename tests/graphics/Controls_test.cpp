// The controls' mouse behaviour through the editor, as the window reports it: which control a
// press reaches, frame selection, knob drag and wheel, double-click, switch stepping, and the
// automation the host sees.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "framework/graphics/IControl.h"

using namespace graphics_test;

namespace
{
// A control that notes what reached it.
class ProbeControl : public IControl
{
  public:
    ProbeControl(IPlugBase* plug, const IRECT& rect, std::string name,
                 std::vector<std::string>* log)
        : IControl(plug, rect), mName(std::move(name)), mLog(log)
    {
    }
    // Each hook only appends "<name> <event>" to the shared log, so a test can compare both the
    // order and which control was reached.
    void OnMouseDown(int, int, const IMouseMod&) override { mLog->push_back(mName + " down"); }
    void OnMouseOver(int, int, const IMouseMod&) override { mLog->push_back(mName + " over"); }
    void OnMouseOut() override { mLog->push_back(mName + " out"); }

  private:
    std::string mName;
    std::vector<std::string>* mLog;
};

TEST(FrameSelection, NearestOfEvenlySpacedPositions)
{
    struct Case
    {
        int frames;
        double value;
        int frame;
    };
    // The cases fit frame = 1 + round(value × (frames − 1)) with halves rounding up, clamped to
    // 1..frames. For 65 frames, 0.0078 × 64 = 0.4992 gives frame 1, while 0.0079 × 64 = 0.5056
    // gives frame 2.
    const Case cases[] = {
        {65, 0.0, 1},    {65, 1.0, 65}, {65, 0.5, 33},    {65, 0.0078, 1}, // 0.4992 rounds down
        {65, 0.0079, 2}, {2, 0.49, 1},  {2, 0.5, 2},      {3, 0.5, 2},     {3, 0.74, 2},
        {3, 0.75, 3},    {6, 0.2, 2},   {6, 0.09, 1},     {6, 0.1, 2},     {1, 0.9, 1},
        {65, -0.3, 1},   {65, 1.7, 65}, {4, 1.0 / 3.0, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FrameForValue(c.value, c.frames), c.frame)
            << c.frames << " frames, value " << c.value;
    }
}

TEST(MouseDispatch, LastCreatedVisibleUngreyedControlUnderThePointer)
{
    EditorHarness h;
    std::vector<std::string> log;
    h.gui().AttachBackground(IGraphics::LoadIBitmap(kBackground));
    h.gui().AttachControl(new ProbeControl(h.plug.get(), IRECT(10, 10, 60, 60), "first", &log));
    h.gui().AttachControl(new ProbeControl(h.plug.get(), IRECT(40, 40, 90, 90), "second", &log));
    auto* hidden = new ProbeControl(h.plug.get(), IRECT(0, 0, 100, 100), "hidden", &log);
    h.gui().AttachControl(hidden);
    hidden->Hide(true);
    auto* greyed = new ProbeControl(h.plug.get(), IRECT(50, 0, 100, 50), "greyed", &log);
    h.gui().AttachControl(greyed);
    greyed->GrayOut(true);

    struct Case
    {
        int x, y;
        const char* reaches; // "" for none of the probes
    };
    // Right and bottom edges are outside a rectangle: (60,20) misses "first" and (90,90) misses
    // "second", while (10,10) is inside "first". Where rectangles overlap, the later control wins,
    // as at (45,45). The hidden control covers everything and the greyed one covers (55,10), yet
    // neither is reached: (55,10) falls through to "first" and (95,95) reaches no probe.
    const Case cases[] = {
        {20, 20, "first"}, {45, 45, "second"}, {59, 59, "second"}, {39, 39, "first"}, {60, 20, ""},
        {10, 10, "first"}, {55, 10, "first"},  {89, 89, "second"}, {90, 90, ""},      {95, 95, ""},
    };
    for (const Case& c : cases)
    {
        log.clear();
        h.window().click(c.x, c.y);
        const std::vector<std::string> expected =
            *c.reaches ? std::vector<std::string>{std::string(c.reaches) + " down"}
                       : std::vector<std::string>{};
        EXPECT_EQ(log, expected) << "press at " << c.x << ", " << c.y;
    }
    // The background comes first in the list whatever was attached before it.
    EXPECT_EQ(h.gui().GetMouseControlIdx(200, 150), 0);
}

TEST(MouseDispatch, MouseOverOnlyWhenSwitchedOnAndOutWhenLeaving)
{
    EditorHarness h;
    std::vector<std::string> log;
    h.gui().AttachControl(new ProbeControl(h.plug.get(), IRECT(10, 10, 30, 30), "a", &log));
    h.gui().AttachControl(new ProbeControl(h.plug.get(), IRECT(40, 10, 60, 30), "b", &log));
    h.window().mouseMove(15, 15);
    // Mouse-over reporting is off by default, so a move reaches nothing until
    // HandleMouseOver(true).
    EXPECT_TRUE(log.empty());

    h.gui().HandleMouseOver(true);
    h.window().mouseMove(15, 15);
    h.window().mouseMove(16, 15);
    h.window().mouseMove(45, 15);
    h.window().mouseMove(100, 100);
    h.window().mouseMove(41, 11);
    h.window().mouseOut();
    // Each move inside a control repeats "over". Moving to another control gives the old control's
    // "out" before the new control's "over". A move onto empty space or the window's mouseOut
    // gives "out".
    const std::vector<std::string> expected = {"a over", "a over", "a out", "b over",
                                               "b out",  "b over", "b out"};
    EXPECT_EQ(log, expected);
}

// Drags a control from its centre by dy pixels in steps, with the given modifiers.
void drag(EditorHarness& h, const IControl& c, int dy, platform::InputModifiers mods)
{
    const int x = (c.GetRECT().L + c.GetRECT().R) / 2;
    int y = (c.GetRECT().T + c.GetRECT().B) / 2;
    // Forces the left button so the press starts a drag whatever modifiers the caller passed.
    mods.left = true;
    h.window().mouseDown(x, y, mods);
    const int steps = 4;
    for (int i = 0; i < steps; ++i)
    {
        // Spreads dy over the steps so the integer pieces add up to exactly dy. For 26 the steps
        // are 6, 7, 6, 7; for -13 they are -3, -3, -3, -4, because the division truncates toward
        // zero.
        const int next = y + (dy * (i + 1)) / steps - (dy * i) / steps;
        h.window().mouseMove(x, next, mods);
        y = next;
    }
    h.window().mouseUp(x, y, mods);
}

TEST(KnobDrag, HeightTimesGearingSweepsTheRangeAndShiftOrControlGearTenTimesFiner)
{
    struct Case
    {
        const char* what;
        int bitmap;
        int frames;
        double gearing;
        double start;
        int dy; // pixels, positive downwards
        bool shift;
        bool control;
        double expected;
    };
    // With gearing 4, the standard knob needs 128 pixels for the full range and the small knob 96.
    // Shift gives a tenth: 128 up is only 0.1. Control does the same: 64 down from 0.5 gives 0.45.
    // A negative gearing reverses direction, so dragging down raises the value. A drag past the
    // top stops at 1.0.
    const Case cases[] = {
        {"standard knob, full sweep up", kKnob, 65, 4.0, 0.0, -128, false, false, 1.0},
        {"standard knob, half", kKnob, 65, 4.0, 0.0, -64, false, false, 0.5},
        {"standard knob, down", kKnob, 65, 4.0, 0.75, 32, false, false, 0.5},
        {"standard knob, beyond the top", kKnob, 65, 4.0, 0.5, -200, false, false, 1.0},
        {"standard knob, Shift", kKnob, 65, 4.0, 0.0, -128, true, false, 0.1},
        {"standard knob, Control", kKnob, 65, 4.0, 0.5, 64, false, true, 0.45},
        {"small knob, full sweep", kSmallKnob, 65, 4.0, 0.0, -96, false, false, 1.0},
        {"small knob, Shift: a tenth", kSmallKnob, 65, 4.0, 0.2, -96, true, false, 0.3},
        {"six positions, 40 pixels", kSwitch6, 6, 1.0, 0.0, -40, false, false, 1.0},
        {"three positions reversed, 26 down", kSwitch3, 3, -1.0, 0.0, 26, false, false, 1.0},
        {"three positions reversed, up", kSwitch3, 3, -1.0, 1.0, -13, false, false, 0.5},
    };
    for (const Case& c : cases)
    {
        EditorHarness h;
        auto* knob = new IKnobMultiControl(h.plug.get(), 100, 50, 5,
                                           IGraphics::LoadIBitmap(c.bitmap, c.frames),
                                           IKnobControl::Direction::Vertical, c.gearing);
        h.gui().AttachControl(knob);
        knob->SetValueFromPlug(c.start);
        platform::InputModifiers mods;
        mods.shift = c.shift;
        mods.control = c.control;
        drag(h, *knob, c.dy, mods);
        EXPECT_NEAR(knob->GetValue(), c.expected, 1e-9) << c.what;
        // The parameter is only expected within 1e-3, while the control's own value is expected to
        // within 1e-9.
        EXPECT_NEAR(h.plug->GetParam(5)->GetNormalized(), c.expected, 1e-3) << c.what;
    }
}

TEST(KnobDrag, OneEditForTheHostAroundTheDrag)
{
    EditorHarness h;
    auto* knob = new IKnobMultiControl(h.plug.get(), 100, 50, 0, IGraphics::LoadIBitmap(kKnob, 65));
    h.gui().AttachControl(knob);
    drag(h, *knob, -64, {});
    ASSERT_GE(h.plug->calls.size(), 3u);
    EXPECT_EQ(h.plug->calls.front().kind, HostCall::Begin);
    EXPECT_EQ(h.plug->calls.back().kind, HostCall::End);
    for (size_t i = 1; i + 1 < h.plug->calls.size(); ++i)
    {
        EXPECT_EQ(h.plug->calls[i].kind, HostCall::Automate);
        EXPECT_EQ(h.plug->calls[i].paramIdx, 0);
    }
    // The drag calls mouseMove four times, giving one automation per move between the begin and
    // end calls. Level starts at 0.25, and 64 of the 128 pixels adds 0.5, so the last automation,
    // calls[4], carries 0.75.
    EXPECT_EQ(h.plug->calls.size(), 6u); // begin, four moves, end
    EXPECT_NEAR(h.plug->calls[4].value, 0.75, 1e-9);
    EXPECT_NEAR(h.plug->GetParam(0)->Value(), 0.75, 1e-9);

    // A control bound to no parameter tells the host nothing.
    h.plug->calls.clear();
    // Parameter index -1 binds no parameter. The control still moves, from 0 to 0.5, but sends
    // nothing to the host.
    auto* unbound =
        new IKnobMultiControl(h.plug.get(), 200, 50, -1, IGraphics::LoadIBitmap(kKnob, 65));
    h.gui().AttachControl(unbound);
    drag(h, *unbound, -64, {});
    EXPECT_NEAR(unbound->GetValue(), 0.5, 1e-9);
    EXPECT_TRUE(h.plug->calls.empty());
}

TEST(KnobWheel, OneHundredthPerNotchAThousandthWithShiftOrControl)
{
    struct Case
    {
        double start;
        int delta;
        bool shift;
        bool control;
        double expected;
    };
    // 120 wheel units make one notch. Each notch moves 0.01, or 0.001 with Shift or Control, so
    // 360 with Shift gives 0.503. 100 units is less than a notch and changes nothing. Results are
    // clamped to 0..1.
    const Case cases[] = {
        {0.5, 120, false, false, 0.51},  {0.5, -240, false, false, 0.48},
        {0.5, 360, true, false, 0.503},  {0.5, -120, false, true, 0.499},
        {0.5, 100, false, false, 0.5}, // less than a notch
        {0.995, 120, false, false, 1.0}, {0.0, -120, false, false, 0.0},
    };
    for (const Case& c : cases)
    {
        EditorHarness h;
        auto* knob =
            new IKnobMultiControl(h.plug.get(), 100, 50, 5, IGraphics::LoadIBitmap(kKnob, 65));
        h.gui().AttachControl(knob);
        knob->SetValueFromPlug(c.start);
        platform::InputModifiers mods;
        mods.shift = c.shift;
        mods.control = c.control;
        h.window().wheel(110, 60, c.delta, mods);
        EXPECT_NEAR(knob->GetValue(), c.expected, 1e-9)
            << "start " << c.start << " delta " << c.delta;
        // Only a wheel turn that changes the value is checked for the begin, automate, end
        // sequence.
        if (c.expected != c.start)
        {
            ASSERT_EQ(h.plug->calls.size(), 3u);
            EXPECT_EQ(h.plug->calls[0].kind, HostCall::Begin);
            EXPECT_EQ(h.plug->calls[2].kind, HostCall::End);
        }
    }
}

TEST(DoubleClick, KnobReturnsToTheFirstValueItReceived)
{
    EditorHarness h; // "Level" starts at 0.25
    auto* knob = new IKnobMultiControl(h.plug.get(), 100, 50, 0, IGraphics::LoadIBitmap(kKnob, 65));
    h.gui().AttachControl(knob);
    EXPECT_DOUBLE_EQ(knob->GetDefaultValue(), 0.25);
    drag(h, *knob, -64, {});
    // Values the plug-in pushes later do not move the double-click's target.
    h.gui().SetParameterFromPlug(0, 0.9);
    h.gui().EditorIdle();
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.9);
    h.plug->calls.clear();
    // (110,60) lies inside the knob placed at (100,50). The knob is expected to go back to 0.25,
    // not 0.9, and to send that value as one edit.
    h.window().doubleClick(110, 60);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(h.plug->GetParam(0)->Value(), 0.25);
    ASSERT_EQ(h.plug->calls.size(), 3u);
    EXPECT_EQ(h.plug->calls[1].kind, HostCall::Automate);
    EXPECT_DOUBLE_EQ(h.plug->calls[1].value, 0.25);
}

TEST(SwitchStepping, PressStepsThroughThePositionsAndWraps)
{
    struct Case
    {
        int bitmap;
        int frames;
        int paramIdx;
        std::vector<double> afterEachPress;
    };
    // Each press steps by 1/(frames − 1) and wraps from 1.0 back to 0. Three frames give 0.5, 1.0,
    // 0, 0.5. The one-frame LED instead toggles between 1 and 0.
    const Case cases[] = {
        {kSwitch2, 2, 2, {1.0, 0.0, 1.0}},
        {kSwitch3, 3, 3, {0.5, 1.0, 0.0, 0.5}},
        {kSwitch6, 6, 4, {0.2, 0.4, 0.6, 0.8, 1.0, 0.0}},
        {kLed, 1, 2, {1.0, 0.0}}, // one frame: 1 per press
    };
    for (const Case& c : cases)
    {
        EditorHarness h;
        auto* sw = new ISwitchControl(h.plug.get(), 20, 20, c.paramIdx,
                                      IGraphics::LoadIBitmap(c.bitmap, c.frames));
        h.gui().AttachControl(sw);
        for (size_t i = 0; i < c.afterEachPress.size(); ++i)
        {
            h.window().click(21, 21);
            EXPECT_NEAR(sw->GetValue(), c.afterEachPress[i], 1e-9)
                << c.frames << " frames, press " << i + 1;
            EXPECT_NEAR(h.plug->GetParam(c.paramIdx)->GetNormalized(), c.afterEachPress[i], 1e-9);
        }
    }
}

TEST(SwitchStepping, DoubleClickIsAFurtherPress)
{
    EditorHarness h;
    auto* sw = new ISwitchControl(h.plug.get(), 20, 20, 3, IGraphics::LoadIBitmap(kSwitch3, 3));
    h.gui().AttachControl(sw);
    h.window().click(21, 21);
    // The click moves the switch to 0.5 and the double-click moves it on to 1.0, which is state 2
    // of three. Each counts as its own begin and end pair.
    h.window().doubleClick(21, 21);
    EXPECT_NEAR(sw->GetValue(), 1.0, 1e-9);
    EXPECT_EQ(h.plug->GetParam(3)->Int(), 2);
    // Every press is one edit for the host.
    int begins = 0;
    int ends = 0;
    for (const HostCall& call : h.plug->calls)
    {
        begins += call.kind == HostCall::Begin;
        ends += call.kind == HostCall::End;
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
}

TEST(ContactControl, OnWhilePressedOffWhenReleased)
{
    EditorHarness h;
    auto* contact =
        new IContactControl(h.plug.get(), 20, 20, 2, IGraphics::LoadIBitmap(kSwitch2, 2));
    h.gui().AttachControl(contact);
    // The parameter is expected to be on only while the button is held: set by mouseDown and
    // cleared again by mouseUp.
    h.window().mouseDown(22, 22);
    EXPECT_TRUE(h.plug->GetParam(2)->Bool());
    h.window().mouseUp(22, 22);
    EXPECT_FALSE(h.plug->GetParam(2)->Bool());
}

TEST(ValuePrompt, RightPressOpensItOnlyWhereEnabled)
{
    EditorHarness h;
    auto* knob = new IKnobMultiControl(h.plug.get(), 100, 50, 1, IGraphics::LoadIBitmap(kKnob, 65));
    h.gui().AttachControl(knob);
    platform::InputModifiers right;
    right.right = true;
    h.window().click(110, 60, right);
    // A right click opens the typed-value prompt only after DisablePrompt(false).
    EXPECT_TRUE(h.window().textEntries().empty()); // framework knobs: typed entry off
    knob->DisablePrompt(false);
    h.window().click(110, 60, right);
    ASSERT_EQ(h.window().textEntries().size(), 1u);
}
} // namespace
