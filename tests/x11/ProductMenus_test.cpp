// The product's options menu and a source selector on the X display, as a musician uses them:
// the plug-in loaded through the binary interface, its editor opened in a host's window, the
// menu opened by a press on the panel, an entry chosen with the mouse or the keyboard in the
// menu's own windows, and the outcome read back through the host interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/EditorParent.h"
#include "platform/png/PngFile.h"
#include "support/PluginFixture.h"
#include "x11/SyntheticUser.h"
#include "x11/VirtualDisplay.h"

namespace
{
using vtest::PluginInstance;
using x11_test::User;

constexpr int kFmSource = 15; // the "Source" plug of the FM section, 22 x 18 at 691, 148
constexpr int kCutoff = 17;
constexpr int kOptionsX = 328; // the options button, 304..352 x 377..397
constexpr int kOptionsY = 387;
constexpr int kFmSourceX = 702;
constexpr int kFmSourceY = 157;

// The middle of a menu row: menus start 2 pixels down, rows are 20 high and rules 7.
constexpr int rowY(int row, int rules = 0)
{
    return 2 + 20 * row + 7 * rules + 10;
}

// The screen with the panel at its top left and the menus open, for a person to look at, under
// the build folder's screenshots/.
void picture(User& user, const char* name, int width = 1200, int height = 760)
{
    // The menu draws on its own thread's next pass through its events.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(user.grabScreen(width, height, pixels));
    const std::string folder = std::string(VANTREL_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const platform::RasterView view{pixels.data(), width, height, width};
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(folder + "/" + name + ".png", view, &error)) << error;
}

class ProductMenusTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        if (x11_test::StartVirtualDisplay(whyNot).empty())
        {
            GTEST_SKIP() << "no X display for the editor: " << whyNot;
        }
        mConnection = std::make_unique<platform::x11::Connection>();
        ASSERT_TRUE(mConnection->ok()) << mConnection->whyNot();
        mPlugin = PluginInstance::Load(VANTREL_PLUGIN_PATH);
        ASSERT_NE(mPlugin, nullptr);
        if (!(mPlugin->Effect()->flags & effFlagsHasEditor))
        {
            GTEST_SKIP() << "the product has no editor in this build";
        }
        mPlugin->Start();
        mParent = platform::EditorParent::create(whyNot);
        ASSERT_NE(mParent, nullptr) << whyNot;
        ASSERT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, mParent->handle()), 1);
        idle();
        mPanel = x11_test::onlyChild(*mConnection, reinterpret_cast<Window>(mParent->handle()));
        ASSERT_NE(mPanel, 0u);
    }

    void TearDown() override
    {
        if (mPlugin && mParent)
        {
            mPlugin->Dispatch(effEditClose);
            mParent->pump();
        }
    }

    // Idle calls as a host makes them, over more than one frame of the panel's redraw rate.
    void idle(int times = 3)
    {
        for (int i = 0; i < times; ++i)
        {
            mPlugin->Dispatch(effEditIdle);
            mParent->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // A click on the panel at x, y while `user` acts on the windows it opens. The menu's loop
    // runs inside the editor's handling of the press, on this thread, until the user is done.
    void clickWhile(int x, int y, const std::function<void(User&)>& act)
    {
        User user;
        x11_test::Deadline deadline(reinterpret_cast<Window>(mParent->handle()),
                                    "the panel's menu");
        std::thread acting([&] { act(user); });
        for (const int type : {ButtonPress, ButtonRelease})
        {
            x11_test::sendButton(*mConnection, mPanel, type, x, y, x, y,
                                 type == ButtonRelease ? Button1Mask : 0, mTime += 1000);
            idle();
        }
        acting.join();
        idle();
    }

    int program() { return static_cast<int>(mPlugin->Dispatch(effGetProgram)); }

    std::string programName()
    {
        char name[64] = {};
        mPlugin->Dispatch(effGetProgramName, 0, 0, name);
        return name;
    }

    // Settings the menu saves go to a scratch folder, not the user's.
    vtest::ScopedConfigHome mHome;
    std::unique_ptr<platform::x11::Connection> mConnection;
    std::unique_ptr<PluginInstance> mPlugin;
    std::unique_ptr<platform::EditorParent> mParent;
    Window mPanel = 0;
    Time mTime = 1000;
};

TEST_F(ProductMenusTest, SelectorChosenWithTheMouseAndWithTheKeyboard)
{
    struct Case
    {
        const char* how;
        std::function<void(User&)> act;
    };
    // "Extern" (third row) opens its submenu; its third entry is "PB+".
    const Case cases[] = {
        {"mouse",
         [](User& user)
         {
             const Window menu = user.waitForWindow();
             user.move(menu, 30, rowY(2));
             const Window submenu = user.waitForWindow();
             ASSERT_NE(submenu, 0u);
             user.move(submenu, 30, rowY(2));
             picture(user, "x11-selector-menu");
             user.click(submenu, 30, rowY(2));
         }},
        {"keyboard",
         [](User& user)
         {
             const Window menu = user.waitForWindow();
             for (const KeySym sym : {XK_Down, XK_Down, XK_Down, XK_Right, XK_Down, XK_Down})
             {
                 user.key(menu, sym);
             }
             // Keys go to the deepest open level whichever menu window they reach.
             user.key(menu, XK_Return);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        mPlugin->SetParameterValue(kFmSource, 0);
        idle();
        ASSERT_EQ(mPlugin->ParameterDisplay(kFmSource), "off");
        mPlugin->Host().automations.clear();
        clickWhile(kFmSourceX, kFmSourceY, c.act);
        EXPECT_EQ(mPlugin->ParameterDisplay(kFmSource), "PB+");
        ASSERT_FALSE(mPlugin->Host().automations.empty());
        EXPECT_EQ(mPlugin->Host().automations.back().index, kFmSource);
    }
}

TEST_F(ProductMenusTest, OptionsMenuInitializesWithTheMouseAndIgnoresProgramChangesByKeyboard)
{
    // Mouse: "Init Program", third row, then the question answered Yes with Return.
    mPlugin->Dispatch(effSetProgram, 0, 5);
    const std::string before = programName();
    ASSERT_NE(before, "Init");
    mPlugin->SetParameter(kCutoff, 0.123f);
    idle();
    clickWhile(kOptionsX, kOptionsY,
               [](User& user)
               {
                   const Window menu = user.waitForWindow();
                   user.click(menu, 40, rowY(2));
                   const Window question = user.waitForWindow();
                   ASSERT_NE(question, 0u);
                   picture(user, "x11-message-box");
                   user.key(question, XK_Return);
               });
    EXPECT_EQ(program(), 5);
    EXPECT_EQ(programName(), "Init");
    EXPECT_NE(mPlugin->GetParameter(kCutoff), 0.123f);

    // A program change from the host still selects programs...
    mPlugin->Midi(0, 0xC0, 7, 0);
    mPlugin->Render(512);
    ASSERT_EQ(program(), 7);

    // ...until "Global MIDI Settings..." > "Ignore Program Change" is chosen with the keys:
    // up from the bottom over "Zoom", "Go Online...", "Save Configuration" and "Reload
    // Configuration".
    clickWhile(kOptionsX, kOptionsY,
               [](User& user)
               {
                   const Window menu = user.waitForWindow();
                   for (const KeySym sym : {XK_Up, XK_Up, XK_Up, XK_Up, XK_Up, XK_Right, XK_Down})
                   {
                       user.key(menu, sym);
                   }
                   picture(user, "x11-options-menu");
                   user.key(menu, XK_Return);
               });
    mPlugin->Midi(0, 0xC0, 9, 0);
    mPlugin->Render(512);
    EXPECT_EQ(program(), 7);
}

TEST_F(ProductMenusTest, ZoomChosenInTheMenuResizesTheOpenWindow)
{
    auto panelSize = [this]
    {
        XWindowAttributes attributes{};
        mConnection->api().GetWindowAttributes(mConnection->display(), mPanel, &attributes);
        return std::make_pair(attributes.width, attributes.height);
    };
    ASSERT_EQ(panelSize(), std::make_pair(1072, 456));
    const auto sizeOf = [this](Window window)
    {
        XWindowAttributes attributes{};
        mConnection->api().GetWindowAttributes(mConnection->display(), window, &attributes);
        return std::make_pair(attributes.width, attributes.height);
    };
    // The options menu's size at 100 %, then dismissed.
    std::pair<int, int> menuAt100;
    clickWhile(kOptionsX, kOptionsY,
               [&](User& user)
               {
                   const Window menu = user.waitForWindow();
                   menuAt100 = sizeOf(menu);
                   user.key(menu, XK_Escape);
               });
    // "Zoom" is the last entry: up once from the bottom, into its submenu, down to "200 %".
    clickWhile(kOptionsX, kOptionsY,
               [](User& user)
               {
                   const Window menu = user.waitForWindow();
                   for (const KeySym sym : {XK_Up, XK_Right, XK_Down, XK_Down, XK_Return})
                   {
                       user.key(menu, sym);
                   }
               });
    const auto& asked = mPlugin->Host().sizeRequests;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].width, 2144);
    EXPECT_EQ(asked[0].height, 912);
    EXPECT_EQ(panelSize(), std::make_pair(2144, 912));
    ERect* rect = nullptr;
    mPlugin->Dispatch(effEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 2144);
    EXPECT_EQ(rect->bottom - rect->top, 912);
    // The options button is at twice its place now: a press there opens the menu again, drawn
    // at twice the size (its rows exactly, its width as its texts measure at twice the font
    // size); its first size entry takes the panel back to 100 %.
    std::pair<int, int> menuAt200;
    clickWhile(kOptionsX * 2, kOptionsY * 2,
               [&](User& user)
               {
                   const Window menu = user.waitForWindow();
                   menuAt200 = sizeOf(menu);
                   picture(user, "x11-options-menu-200", 2400, 1200);
                   for (const KeySym sym : {XK_Up, XK_Right, XK_Return})
                   {
                       user.key(menu, sym);
                   }
               });
    EXPECT_EQ(panelSize(), std::make_pair(1072, 456));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(menuAt200.second, 2 * menuAt100.second);
    EXPECT_NEAR(menuAt200.first, 2 * menuAt100.first, 2 * menuAt100.first / 20);
}

// At 150 % the options menu, its question box and the program name's entry are drawn half as
// large again: the menu's rows exactly (its width as its texts measure at the larger font), the
// box and the entry as their layout. Pictures of both sizes under screenshots/ for a person to
// compare.
TEST_F(ProductMenusTest, MenuQuestionAndNameEntryAt150Percent)
{
    const auto sizeOf = [this](Window window)
    {
        XWindowAttributes attributes{};
        mConnection->api().GetWindowAttributes(mConnection->display(), window, &attributes);
        return std::make_pair(attributes.width, attributes.height);
    };
    struct Sizes
    {
        std::pair<int, int> menu, question, entry;
    };
    // The options menu with "Zoom" open, "Init Program"'s question (answered No), and the entry
    // a press on the program's name opens (left with Escape), at the panel's current zoom.
    const auto look = [&](int percent, const std::string& suffix)
    {
        Sizes sizes;
        const auto at = [percent](int v) { return v * percent / 100; };
        clickWhile(at(kOptionsX), at(kOptionsY),
                   [&](User& user)
                   {
                       const Window menu = user.waitForWindow();
                       sizes.menu = sizeOf(menu);
                       user.key(menu, XK_Up);
                       user.key(menu, XK_Right);
                       ASSERT_NE(user.waitForWindow(), 0u);
                       picture(user, ("x11-zoom-menu" + suffix).c_str(), 2400, 1200);
                       user.key(menu, XK_Escape);
                       user.key(menu, XK_Escape);
                   });
        clickWhile(at(kOptionsX), at(kOptionsY),
                   [&](User& user)
                   {
                       const Window menu = user.waitForWindow();
                       user.click(menu, at(40), at(rowY(2)));
                       const Window question = user.waitForWindow();
                       ASSERT_NE(question, 0u);
                       sizes.question = sizeOf(question);
                       picture(user, ("x11-message-box" + suffix).c_str(), 2400, 1200);
                       user.key(question, XK_Escape);
                   });
        User user;
        for (const int type : {ButtonPress, ButtonRelease})
        {
            x11_test::sendButton(*mConnection, mPanel, type, at(200), at(387), at(200), at(387),
                                 type == ButtonRelease ? Button1Mask : 0, mTime += 1000);
            idle();
        }
        const Window entry = user.waitForWindow(mPanel);
        EXPECT_NE(entry, 0u) << "no entry for the program's name";
        sizes.entry = sizeOf(entry);
        picture(user, ("x11-name-entry" + suffix).c_str(), 2400, 1200);
        user.key(entry, XK_Escape);
        idle();
        return sizes;
    };
    const Sizes at100 = look(100, "");
    // "Zoom" > "150 %": up once from the bottom, into its submenu, down once.
    clickWhile(kOptionsX, kOptionsY,
               [](User& user)
               {
                   const Window menu = user.waitForWindow();
                   for (const KeySym sym : {XK_Up, XK_Right, XK_Down, XK_Return})
                   {
                       user.key(menu, sym);
                   }
               });
    ASSERT_EQ(sizeOf(mPanel), std::make_pair(1608, 684));
    const Sizes at150 = look(150, "-150");
    EXPECT_EQ(at150.menu.second, at100.menu.second * 3 / 2);
    EXPECT_NEAR(at150.menu.first, at100.menu.first * 3 / 2, at100.menu.first * 3 / 40);
    EXPECT_NEAR(at150.question.first, at100.question.first * 3 / 2, at100.question.first / 10);
    EXPECT_NEAR(at150.question.second, at100.question.second * 3 / 2, at100.question.second / 10);
    // The entry's edges at 150 % of theirs (107 and 296 across: 160 and 444).
    EXPECT_NEAR(at150.entry.first, at100.entry.first * 3 / 2, 1);
    EXPECT_NEAR(at150.entry.second, at100.entry.second * 3 / 2, 1);
}

// A menu is the host's window's: when the host destroys that window, or closes the editor from
// a thread of its own, the menu goes and the host's threads go on without anyone pressing a key.
TEST_F(ProductMenusTest, AMenuEndsWhenTheHostDestroysItsWindowOrClosesFromAnotherThread)
{
    const auto exists = [](Window window)
    {
        platform::x11::Connection x;
        XWindowAttributes attributes{};
        return x.api().GetWindowAttributes(x.display(), window, &attributes) != 0 &&
               x.errorCount() == 0;
    };
    Window menu = 0;
    // From another thread: the close returns while the menu is still up, without a key.
    bool closed = false;
    clickWhile(kOptionsX, kOptionsY,
               [&](User& user)
               {
                   menu = user.waitForWindow();
                   ASSERT_NE(menu, 0u);
                   auto closing = std::async(std::launch::async,
                                             [&] { return mPlugin->Dispatch(effEditClose); });
                   closed = closing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
                   if (!closed)
                   {
                       user.key(menu, XK_Escape); // unwinds the test, which has failed
                   }
                   closing.wait();
               });
    EXPECT_TRUE(closed) << "effEditClose waited for the menu to be dismissed";
    EXPECT_FALSE(exists(menu)) << "the menu outlived the editor";

    // The host destroys its window while the menu is up.
    ASSERT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, mParent->handle()), 1);
    idle();
    mPanel = x11_test::onlyChild(*mConnection, reinterpret_cast<Window>(mParent->handle()));
    ASSERT_NE(mPanel, 0u);
    clickWhile(kOptionsX, kOptionsY,
               [&](User& user)
               {
                   menu = user.waitForWindow();
                   platform::x11::Connection host;
                   host.api().DestroyWindow(host.display(),
                                            reinterpret_cast<Window>(mParent->handle()));
                   host.api().Sync(host.display(), False);
               });
    EXPECT_FALSE(exists(menu)) << "the menu stayed on screen over nothing";
}

} // namespace
