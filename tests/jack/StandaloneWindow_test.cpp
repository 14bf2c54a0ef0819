// The standalone program's window on a private X display: a top-level window titled "Vantrel"
// that holds the panel, and the window manager's close request quits the program in order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <unistd.h>

#include "jack/JackTestServer.h"
#include "platform/x11/X11Api.h"
#include "x11/VirtualDisplay.h"

namespace
{
using jack_test::ChildProcess;
using jack_test::Clock;
using jack_test::DummyJackServer;
using jack_test::ScratchFolder;
using namespace std::chrono_literals;

constexpr int kPanelWidth = 1072;
constexpr int kPanelHeight = 456;

// The top-level window of that title, as xwininfo lists the root's children; 0 when none.
Window findTopLevel(const std::string& display, const std::string& title,
                    const ScratchFolder& scratch)
{
    ChildProcess listing({jack_test::findProgram("xwininfo"), "-root", "-children"},
                         {{"DISPLAY", display}}, scratch.path() + "/xwininfo");
    if (!listing.waitUntil(Clock::now() + 10s))
    {
        return 0;
    }
    std::istringstream lines(listing.standardOutput());
    const std::string quoted = "\"" + title + "\":";
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(quoted) != std::string::npos)
        {
            return static_cast<Window>(std::strtoul(line.c_str(), nullptr, 16));
        }
    }
    return 0;
}

// What a window manager sends when the user clicks a window's close button.
void requestClose(platform::x11::Connection& x, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = x.api().InternAtom(x.display(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] =
        static_cast<long>(x.api().InternAtom(x.display(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    x.api().SendEvent(x.display(), window, False, NoEventMask, &close);
    x.api().Sync(x.display(), False);
}

Window waitForTopLevel(const std::string& display, const std::string& title,
                       const ScratchFolder& scratch)
{
    Window window = 0;
    const auto deadline = Clock::now() + 10s;
    while (window == 0 && Clock::now() < deadline)
    {
        window = findTopLevel(display, title, scratch);
    }
    return window;
}

TEST(StandaloneWindow, IsTitledVantrelHoldsThePanelAndClosingItQuits)
{
    std::string whyNot;
    const std::string display = x11_test::StartVirtualDisplay(whyNot);
    if (display.empty())
    {
        GTEST_SKIP() << "no X display for the window: " << whyNot;
    }
    if (jack_test::findProgram("xwininfo").empty())
    {
        GTEST_SKIP() << "xwininfo is not installed (package x11-utils)";
    }
    ScratchFolder scratch;
    DummyJackServer server(scratch);
    ASSERT_TRUE(server.problem().empty()) << server.problem();
    auto environment = server.clientEnvironment();
    environment["DISPLAY"] = display;
    environment["XDG_CONFIG_HOME"] = scratch.path() + "/config";
    ChildProcess program({VANTREL_STANDALONE_PATH, "--name", "Windowed", "--program", "5"},
                         environment, scratch.path() + "/vantrel");
    std::string missing;
    ASSERT_TRUE(server.waitForPorts({"Windowed:midi_in", "Windowed:out_left"}, 20s, missing))
        << missing << ": " << program.standardError();

    const Window window = waitForTopLevel(display, "Vantrel", scratch);
    ASSERT_NE(window, 0u) << "no window titled \"Vantrel\" on " << display;

    platform::x11::Connection x;
    ASSERT_TRUE(x.ok()) << x.whyNot();
    XWindowAttributes attributes{};
    ASSERT_NE(x.api().GetWindowAttributes(x.display(), window, &attributes), 0);
    EXPECT_EQ(attributes.width, kPanelWidth);
    EXPECT_EQ(attributes.height, kPanelHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
    // The panel is the window's child, as in a host's window.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    x.api().QueryTree(x.display(), window, &root, &parent, &children, &count);
    const Window panel = count == 1 ? children[0] : 0;
    if (children != nullptr)
    {
        x.api().Free(children);
    }
    ASSERT_NE(panel, 0u) << count << " children";
    ASSERT_NE(x.api().GetWindowAttributes(x.display(), panel, &attributes), 0);
    EXPECT_EQ(attributes.width, kPanelWidth);
    EXPECT_EQ(attributes.height, kPanelHeight);

    // The panel is drawn: many colours, not one background.
    std::set<unsigned long> colours;
    const auto drawnBy = Clock::now() + 10s;
    while (colours.size() < 50 && Clock::now() < drawnBy)
    {
        colours.clear();
        XImage* image = x.api().GetImage(x.display(), panel, 0, 0, kPanelWidth, kPanelHeight,
                                         AllPlanes, ZPixmap);
        if (image != nullptr)
        {
            for (int py = 0; py < kPanelHeight; py += 8)
            {
                for (int px = 0; px < kPanelWidth; px += 8)
                {
                    colours.insert(image->f.get_pixel(image, px, py));
                }
            }
            image->f.destroy_image(image);
        }
    }
    EXPECT_GE(colours.size(), 50u) << "the panel shows " << colours.size() << " colours";

    const auto sent = Clock::now();
    requestClose(x, window);
    auto ended = program.waitUntil(sent + 10s);
    const auto took = Clock::now() - sent;
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after the window was closed";
    EXPECT_TRUE(ended->success()) << ended->describe() << ": " << program.standardError();
    EXPECT_LT(took, 1s) << std::chrono::duration<double, std::milli>(took).count() << " ms";
    std::printf("window closed: quit in %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_TRUE(
        std::filesystem::exists(scratch.path() + "/config/HarrowLaneMusic/vantrel-standalone.fxb"));
}

// Started from a desktop menu with no server, the program says so in a box over its panel as
// well as on standard error, and quits when the box is closed.
TEST(StandaloneWindow, WithoutAServerTheWindowSaysSo)
{
    std::string whyNot;
    const std::string display = x11_test::StartVirtualDisplay(whyNot);
    if (display.empty())
    {
        GTEST_SKIP() << "no X display for the window: " << whyNot;
    }
    if (jack_test::findProgram("xwininfo").empty())
    {
        GTEST_SKIP() << "xwininfo is not installed (package x11-utils)";
    }
    ScratchFolder scratch;
    ChildProcess program({VANTREL_STANDALONE_PATH},
                         {{"DISPLAY", display},
                          {"JACK_DEFAULT_SERVER", "vantrel-absent-" + std::to_string(getpid())},
                          {"JACK_NO_START_SERVER", "1"},
                          {"XDG_CONFIG_HOME", scratch.path() + "/config"}},
                         scratch.path() + "/vantrel");
    const Window box = waitForTopLevel(display, "Vantrel: no JACK server", scratch);
    ASSERT_NE(box, 0u) << "no message box: " << program.standardError();
    EXPECT_FALSE(program.poll().has_value()) << "the program did not wait for the box";
    platform::x11::Connection x;
    ASSERT_TRUE(x.ok()) << x.whyNot();
    requestClose(x, box);
    auto ended = program.waitUntil(Clock::now() + 10s);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after the box was closed";
    EXPECT_TRUE(ended->exited && ended->code != 0) << ended->describe();
    EXPECT_NE(program.standardError().find("no JACK server is running"), std::string::npos);
}
} // namespace
