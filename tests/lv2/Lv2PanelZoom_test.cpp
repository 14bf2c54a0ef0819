// The LV2 panel's size at each zoom, as a host learns it through ui:resize: the size the panel
// opens at (the zoom kept in the settings file), and "Zoom" chosen in the panel's options menu
// while it is open, with a host that agrees to the new size, one that refuses it and one that
// offers no ui:resize at all (then the new size is the next opening's).

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Lv2PanelHost.h"
#include "platform/EditorParent.h"
#include "platform/x11/X11Api.h"
#include "support/PluginFixture.h"
#include "x11/SyntheticUser.h"
#include "x11/VirtualDisplay.h"

namespace
{
using lv2test::UiHost;
using Size = std::pair<int, int>;

constexpr Size kSize100{1072, 456};
constexpr Size kSize200{2144, 912};

// The settings file's zoom, as the options menu writes it.
void keepZoom(const vtest::ScopedConfigHome& home, const char* percent)
{
    const std::filesystem::path folder =
        std::filesystem::path(home.Path()) / "config" / "HarrowLaneMusic";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "vantrel.ini") << "[Editor]\nZoom=" << percent << "\n";
}

// A host running the instrument and showing its panel in a window of its own on the private
// display, with or without ui:resize.
class PanelZoomTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        if (x11_test::StartVirtualDisplay(whyNot).empty())
        {
            GTEST_SKIP() << "no X display for the panel: " << whyNot;
        }
        mConnection = std::make_unique<platform::x11::Connection>();
        ASSERT_TRUE(mConnection->ok()) << mConnection->whyNot();
        mParent = platform::EditorParent::create(whyNot);
        ASSERT_NE(mParent, nullptr) << whyNot;
    }

    void TearDown() override
    {
        if (mParent)
        {
            closePanel();
        }
    }

    // The instance, after the settings file was written.
    void startPlugin()
    {
        mPlugin = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
        ASSERT_TRUE(mPlugin && mPlugin->instantiate());
        mLibrary = std::make_unique<lv2test::UiLibrary>(*mPlugin);
        mDescriptor = mLibrary->descriptor();
        ASSERT_NE(mDescriptor, nullptr);
        mIdle = static_cast<const LV2UI_Idle_Interface*>(
            mDescriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(mIdle, nullptr);
        mHost.plugin = mPlugin.get();
    }

    void openPanel(bool offerResize)
    {
        mResize = {&mHost, UiHost::resize};
        mParentFeature = {LV2_UI__parent, mParent->handle()};
        mInstanceFeature = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(mPlugin->instance())};
        mResizeFeature = {LV2_UI__resize, &mResize};
        const LV2_Feature* withResize[] = {&mParentFeature, &mInstanceFeature, &mResizeFeature,
                                           nullptr};
        const LV2_Feature* withoutResize[] = {&mParentFeature, &mInstanceFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        mUi = mDescriptor->instantiate(mDescriptor, VANTREL_LV2_URI, VANTREL_LV2_BUNDLE,
                                       UiHost::write, &mHost, &widget,
                                       offerResize ? withResize : withoutResize);
        ASSERT_NE(mUi, nullptr);
        mPanel = reinterpret_cast<Window>(widget);
        ASSERT_NE(mPanel, 0u);
        cycle();
    }

    void closePanel()
    {
        if (mUi != nullptr)
        {
            mDescriptor->cleanup(mUi);
            mUi = nullptr;
            mParent->pump();
        }
    }

    // Runs and idle calls as a host makes them, over more than one frame of the redraw rate.
    void cycle(int times = 3)
    {
        for (int i = 0; i < times; ++i)
        {
            mPlugin->run(512, mLeft.data(), mRight.data());
            EXPECT_EQ(mIdle->idle(mUi), 0);
            mParent->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Size panelSize()
    {
        XWindowAttributes attributes{};
        mConnection->api().GetWindowAttributes(mConnection->display(), mPanel, &attributes);
        return {attributes.width, attributes.height};
    }

    // "Zoom" > "200 %" in the options menu (the button at 328, 387 on the 100 % panel; "Zoom"
    // is the menu's last entry). The menu's loop runs inside the host's idle call, on this
    // thread, while the user acts from another.
    void chooseZoom200()
    {
        x11_test::User user;
        x11_test::Deadline deadline(reinterpret_cast<Window>(mParent->handle()),
                                    "the panel's options menu");
        std::thread acting(
            [&]
            {
                const Window menu = user.waitForWindow();
                for (const KeySym sym : {XK_Up, XK_Right, XK_Down, XK_Down, XK_Return})
                {
                    user.key(menu, sym);
                }
            });
        for (const int type : {ButtonPress, ButtonRelease})
        {
            x11_test::sendButton(*mConnection, mPanel, type, 328, 387, 328, 387,
                                 type == ButtonRelease ? Button1Mask : 0, mTime += 1000);
            cycle();
        }
        acting.join();
        cycle();
    }

    vtest::ScopedConfigHome mHome;
    std::unique_ptr<platform::x11::Connection> mConnection;
    std::unique_ptr<platform::EditorParent> mParent;
    std::unique_ptr<lv2test::Lv2TestHost> mPlugin;
    std::unique_ptr<lv2test::UiLibrary> mLibrary;
    const LV2UI_Descriptor* mDescriptor = nullptr;
    const LV2UI_Idle_Interface* mIdle = nullptr;
    UiHost mHost;
    LV2UI_Resize mResize{};
    LV2_Feature mParentFeature{};
    LV2_Feature mInstanceFeature{};
    LV2_Feature mResizeFeature{};
    LV2UI_Handle mUi = nullptr;
    Window mPanel = 0;
    Time mTime = 1000;
    std::vector<float> mLeft = std::vector<float>(512);
    std::vector<float> mRight = std::vector<float>(512);
};

TEST_F(PanelZoomTest, OpensAtTheKeptZoomAndSaysItsSize)
{
    const struct
    {
        const char* zoom;
        Size size;
    } cases[] = {{"100", kSize100}, {"150", {1608, 684}}, {"200", kSize200}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        keepZoom(mHome, c.zoom);
        startPlugin();
        mHost.sizes.clear();
        openPanel(true);
        EXPECT_EQ(mHost.sizes, std::vector<Size>{c.size});
        EXPECT_EQ(panelSize(), c.size);
        closePanel();
    }
}

TEST_F(PanelZoomTest, ZoomChosenInTheMenuAsksTheHostForTheNewSize)
{
    const struct
    {
        const char* host;
        bool offerResize;
        bool refuse;
    } cases[] = {
        {"agrees", true, false}, {"refuses", true, true}, {"offers no resize", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("a host that ") + c.host);
        keepZoom(mHome, "100");
        startPlugin();
        mHost.sizes.clear();
        mHost.refuseSizes = c.refuse;
        openPanel(c.offerResize);
        ASSERT_EQ(panelSize(), kSize100);
        chooseZoom200();
        if (c.offerResize)
        {
            ASSERT_EQ(mHost.sizes.size(), 2u);
            EXPECT_EQ(mHost.sizes.back(), kSize200);
        }
        else
        {
            EXPECT_TRUE(mHost.sizes.empty());
        }
        // Where the host agreed the panel is resized at once; elsewhere it keeps its size until
        // the host opens it again.
        EXPECT_EQ(panelSize(), c.refuse || !c.offerResize ? kSize100 : kSize200);
        closePanel();
        mHost.sizes.clear();
        mHost.refuseSizes = false;
        openPanel(true);
        EXPECT_EQ(mHost.sizes, std::vector<Size>{kSize200});
        EXPECT_EQ(panelSize(), kSize200);
        closePanel();
    }
}
} // namespace
