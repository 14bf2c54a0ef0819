// Menus, message boxes, text entry and the path box of the X11 editor window, answered by a
// second connection that finds the window as it appears and types into it (X events sent to
// it), as a user would.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/EditorParent.h"
#include "platform/x11/X11Api.h"
#include "platform/x11/X11EditorWindow.h"
#include "x11/SyntheticUser.h"
#include "x11/VirtualDisplay.h"

namespace
{
using x11_test::User;

class QuietSink : public platform::EditorEventSink
{
  public:
    void onMouseDown(int, int, const platform::InputModifiers&) override {}
    void onMouseUp(int, int, const platform::InputModifiers&) override {}
    void onMouseMove(int, int, const platform::InputModifiers&) override {}
    void onMouseDrag(int, int, int, int, const platform::InputModifiers&) override {}
    void onMouseDoubleClick(int, int, const platform::InputModifiers&) override {}
    void onMouseWheel(int, int, const platform::InputModifiers&, int) override {}
    bool onKeyDown(int, int, int32_t) override { return false; }
    void onMouseOut() override {}
    void onExposed() override {}
};

class EntrySink : public platform::TextEntrySink
{
  public:
    void onTextEntryEnded(bool isConfirmed, const std::string& value) override
    {
        ++calls;
        confirmed = isConfirmed;
        text = value;
    }
    int calls = 0;
    bool confirmed = false;
    std::string text;
};

class UserInterfaceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        if (x11_test::StartVirtualDisplay(whyNot).empty())
        {
            GTEST_SKIP() << "no X display: " << whyNot;
        }
        mParent = platform::EditorParent::create(whyNot);
        ASSERT_NE(mParent, nullptr) << whyNot;
        ASSERT_TRUE(mWindow.open(mParent->handle(), 400, 300, &mSink));
        mParent->pump();
    }

    Window host() const { return reinterpret_cast<Window>(mParent->handle()); }

    std::unique_ptr<platform::EditorParent> mParent;
    QuietSink mSink;
    platform::x11::X11EditorWindow mWindow;
};

platform::MenuItem entry(const char* text, bool checked = false)
{
    platform::MenuItem item;
    item.text = text;
    item.checked = checked;
    return item;
}

std::vector<platform::MenuItem> sampleMenu()
{
    platform::MenuItem rule;
    rule.separator = true;
    platform::MenuItem b = entry("Beta");
    b.enabled = false;
    platform::MenuItem c = entry("Gamma");
    c.submenu = {entry("One"), entry("Two", true)};
    return {entry("Alpha"), rule, b, c};
}

// A frame and the menu's rules, one layout pixel thick, come out as thick on every side and at
// every place of a picture at each zoom (at 150 % a layout pixel covers one or two pixels).
TEST(DialogCanvas, RulesAndFramesKeepOneThicknessAtEachZoom)
{
    constexpr uint32_t kBoard = 0xff000000u;
    constexpr uint32_t kInk = 0xffffffffu;
    for (const int zoom : {100, 150, 200})
    {
        SCOPED_TRACE(zoom);
        platform::x11::Canvas canvas;
        canvas.zoom = zoom;
        canvas.resize(61, 61, kBoard);
        canvas.frame(0, 0, 61, 61, kInk);
        for (int y = 7; y < 54; y += 7)
        {
            canvas.horizontalRule(10, y, 40, kInk);
        }
        const auto lit = [&](int x, int y)
        { return canvas.pixels[static_cast<size_t>(y * canvas.width + x)] == kInk; };
        // How many pixels of ink from (x, y) on in the direction (dx, dy).
        const auto run = [&](int x, int y, int dx, int dy)
        {
            int n = 0;
            while (x >= 0 && y >= 0 && x < canvas.width && y < canvas.height && lit(x, y))
            {
                ++n;
                x += dx;
                y += dy;
            }
            return n;
        };
        const int thickness = zoom / 100;
        const int middle = canvas.width / 2;
        EXPECT_EQ(run(middle, 0, 0, 1), thickness) << "top";
        EXPECT_EQ(run(middle, canvas.height - 1, 0, -1), thickness) << "bottom";
        EXPECT_EQ(run(0, middle, 1, 0), thickness) << "left";
        EXPECT_EQ(run(canvas.width - 1, middle, -1, 0), thickness) << "right";
        for (int y = 7; y < 54; y += 7)
        {
            const int top = canvas.scaled(y);
            EXPECT_EQ(run(middle, top, 0, 1), thickness) << "the rule at " << y;
            EXPECT_FALSE(lit(middle, top - 1)) << "the rule at " << y;
        }
    }
}

// A submenu's mark, a triangle 5 x 10 layout pixels: at 100 % columns of 10, 8, 6, 4 and 2
// pixels; at every zoom each column centred on the middle row and no longer than the one
// before, so the picture stays a triangle at 150 %, where columns cover one or two pixels.
TEST(DialogCanvas, SubmenuMarkIsATriangleAtEachZoom)
{
    constexpr uint32_t kInk = 0xffffffffu;
    for (const int zoom : {100, 150, 200})
    {
        SCOPED_TRACE(zoom);
        platform::x11::Canvas canvas;
        canvas.zoom = zoom;
        canvas.resize(20, 20, 0xff000000u);
        canvas.arrowRight(5, 5, 5, 10, kInk);
        std::vector<int> columns;
        for (int x = 0; x < canvas.width; ++x)
        {
            int top = -1;
            int count = 0;
            for (int y = 0; y < canvas.height; ++y)
            {
                if (canvas.pixels[static_cast<size_t>(y * canvas.width + x)] == kInk)
                {
                    top = top < 0 ? y : top;
                    ++count;
                }
            }
            if (count == 0)
            {
                continue;
            }
            EXPECT_EQ(top + count, canvas.scaled(15) - (top - canvas.scaled(5))) << "column " << x;
            columns.push_back(count);
        }
        EXPECT_EQ(static_cast<int>(columns.size()), canvas.scaled(10) - canvas.scaled(5));
        for (size_t i = 1; i < columns.size(); ++i)
        {
            EXPECT_LE(columns[i], columns[i - 1]) << "column " << i;
        }
        if (zoom == 100)
        {
            EXPECT_EQ(columns, (std::vector<int>{10, 8, 6, 4, 2}));
        }
    }
}

TEST_F(UserInterfaceTest, MenuKeyboardSkipsRulesAndDisabledEntriesIntoSubmenus)
{
    struct Case
    {
        std::vector<KeySym> keys;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{XK_Down, XK_Down, XK_Right, XK_Down, XK_Return}, {3, 1}}, // Gamma > Two
        {{XK_Down, XK_Return}, {0}},                                // Alpha
        {{XK_Up, XK_Return, XK_Return}, {3, 0}},                    // wraps to Gamma, One
        {{XK_Down, XK_Down, XK_Right, XK_Escape, XK_Escape}, {}},   // one level per Escape
    };
    const auto items = sampleMenu();
    for (const Case& c : cases)
    {
        User user;
        x11_test::Deadline deadline(host(), "the menu");
        std::thread typing(
            [&]
            {
                const Window menu = user.waitForWindow();
                for (KeySym sym : c.keys)
                {
                    user.key(menu, sym);
                }
            });
        const platform::MenuChoice choice = mWindow.popUpMenu(items, 10, 10);
        typing.join();
        EXPECT_EQ(choice.path, c.expected);
    }
}

TEST_F(UserInterfaceTest, MenuMouseChoosesOnReleaseAndAPressOutsideDismisses)
{
    const auto items = sampleMenu();
    {
        User user;
        x11_test::Deadline deadline(host(), "the menu");
        std::thread clicking([&] { user.click(user.waitForWindow(), 30, 12); });
        EXPECT_EQ(mWindow.popUpMenu(items, 10, 10).path, std::vector<int>{0});
        clicking.join();
    }
    {
        // On the disabled entry: nothing chosen; then a press far outside closes the menu.
        User user;
        x11_test::Deadline deadline(host(), "the menu");
        std::thread clicking(
            [&]
            {
                const Window menu = user.waitForWindow();
                user.click(menu, 30, 2 + 20 + 7 + 10);
                user.click(menu, -200, -200);
            });
        EXPECT_FALSE(mWindow.popUpMenu(items, 10, 10).chosen());
        clicking.join();
    }
}

TEST_F(UserInterfaceTest, MessageBoxAnswers)
{
    struct Case
    {
        platform::MessageButtons buttons;
        KeySym key;
        platform::MessageAnswer expected;
    };
    const Case cases[] = {
        {platform::MessageButtons::YesNo, XK_Return, platform::MessageAnswer::Yes},
        {platform::MessageButtons::YesNo, XK_Escape, platform::MessageAnswer::No},
        {platform::MessageButtons::YesNo, XK_Right, platform::MessageAnswer::No}, // then Return
        {platform::MessageButtons::Ok, XK_Return, platform::MessageAnswer::Ok},
    };
    for (const Case& c : cases)
    {
        User user;
        x11_test::Deadline deadline(host(), "the message box");
        std::thread answering(
            [&]
            {
                const Window box = user.waitForWindow();
                user.key(box, c.key);
                if (c.key == XK_Right)
                {
                    user.key(box, XK_Return);
                }
            });
        platform::MessageBoxRequest request;
        request.title = "Question";
        request.text = "Replace the program in slot 12 with the one from the clipboard?";
        request.buttons = c.buttons;
        request.icon = platform::MessageIcon::Question;
        EXPECT_EQ(mWindow.messageBox(request), c.expected);
        answering.join();
    }
}

TEST_F(UserInterfaceTest, MessageBoxKeepsToTheScreenWrapsLongWordsAndExpandsTabs)
{
    constexpr int kScreenHeight = 1200; // the virtual display's
    constexpr int kOneLine = 84;        // a box of one line of text, its margins and buttons
    constexpr uint32_t kBoard = 0xff2e2e30u;
    std::string folders = "/home/someone/";
    for (int i = 0; i < 30; ++i)
    {
        folders += "folder" + std::to_string(i) + "/";
    }
    struct Case
    {
        const char* what;
        std::string text;
        int minHeight;
        int maxHeight;
    };
    const Case cases[] = {
        {"one line", "Replace it?", kOneLine, kOneLine},
        {"60 line ends", "1.3" + std::string(60, '\n') + "end", 200, kScreenHeight},
        // 4092 lines of 16 pixels once wrapped the 16-bit height round to 116 pixels.
        {"4092 line ends", "1.3" + std::string(4092, '\n') + "end", 900, kScreenHeight},
        // A path without spaces runs over several lines, not off the box's edge.
        {"a long path", folders + "bank.fxb already exists.", kOneLine + 3 * 16, 400},
        // Tabs are blank room to the next stop, not a missing letter's box.
        {"tabs", "\tYour version: \t1.2.2", kOneLine, kOneLine},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        User user;
        x11_test::Deadline deadline(host(), "the message box");
        XWindowAttributes at{};
        std::vector<uint32_t> screen;
        std::thread answering(
            [&]
            {
                const Window box = user.waitForWindow();
                at = user.found();
                // A box is mapped before it is painted: grab once its board covers most of it
                // (within a deadline; a box never painted fails the check below).
                const auto paintedBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (user.grabScreen(1280, kScreenHeight, screen) &&
                       std::chrono::steady_clock::now() < paintedBy)
                {
                    long board = 0;
                    for (int y = std::max(at.y, 0); y < std::min(at.y + at.height, kScreenHeight);
                         ++y)
                    {
                        for (int x = std::max(at.x, 0); x < std::min(at.x + at.width, 1280); ++x)
                        {
                            board += screen[static_cast<size_t>(y * 1280 + x)] == kBoard ? 1 : 0;
                        }
                    }
                    if (board * 2 > static_cast<long>(at.width) * at.height)
                    {
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                user.key(box, XK_Return);
            });
        platform::MessageBoxRequest request;
        request.title = "Question";
        request.text = c.text;
        request.buttons = platform::MessageButtons::YesNo;
        request.icon = platform::MessageIcon::Question;
        EXPECT_EQ(mWindow.messageBox(request), platform::MessageAnswer::Yes);
        answering.join();
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.y + at.height, kScreenHeight);
        EXPECT_GE(at.height, c.minHeight);
        EXPECT_LE(at.height, c.maxHeight);
        if (std::string(c.what) == "tabs" && !screen.empty())
        {
            // The text starts right of the question's sign, 60 pixels in; up to the first
            // tab stop (eight letters) its first line is bare board.
            int marked = 0;
            for (int y = at.y + 16; y < at.y + 32; ++y)
            {
                for (int x = at.x + 60; x < at.x + 60 + 40; ++x)
                {
                    marked += screen[static_cast<size_t>(y * 1280 + x)] != kBoard ? 1 : 0;
                }
            }
            EXPECT_EQ(marked, 0);
        }
    }
}

TEST_F(UserInterfaceTest, TextEntryFiltersLimitsAndEnds)
{
    struct Case
    {
        std::string typed;
        KeySym end;
        bool confirmed;
        std::string text;
    };
    const Case cases[] = {
        {"1a2.345", XK_Return, true, "12."}, // letters refused, three characters at most
        {"9", XK_Escape, false, "9"},
    };
    for (const Case& c : cases)
    {
        User user;
        EntrySink sink;
        platform::TextEntryRequest request;
        request.rect = {20, 20, 120, 40};
        request.text = "0.5";
        request.maxLength = 3;
        request.allowedCharacters = "0123456789.-";
        ASSERT_TRUE(mWindow.beginTextEntry(request, &sink));
        EXPECT_TRUE(mWindow.isTextEntryOpen());
        const Window box = user.waitForWindow(reinterpret_cast<Window>(mWindow.nativeHandle()));
        ASSERT_NE(box, 0u);
        user.typeText(box, c.typed);
        user.key(box, c.end);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sink.calls == 0 && std::chrono::steady_clock::now() < until)
        {
            mWindow.pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(sink.calls, 1) << "the entry did not end within 5 s";
        EXPECT_EQ(sink.confirmed, c.confirmed);
        if (c.confirmed)
        {
            EXPECT_EQ(sink.text, c.text);
        }
        EXPECT_FALSE(mWindow.isTextEntryOpen());
    }
    // Closing the window cancels an open entry.
    EntrySink sink;
    platform::TextEntryRequest request;
    request.rect = {20, 20, 120, 40};
    ASSERT_TRUE(mWindow.beginTextEntry(request, &sink));
    mWindow.close();
    EXPECT_EQ(sink.calls, 1);
    EXPECT_FALSE(sink.confirmed);
}

TEST_F(UserInterfaceTest, TextWiderThanItsEntryStaysInsideIt)
{
    // A run wholly right of the picture once ran backwards from its start past the end.
    platform::x11::Canvas canvas;
    canvas.resize(10, 10, 0xff000000u);
    canvas.fill(20, 2, 1, 5, 0xffffffffu);
    canvas.fill(-30, 2, 5, 5, 0xffffffffu);
    EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), 0xffffffffu), 0);

    // A program name of 60 wide letters in a field 120 pixels wide: opened (cursor past the
    // field's end), edited at both ends, confirmed whole.
    const std::string name(60, 'W');
    User user;
    EntrySink sink;
    platform::TextEntryRequest request;
    request.rect = {20, 20, 140, 38};
    request.text = name;
    request.maxLength = 255;
    ASSERT_TRUE(mWindow.beginTextEntry(request, &sink));
    const Window box = user.waitForWindow(reinterpret_cast<Window>(mWindow.nativeHandle()));
    ASSERT_NE(box, 0u);
    for (const KeySym sym : {XK_End, XK_m, XK_Home, XK_a, XK_Return})
    {
        user.key(box, sym);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sink.calls == 0 && std::chrono::steady_clock::now() < until)
    {
        mWindow.pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sink.calls, 1) << "the entry did not end within 5 s";
    EXPECT_TRUE(sink.confirmed);
    EXPECT_EQ(sink.text, "a" + name + "m");
}

TEST_F(UserInterfaceTest, PathBoxWithoutADialogProgramAddsTheExtensionAndAsksBeforeReplacing)
{
    // No zenity or kdialog on this PATH: our own box is used.
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    setenv("PATH", "/nonexistent", 1);
    const auto folder =
        std::filesystem::temp_directory_path() / ("vantrel-x11-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "taken.fxp") << "x";

    platform::FileDialogRequest request;
    request.save = true;
    request.title = "Save Program";
    request.extension = "fxp";
    request.startFolder = folder.string();
    {
        // The box starts with the folder; a new name gets the extension.
        User user;
        x11_test::Deadline deadline(host(), "the path box");
        std::thread typing(
            [&]
            {
                const Window box = user.waitForWindow();
                user.typeText(box, "fresh");
                user.key(box, XK_Return);
            });
        EXPECT_EQ(mWindow.fileDialog(request), (folder / "fresh.fxp").string());
        typing.join();
    }
    {
        // An existing file: the question comes up; No gives nothing. The same user waits for
        // it: one made after the Return could count a question already up as old, and wait
        // for it in vain.
        User user;
        x11_test::Deadline deadline(host(), "the path box and its question");
        std::thread typing(
            [&]
            {
                const Window box = user.waitForWindow();
                user.typeText(box, "taken");
                user.key(box, XK_Return);
                const Window question = user.waitForWindow();
                EXPECT_NE(question, box);
                user.key(question, XK_Escape);
            });
        EXPECT_EQ(mWindow.fileDialog(request), "");
        typing.join();
    }
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST_F(UserInterfaceTest, OnlyWebAddressesAreOpened)
{
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                                "http://", "https://exa mple.org"})
    {
        EXPECT_FALSE(mWindow.openWebAddress(address)) << address;
    }
}
} // namespace
