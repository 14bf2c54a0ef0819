// The LV2 panel as a host shows it: the UI found through lilv, instantiated from the bundle's
// binary with instance access to the running plug-in and the host's X11 window as its parent
// (a private Xvfb display), driven by the idle interface; a knob dragged with X events sent
// to the panel reaches the host as port writes between touch calls.

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <string>
#include <vector>

#include "Lv2PanelHost.h"
#include "Lv2Script.h"
#include "platform/EditorParent.h"
#include "platform/x11/X11Api.h"
#include "x11/SyntheticUser.h"
#include "x11/VirtualDisplay.h"

namespace
{
constexpr int kKnobParam = kCutoff; // at 192, 48 on the panel (40 x 40, gearing 4)

using lv2test::UiHost;

TEST(Lv2Panel, OpensInTheHostsWindowAndAKnobDragReachesThePort)
{
    std::string whyNot;
    if (x11_test::StartVirtualDisplay(whyNot).empty())
    {
        GTEST_SKIP() << "no X display for the panel: " << whyNot;
    }
    vtest::ScopedConfigHome home;
    platform::x11::Connection connection;
    ASSERT_TRUE(connection.ok()) << connection.whyNot();
    auto plugin = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    ASSERT_TRUE(plugin && plugin->instantiate());
    lv2test::UiLibrary library(*plugin);
    EXPECT_EQ(library.uri(), std::string(VANTREL_LV2_URI) + "#ui");
    const LV2UI_Descriptor* descriptor = library.descriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(library.descriptor(1), nullptr);
    EXPECT_EQ(std::string(descriptor->URI), library.uri());

    std::string parentWhyNot;
    auto parent = platform::EditorParent::create(parentWhyNot);
    ASSERT_NE(parent, nullptr) << parentWhyNot;
    UiHost host;
    host.plugin = plugin.get();
    LV2UI_Resize resize{&host, UiHost::resize};
    LV2UI_Touch touch{&host, UiHost::touch};
    LV2_Feature parentFeature{LV2_UI__parent, parent->handle()};
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI,
                                lilv_instance_get_handle(plugin->instance())};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    LV2_Feature touchFeature{LV2_UI__touch, &touch};
    LV2_Feature mapFeature{LV2_URID__map, plugin->urids().mapFeature()};

    // Without instance access or without a parent window there is no panel to make.
    const LV2_Feature* noInstance[] = {&parentFeature, &mapFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(descriptor->instantiate(descriptor, VANTREL_LV2_URI, VANTREL_LV2_BUNDLE,
                                      UiHost::write, &host, &widget, noInstance),
              nullptr);
    const LV2_Feature* noParent[] = {&instanceFeature, &mapFeature, nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, VANTREL_LV2_URI, VANTREL_LV2_BUNDLE,
                                      UiHost::write, &host, &widget, noParent),
              nullptr);

    const LV2_Feature* features[] = {&parentFeature, &instanceFeature, &resizeFeature,
                                     &touchFeature,  &mapFeature,      nullptr};
    LV2UI_Handle ui = descriptor->instantiate(descriptor, VANTREL_LV2_URI, VANTREL_LV2_BUNDLE,
                                              UiHost::write, &host, &widget, features);
    ASSERT_NE(ui, nullptr);
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(host.sizes, (std::vector<std::pair<int, int>>{{1072, 456}}));

    std::vector<float> left(512), right(512);
    auto cycle = [&](int times = 3)
    {
        for (int i = 0; i < times; ++i)
        {
            plugin->run(512, left.data(), right.data());
            EXPECT_EQ(idle->idle(ui), 0);
            parent->pump();
        }
    };
    // The host automates the knob to the middle; then a drag up by the knob's height moves it
    // by a quarter of its range (gearing 4).
    const int port = plugin->parameterPort(kKnobParam);
    plugin->setControl(port, 0.5f);
    cycle();
    const Window panel =
        x11_test::onlyChild(connection, reinterpret_cast<Window>(parent->handle()));
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(reinterpret_cast<Window>(widget), panel);
    Time time = 1000;
    x11_test::sendButton(connection, panel, ButtonPress, 212, 70, 212, 70, 0, time += 1000);
    cycle();
    for (int step = 1; step <= 4; ++step)
    {
        x11_test::sendMotion(connection, panel, 212, 70 - 10 * step, 212, 70 - 10 * step,
                             Button1Mask, time += 1000);
        cycle();
    }
    x11_test::sendButton(connection, panel, ButtonRelease, 212, 30, 212, 30, Button1Mask,
                         time += 1000);
    cycle();

    ASSERT_GE(host.touches.size(), 2u);
    EXPECT_EQ(host.touches.front().port, static_cast<uint32_t>(port));
    EXPECT_TRUE(host.touches.front().grabbed);
    EXPECT_EQ(host.touches.back().port, static_cast<uint32_t>(port));
    EXPECT_FALSE(host.touches.back().grabbed);
    ASSERT_FALSE(host.writes.empty());
    for (const UiHost::Write& write : host.writes)
    {
        EXPECT_EQ(write.port, static_cast<uint32_t>(port));
    }
    EXPECT_NEAR(host.writes.back().value, 0.75f, 0.02f);
    EXPECT_EQ(plugin->control(port), host.writes.back().value);

    descriptor->cleanup(ui);
    parent->pump();
    EXPECT_EQ(x11_test::onlyChild(connection, reinterpret_cast<Window>(parent->handle())), 0u);
    // The instance plays on without its panel.
    plugin->run(512, left.data(), right.data());
}
} // namespace
