// What the editor draws and when: creation order, dirty areas only, nothing for an unchanged
// panel, values from the plug-in (from any thread) shown at the next idle, hidden controls.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "GraphicsFixture.h"

using namespace graphics_test;

namespace
{
// Green channel of a knob strip pixel: the frame number (see the synthesised artwork).
int frameAt(const platform::HeadlessWindow& window, int x, int y)
{
    return static_cast<int>((window.pixel(x, y) >> 8) & 0xff) + 1;
}

struct Panel
{
    EditorHarness h;
    IKnobMultiControl* knob = nullptr;
    IBitmapControl* led = nullptr;

    Panel()
    {
        h.gui().AttachBackground(IGraphics::LoadIBitmap(kBackground));
        knob = new IKnobMultiControl(h.plug.get(), 100, 50, 0, IGraphics::LoadIBitmap(kKnob, 65));
        h.gui().AttachControl(knob);
        h.gui().AttachControl(
            new ISwitchControl(h.plug.get(), 200, 50, 2, IGraphics::LoadIBitmap(kSwitch2, 2)));
        led = new IBitmapControl(h.plug.get(), 20, 20, IGraphics::LoadIBitmap(kLed));
        h.gui().AttachControl(led);
        h.gui().Redraw();
        h.window().clearPresented();
    }
};

TEST(Redraw, UnchangedPanelDrawsNothing)
{
    Panel p;
    EXPECT_EQ(p.h.gui().Redraw(), 0);
    EXPECT_EQ(p.h.gui().LastDrawCount(), 0);
    // The same value again changes nothing either.
    p.h.gui().SetParameterFromPlug(0, p.h.plug->GetParam(0)->GetNormalized());
    p.h.gui().ApplyPendingValues();
    EXPECT_EQ(p.h.gui().Redraw(), 0);
    EXPECT_TRUE(p.h.window().presented().empty());
}

TEST(Redraw, APushedValueRedrawsOnlyItsControlOverItsBackground)
{
    Panel p;
    EXPECT_EQ(frameAt(p.h.window(), 116, 66), 17); // "Level" 0.25: frame 17 of 65
    p.h.gui().SetParameterFromPlug(0, 1.0);
    EXPECT_EQ(frameAt(p.h.window(), 116, 66), 17); // not before the editor's idle
    p.h.gui().ApplyPendingValues();
    EXPECT_EQ(p.h.gui().Redraw(), 1);
    // Background and knob, nothing else.
    EXPECT_EQ(p.h.gui().LastDrawCount(), 2);
    ASSERT_EQ(p.h.window().presented().size(), 1u);
    const platform::PixelRect r = p.h.window().presented()[0];
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 132);
    EXPECT_EQ(r.bottom, 82);
    EXPECT_EQ(frameAt(p.h.window(), 116, 66), 65);
    // Outside the disc the background shows through the knob's transparent corners.
    EXPECT_EQ(p.h.window().pixel(100, 50), 0xff000000u | (100 % 64) << 16 | (50 % 64));
}

// Notes each time it is drawn.
class DrawProbe : public IControl
{
  public:
    DrawProbe(IPlugBase* plug, const IRECT& rect, char name, std::string* log)
        : IControl(plug, rect), mName(name), mLog(log)
    {
    }
    bool Draw(IGraphics*) override
    {
        *mLog += mName;
        return true;
    }

  private:
    char mName;
    std::string* mLog;
};

TEST(Redraw, EverythingOverlappingADirtyControlIsRedrawnInCreationOrder)
{
    EditorHarness h;
    std::string log;
    auto* a = new DrawProbe(h.plug.get(), IRECT(0, 0, 50, 50), 'a', &log);
    h.gui().AttachControl(a);
    h.gui().AttachControl(new DrawProbe(h.plug.get(), IRECT(40, 40, 90, 90), 'b', &log));
    h.gui().AttachControl(new DrawProbe(h.plug.get(), IRECT(100, 0, 150, 50), 'c', &log));
    auto* d = new DrawProbe(h.plug.get(), IRECT(85, 85, 120, 120), 'd', &log);
    h.gui().AttachControl(d);
    h.gui().Redraw();
    log.clear();
    a->SetDirty();
    EXPECT_EQ(h.gui().Redraw(), 1);
    EXPECT_EQ(log, "ab"); // b lies over a's corner; c and d do not touch a
    log.clear();
    // Two separate dirty areas: each redraws what overlaps it, clipped to itself.
    a->SetDirty();
    d->SetDirty();
    EXPECT_EQ(h.gui().Redraw(), 2);
    EXPECT_EQ(log, "abbd");
}

TEST(Redraw, HiddenControlsAreNotDrawnAndTheirPlaceIsRepainted)
{
    Panel p;
    const uint32_t lit = p.h.window().pixel(23, 23);
    EXPECT_EQ(lit, 0xffff2000u);
    p.led->Hide(true);
    EXPECT_EQ(p.h.gui().Redraw(), 1);
    EXPECT_EQ(p.h.gui().LastDrawCount(), 1); // the background only
    EXPECT_EQ(p.h.window().pixel(23, 23), 0xff000000u | (23u << 16) | 23u);
    // Hidden controls take no presses either: the background is what lies there.
    EXPECT_EQ(p.h.gui().GetMouseControlIdx(23, 23), 0);
    p.led->Hide(false);
    p.h.gui().Redraw();
    EXPECT_EQ(p.h.window().pixel(23, 23), lit);
}

TEST(Redraw, HalfTransparentPixelsBlendOverTheBackground)
{
    Panel p;
    // The LED's rim is red at alpha 128 over the background (20 % 64 red, 20 blue).
    const uint32_t px = p.h.window().pixel(20, 20);
    EXPECT_EQ(px >> 24, 0xffu);
    EXPECT_NEAR(static_cast<int>((px >> 16) & 0xff), (255 * 128 + 20 * 127) / 255, 1);
    EXPECT_NEAR(static_cast<int>(px & 0xff), (20 * 127) / 255, 1);
}

TEST(Redraw, TheRedrawTimerRunsFromTheIdleCallsWhileTheWindowIsOpen)
{
    Panel p;
    p.h.gui().SetParameterFromPlug(0, 0.0);
    p.h.gui().EditorIdle(); // values are taken at once; drawing waits for the timer
    EXPECT_EQ(p.h.gui().GetControl(1)->GetValue(), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    p.h.gui().EditorIdle();
    EXPECT_EQ(frameAt(p.h.window(), 116, 66), 1);
    p.h.window().clearPresented();
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    p.h.gui().EditorIdle();
    EXPECT_TRUE(p.h.window().presented().empty());
}

TEST(Redraw, ValuesFromAnotherThreadArriveWhole)
{
    Panel p;
    std::atomic<bool> done{false};
    // The host's automation thread pushes values while the editor idles.
    std::thread host(
        [&]
        {
            for (int i = 0; i <= 2000; ++i)
            {
                p.h.plug->SetParameter(0, i / 2000.0, ParamSource::Host);
            }
            done = true;
        });
    while (!done)
    {
        p.h.gui().EditorIdle();
        const double v = p.h.gui().GetControl(1)->GetValue();
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
    host.join();
    p.h.gui().EditorIdle();
    EXPECT_DOUBLE_EQ(p.h.gui().GetControl(1)->GetValue(), 1.0);
}

TEST(Window, OpenCloseAndOpenAgain)
{
    Panel p;
    EXPECT_TRUE(p.h.gui().WindowIsOpen());
    p.h.gui().CloseWindow();
    EXPECT_FALSE(p.h.gui().WindowIsOpen());
    // Closed: values are still taken, nothing is drawn, nothing is asked of the user.
    p.h.gui().SetParameterFromPlug(0, 1.0);
    p.h.gui().EditorIdle();
    EXPECT_DOUBLE_EQ(p.h.gui().GetControl(1)->GetValue(), 1.0);
    platform::MenuItem entry;
    entry.text = "x";
    EXPECT_FALSE(p.h.gui().PopupMenu({entry}, 0, 0).chosen());

    auto window = std::make_unique<platform::HeadlessWindow>();
    platform::HeadlessWindow* second = window.get();
    ASSERT_TRUE(p.h.gui().OpenWindow(nullptr, std::move(window)));
    // A new window shows the whole panel at once, with the latest values.
    ASSERT_EQ(second->presented().size(), 1u);
    EXPECT_EQ(second->presented()[0].right, 320);
    EXPECT_EQ(frameAt(*second, 116, 66), 65);
}

TEST(Window, ClosingDuringADragEndsTheHostsEdit)
{
    Panel p;
    p.h.window().mouseDown(110, 60);
    p.h.window().mouseMove(110, 50);
    p.h.gui().CloseWindow();
    ASSERT_FALSE(p.h.plug->calls.empty());
    EXPECT_EQ(p.h.plug->calls.back().kind, HostCall::End);
}
} // namespace
