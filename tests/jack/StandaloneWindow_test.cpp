// The standalone program's window on a private X display: a top-level window titled "Vantrel"
// that holds the panel, the window manager's close request quits the program in order, and a
// zoom chosen in the panel's menu resizes the window at once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "framework/graphics/PngImage.h"
#include "jack/JackTestServer.h"
#include "platform/x11/X11Api.h"
#include "x11/SyntheticUser.h"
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

// What window shows, width x height from its top left corner, as 0xRRGGBB pixels row by row;
// empty when it cannot be read.
std::vector<uint32_t> grab(platform::x11::Connection& x, Window window, int width, int height)
{
    std::vector<uint32_t> pixels;
    XImage* image = x.api().GetImage(x.display(), window, 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        return pixels;
    }
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int py = 0; py < height; ++py)
    {
        for (int px = 0; px < width; ++px)
        {
            pixels.push_back(static_cast<uint32_t>(image->f.get_pixel(image, px, py)) & 0xffffffu);
        }
    }
    image->f.destroy_image(image);
    return pixels;
}

// How many different colours every eighth pixel of a picture shows: a drawn panel many, a
// window not drawn yet one.
size_t colourCount(const std::vector<uint32_t>& pixels, int width)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 8)
    {
        if ((i / static_cast<size_t>(width)) % 8 == 0)
        {
            colours.insert(pixels[i]);
        }
    }
    return colours.size();
}

std::pair<int, int> sizeOf(platform::x11::Connection& x, Window window)
{
    XWindowAttributes attributes{};
    if (x.api().GetWindowAttributes(x.display(), window, &attributes) == 0)
    {
        return {0, 0};
    }
    return {attributes.width, attributes.height};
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

// Each test: a private X display with xwininfo to find windows on it, and a scratch folder for
// the program's settings and output.
class StandaloneWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        mDisplay = x11_test::StartVirtualDisplay(whyNot);
        if (mDisplay.empty())
        {
            GTEST_SKIP() << "no X display for the window: " << whyNot;
        }
        if (jack_test::findProgram("xwininfo").empty())
        {
            GTEST_SKIP() << "xwininfo is not installed (package x11-utils)";
        }
    }

    // A dummy JACK server, and the environment that joins the program to it on this display.
    void startServer()
    {
        mServer = std::make_unique<DummyJackServer>(mScratch);
        ASSERT_TRUE(mServer->problem().empty()) << mServer->problem();
        mEnvironment = mServer->clientEnvironment();
        mEnvironment["DISPLAY"] = mDisplay;
        mEnvironment["XDG_CONFIG_HOME"] = mScratch.path() + "/config";
    }

    std::string mDisplay;
    ScratchFolder mScratch;
    std::unique_ptr<DummyJackServer> mServer;
    std::map<std::string, std::string> mEnvironment;
};

TEST_F(StandaloneWindow, IsTitledVantrelHoldsThePanelAndClosingItQuits)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ChildProcess program({VANTREL_STANDALONE_PATH, "--name", "Windowed", "--program", "5"},
                         mEnvironment, mScratch.path() + "/vantrel");
    std::string missing;
    ASSERT_TRUE(mServer->waitForPorts({"Windowed:midi_in", "Windowed:out_left"}, 20s, missing))
        << missing << ": " << program.standardError();

    const Window window = waitForTopLevel(mDisplay, "Vantrel", mScratch);
    ASSERT_NE(window, 0u) << "no window titled \"Vantrel\" on " << mDisplay;

    platform::x11::Connection x;
    ASSERT_TRUE(x.ok()) << x.whyNot();
    XWindowAttributes attributes{};
    ASSERT_NE(x.api().GetWindowAttributes(x.display(), window, &attributes), 0);
    EXPECT_EQ(attributes.width, kPanelWidth);
    EXPECT_EQ(attributes.height, kPanelHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
    // The panel is the window's child, as in a host's window.
    const Window panel = x11_test::onlyChild(x, window);
    ASSERT_NE(panel, 0u) << "the window has no child, or more than one";
    ASSERT_NE(x.api().GetWindowAttributes(x.display(), panel, &attributes), 0);
    EXPECT_EQ(attributes.width, kPanelWidth);
    EXPECT_EQ(attributes.height, kPanelHeight);

    // The panel is drawn: many colours, not one background.
    size_t colours = 0;
    const auto drawnBy = Clock::now() + 10s;
    while (colours < 50 && Clock::now() < drawnBy)
    {
        colours = colourCount(grab(x, panel, kPanelWidth, kPanelHeight), kPanelWidth);
    }
    EXPECT_GE(colours, 50u) << "the panel shows " << colours << " colours";

    const auto sent = Clock::now();
    requestClose(x, window);
    auto ended = program.waitUntil(sent + 10s);
    const auto took = Clock::now() - sent;
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after the window was closed";
    EXPECT_TRUE(ended->success()) << ended->describe() << ": " << program.standardError();
    EXPECT_LT(took, 1s) << std::chrono::duration<double, std::milli>(took).count() << " ms";
    std::printf("window closed: quit in %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_TRUE(std::filesystem::exists(mScratch.path() +
                                        "/config/HarrowLaneMusic/vantrel-standalone.fxb"));
}

// "Zoom" > "200 %" in the panel's options menu: the program's window takes the panel's new
// size at once, tells the window manager it is the one size, and shows the panel as the
// plug-in draws it at 200 %; the next start opens at that size.
TEST_F(StandaloneWindow, ZoomChosenInTheMenuResizesTheWindowAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ChildProcess program({VANTREL_STANDALONE_PATH, "--name", "Zoomed", "--program", "5"},
                         mEnvironment, mScratch.path() + "/vantrel");
    std::string missing;
    ASSERT_TRUE(mServer->waitForPorts({"Zoomed:midi_in"}, 20s, missing))
        << missing << ": " << program.standardError();
    const Window window = waitForTopLevel(mDisplay, "Vantrel", mScratch);
    ASSERT_NE(window, 0u) << "no window titled \"Vantrel\" on " << mDisplay;

    platform::x11::Connection x;
    ASSERT_TRUE(x.ok()) << x.whyNot();
    const Window panel = x11_test::onlyChild(x, window);
    ASSERT_NE(panel, 0u);
    ASSERT_EQ(sizeOf(x, window), std::make_pair(kPanelWidth, kPanelHeight));
    size_t colours = 0;
    for (const auto drawnBy = Clock::now() + 10s; colours < 50 && Clock::now() < drawnBy;)
    {
        colours = colourCount(grab(x, panel, kPanelWidth, kPanelHeight), kPanelWidth);
    }
    ASSERT_GE(colours, 50u) << "the panel is not drawn";

    // A press on the options button opens the menu in the program; "Zoom" is its last entry:
    // up once from the bottom, into its submenu, down to "200 %".
    {
        x11_test::User user;
        constexpr int kOptionsX = 328;
        constexpr int kOptionsY = 387;
        Time time = 1000;
        for (const int type : {ButtonPress, ButtonRelease})
        {
            x11_test::sendButton(x, panel, type, kOptionsX, kOptionsY, kOptionsX, kOptionsY,
                                 type == ButtonRelease ? Button1Mask : 0, time += 1000);
        }
        const Window menu = user.waitForWindow();
        ASSERT_NE(menu, 0u) << "no options menu: " << program.standardError();
        for (const KeySym sym : {XK_Up, XK_Right, XK_Down, XK_Down, XK_Return})
        {
            user.key(menu, sym);
        }
    }

    constexpr int kZoomedWidth = 2144;
    constexpr int kZoomedHeight = 912;
    // The program's window and the panel's own are resized one after the other.
    const auto zoomed = std::make_pair(kZoomedWidth, kZoomedHeight);
    const auto resizedBy = Clock::now() + 10s;
    while ((sizeOf(x, window) != zoomed || sizeOf(x, panel) != zoomed) && Clock::now() < resizedBy)
    {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(sizeOf(x, window), zoomed) << "the window kept its size: " << program.standardError();
    EXPECT_EQ(x11_test::onlyChild(x, window), panel) << "the panel is the same window";
    EXPECT_EQ(sizeOf(x, panel), zoomed);
    // One fixed size for the window manager, as xprop reads the hints: no handles to drag the
    // window to another.
    ChildProcess hints(
        {jack_test::findProgram("xprop"), "-id", std::to_string(window), "WM_NORMAL_HINTS"},
        {{"DISPLAY", mDisplay}}, mScratch.path() + "/xprop");
    ASSERT_TRUE(hints.waitUntil(Clock::now() + 10s).has_value()) << "xprop still running";
    const std::string said = hints.standardOutput();
    EXPECT_NE(said.find("program specified minimum size: 2144 by 912"), std::string::npos) << said;
    EXPECT_NE(said.find("program specified maximum size: 2144 by 912"), std::string::npos) << said;

    // The plug-in's own picture of the same program at 200 %, drawn headless by vantrel-render.
    const std::string reference = mScratch.path() + "/panel-200.png";
    ChildProcess render({VANTREL_RENDER_PATH, "screenshot", VANTREL_PLUGIN_PATH, reference,
                         "--zoom", "200", "--program", "5"},
                        {{"DISPLAY", mDisplay}, {"XDG_CONFIG_HOME", mScratch.path() + "/render"}},
                        mScratch.path() + "/render");
    const auto rendered = render.waitUntil(Clock::now() + 30s);
    ASSERT_TRUE(rendered.has_value()) << "vantrel-render screenshot still running after 30 s";
    ASSERT_TRUE(rendered->success()) << rendered->describe() << ": " << render.standardError();
    std::ifstream file(reference, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    IImage expected;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), &expected));
    ASSERT_EQ(std::make_pair(expected.width, expected.height),
              std::make_pair(kZoomedWidth, kZoomedHeight));

    // The window shows that picture once the program has redrawn it: allow the few pixels a
    // lamp lit in one and not the other may take.
    constexpr size_t kAllowedDifferent = kZoomedWidth * kZoomedHeight / 200;
    size_t different = expected.pixels.size();
    for (const auto drawnBy = Clock::now() + 10s;
         different > kAllowedDifferent && Clock::now() < drawnBy;)
    {
        const std::vector<uint32_t> shown = grab(x, panel, kZoomedWidth, kZoomedHeight);
        if (shown.size() != expected.pixels.size())
        {
            continue;
        }
        different = 0;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            different += shown[i] != (expected.pixels[i] & 0xffffffu) ? 1 : 0;
        }
    }
    EXPECT_LE(different, kAllowedDifferent) << "pixels unlike the 200 % panel";
    std::printf("200 %% window: %zu of %d pixels unlike the plug-in's own picture\n", different,
                kZoomedWidth * kZoomedHeight);

    requestClose(x, window);
    auto ended = program.waitUntil(Clock::now() + 10s);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after the window was closed";
    EXPECT_TRUE(ended->success()) << ended->describe() << ": " << program.standardError();

    // Started again, the program opens its window at the size chosen.
    ChildProcess again({VANTREL_STANDALONE_PATH, "--name", "Zoomed"}, mEnvironment,
                       mScratch.path() + "/again");
    const Window reopened = waitForTopLevel(mDisplay, "Vantrel", mScratch);
    ASSERT_NE(reopened, 0u) << "no window the second time: " << again.standardError();
    EXPECT_EQ(sizeOf(x, reopened), zoomed);
    requestClose(x, reopened);
    ended = again.waitUntil(Clock::now() + 10s);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after the window was closed";
    EXPECT_TRUE(ended->success()) << ended->describe() << ": " << again.standardError();
}

// Started from a desktop menu with no server, the program says so in a box over its panel as
// well as on standard error, and quits when the box is closed.
TEST_F(StandaloneWindow, WithoutAServerTheWindowSaysSo)
{
    ChildProcess program({VANTREL_STANDALONE_PATH},
                         {{"DISPLAY", mDisplay},
                          {"JACK_DEFAULT_SERVER", "vantrel-absent-" + std::to_string(getpid())},
                          {"JACK_NO_START_SERVER", "1"},
                          {"XDG_CONFIG_HOME", mScratch.path() + "/config"}},
                         mScratch.path() + "/vantrel");
    const Window box = waitForTopLevel(mDisplay, "Vantrel: no JACK server", mScratch);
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
