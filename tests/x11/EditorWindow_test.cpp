// The editor as a host shows it: the plug-in library loaded through the binary interface, its
// editor opened inside a parent window on a private Xvfb display, and the mouse simulated with
// X events sent to the panel's window. Runs on the small fixture instrument and on the product
// (once it has a panel: until then its case is skipped).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/EditorParent.h"
#include "platform/x11/X11Api.h"
#include "support/PluginFixture.h"
#include "x11/SyntheticUser.h"
#include "x11/VirtualDisplay.h"

namespace
{
using vtest::HostRecorder;
using vtest::PluginInstance;

constexpr int kSwitchParam = 11; // "FM Mod" at 161, 234 (10 x 20)
constexpr int kKnobParam = 17;   // "Cutoff" at 192, 48 (40 x 40, gearing 4)

struct Library
{
    const char* name;
    const char* path;
};

// Sends pointer events to the panel's window, as the X server would deliver them. The host's
// window sits at the screen's top left corner, the panel at its own.
class Pointer
{
  public:
    explicit Pointer(platform::x11::Connection& connection) : mX(connection) {}

    // The panel: the one child window of the host's window.
    bool find(void* parentHandle)
    {
        mPanel = x11_test::onlyChild(mX, reinterpret_cast<Window>(parentHandle));
        return mPanel != 0;
    }

    void press(int px, int py, unsigned state = 0)
    {
        x11_test::sendButton(mX, mPanel, ButtonPress, px, py, px, py, state, nextTime());
    }
    void release(int px, int py)
    {
        x11_test::sendButton(mX, mPanel, ButtonRelease, px, py, px, py, Button1Mask, nextTime());
    }
    void moveHeld(int px, int py)
    {
        x11_test::sendMotion(mX, mPanel, px, py, px, py, Button1Mask, nextTime());
    }

  private:
    // Well apart: no two presses make a double-click.
    Time nextTime() { return mTime += 1000; }

    platform::x11::Connection& mX;
    Window mPanel = 0;
    Time mTime = 1000;
};

class EditorWindowTest : public ::testing::TestWithParam<Library>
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
        mPlugin = PluginInstance::Load(GetParam().path);
        ASSERT_NE(mPlugin, nullptr);
        if (!(mPlugin->Effect()->flags & effFlagsHasEditor))
        {
            GTEST_SKIP() << GetParam().name << " has no editor in this build";
        }
        mPlugin->Start();
    }

    std::unique_ptr<platform::EditorParent> makeParent()
    {
        std::string whyNot;
        auto parent = platform::EditorParent::create(whyNot);
        EXPECT_NE(parent, nullptr) << whyNot;
        return parent;
    }

    void idle(PluginInstance& plugin, platform::EditorParent* parent, int times = 3)
    {
        for (int i = 0; i < times; ++i)
        {
            plugin.Dispatch(effEditIdle);
            if (parent != nullptr)
            {
                parent->pump();
            }
        }
    }

    // Brings a parent window to the top (the exposed panel redraws at its next idle).
    void raise(platform::EditorParent* parent)
    {
        mConnection->api().MapRaised(mConnection->display(),
                                     reinterpret_cast<Window>(parent->handle()));
        mConnection->api().Sync(mConnection->display(), False);
    }

    std::unique_ptr<platform::x11::Connection> mConnection;
    std::unique_ptr<PluginInstance> mPlugin;
};

TEST_P(EditorWindowTest, KnobDragAndSwitchClickReachTheHost)
{
    ERect* rect = nullptr;
    ASSERT_EQ(mPlugin->Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1072);
    EXPECT_EQ(rect->bottom - rect->top, 456);

    auto parent = makeParent();
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, parent->handle()), 1);
    idle(*mPlugin, parent.get());
    Pointer pointer(*mConnection);
    ASSERT_TRUE(pointer.find(parent->handle()));

    // Up by the knob's height: a quarter of the range at gearing 4.
    mPlugin->SetParameter(kKnobParam, 0.5f);
    idle(*mPlugin, parent.get());
    HostRecorder& host = mPlugin->Host();
    host.edits.clear();
    pointer.press(212, 70);
    idle(*mPlugin, parent.get());
    for (int step = 1; step <= 4; ++step)
    {
        pointer.moveHeld(212, 70 - 10 * step);
        idle(*mPlugin, parent.get());
    }
    pointer.release(212, 30);
    idle(*mPlugin, parent.get());
    EXPECT_NEAR(mPlugin->GetParameter(kKnobParam), 0.75f, 0.02f);
    ASSERT_GE(host.edits.size(), 3u);
    EXPECT_EQ(host.edits.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(host.edits.front().index, kKnobParam);
    EXPECT_EQ(host.edits.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(host.edits.back().index, kKnobParam);
    for (size_t i = 1; i + 1 < host.edits.size(); ++i)
    {
        EXPECT_EQ(host.edits[i].opcode, audioMasterAutomate);
        EXPECT_EQ(host.edits[i].index, kKnobParam);
    }

    // A press on the switch turns it over, and the host hears of it.
    const float before = mPlugin->GetParameter(kSwitchParam);
    host.automations.clear();
    pointer.press(166, 244);
    idle(*mPlugin, parent.get());
    pointer.release(166, 244);
    idle(*mPlugin, parent.get());
    const float after = mPlugin->GetParameter(kSwitchParam);
    EXPECT_NEAR(after, 1.0f - before, 1e-6f);
    ASSERT_FALSE(host.automations.empty());
    EXPECT_EQ(host.automations.back().index, kSwitchParam);
    EXPECT_FLOAT_EQ(host.automations.back().value, after);

    EXPECT_EQ(mPlugin->Dispatch(effEditClose), 1);
}

TEST_P(EditorWindowTest, ReopensAndShowsTwoInstancesAtOnce)
{
    auto second = PluginInstance::Load(GetParam().path);
    ASSERT_NE(second, nullptr);
    second->Start();
    auto parentA = makeParent();
    auto parentB = makeParent();
    ASSERT_TRUE(parentA && parentB);
    for (int round = 0; round < 3; ++round)
    {
        // Each panel is on screen (not the parent's black) as it opens; the parents overlap,
        // so each is looked at while it is on top.
        std::vector<uint32_t> pixels;
        ASSERT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, parentA->handle()), 1) << round;
        raise(parentA.get());
        idle(*mPlugin, parentA.get());
        ASSERT_TRUE(parentA->grab(0, 0, 1072, 456, pixels));
        EXPECT_NE(pixels[5 * 1072 + 500] & 0xffffff, 0u);
        ASSERT_EQ(second->Dispatch(effEditOpen, 0, 0, parentB->handle()), 1) << round;
        raise(parentB.get());
        idle(*second, parentB.get());
        idle(*mPlugin, parentA.get());
        ASSERT_TRUE(parentB->grab(0, 0, 1072, 456, pixels));
        EXPECT_NE(pixels[5 * 1072 + 500] & 0xffffff, 0u);
        EXPECT_EQ(mPlugin->Dispatch(effEditClose), 1);
        EXPECT_EQ(second->Dispatch(effEditClose), 1);
    }
    // Closing twice, idling while closed: nothing happens.
    EXPECT_EQ(mPlugin->Dispatch(effEditClose), 1);
    idle(*mPlugin, nullptr);
}

TEST_P(EditorWindowTest, SurvivesTheHostDestroyingItsWindowFirst)
{
    auto parent = makeParent();
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, parent->handle()), 1);
    idle(*mPlugin, parent.get());
    parent.reset(); // the panel's window goes with it
    idle(*mPlugin, nullptr);
    EXPECT_EQ(mPlugin->Dispatch(effEditClose), 1);

    // A window handle that names nothing: refused, not fatal.
    EXPECT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x7ffffff0)), 0);

    auto again = makeParent();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, again->handle()), 1);
    idle(*mPlugin, again.get());
    EXPECT_EQ(mPlugin->Dispatch(effEditClose), 1);
}

TEST_P(EditorWindowTest, AudioKeepsRunningWhileTheEditorOpensAndCloses)
{
    auto parent = makeParent();
    ASSERT_NE(parent, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<double> left(256);
            std::vector<double> right(256);
            while (!stop.load())
            {
                mPlugin->ProcessBlock(256, left.data(), right.data());
                blocks.fetch_add(1);
            }
        });
    for (int round = 0; round < 5; ++round)
    {
        const int before = blocks.load();
        EXPECT_EQ(mPlugin->Dispatch(effEditOpen, 0, 0, parent->handle()), 1);
        idle(*mPlugin, parent.get(), 5);
        mPlugin->SetParameter(kKnobParam, static_cast<float>(round) / 5.0f);
        idle(*mPlugin, parent.get(), 2);
        EXPECT_EQ(mPlugin->Dispatch(effEditClose), 1);
        // Wait for the audio thread to show progress, proving it was never shut out for good.
        for (int wait = 0; wait < 1000 && blocks.load() == before; ++wait)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GT(blocks.load(), before) << round;
    }
    stop.store(true);
    audio.join();
}

const Library kLibraries[] = {
    {"fixture", VANTREL_EDITOR_FIXTURE},
    {"vantrel", VANTREL_PLUGIN_PATH},
};
INSTANTIATE_TEST_SUITE_P(Libraries, EditorWindowTest, ::testing::ValuesIn(kLibraries),
                         [](const auto& entry) { return std::string(entry.param.name); });
} // namespace
