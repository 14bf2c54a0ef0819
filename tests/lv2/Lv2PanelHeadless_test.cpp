// The LV2 panel binding through the headless window: the binding and the instrument built into
// this test, driven as an LV2 host drives them, and the panel pressed and answered by script.
// A program chosen on the panel reaches the host's ports, the host taking those values back
// changes nothing, and the host's automation moves the knobs.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <lv2/midi/midi.h>

#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/lv2/Lv2Plugin.h"
#include "framework/lv2/Lv2Ui.h"
#include "instrument/Vantrel.h"
#include "platform/headless/HeadlessWindow.h"
#include "support/PluginFixture.h"
#include "support/lv2/Lv2TestHost.h"

namespace
{
// Where a press opens the program list on the panel.
constexpr int kProgramNumberX = 66;
constexpr int kProgramNumberY = 388;

std::unique_ptr<IPlugBase> makeVantrel()
{
    return std::make_unique<Vantrel>();
}

// An LV2 host's side of one in-process instance and its panel.
class HeadlessLv2 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        features = {&mapFeature, nullptr};
        plugin = lv2::Lv2Plugin::create(makeVantrel, VANTREL_LV2_URI, 44100.0, features.data());
        ASSERT_NE(plugin, nullptr);
        const lv2::PortLayout layout{2, 2, kNumParams};
        controls.resize(kNumParams);
        for (int i = 0; i < kNumParams; ++i)
        {
            controls[static_cast<size_t>(i)] =
                static_cast<float>(plugin->Plug().GetParam(i)->Default());
            plugin->connect(static_cast<uint32_t>(layout.parameter(i)),
                            &controls[static_cast<size_t>(i)]);
        }
        // An empty event input, and no room on the output.
        events.assign(8, 0);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events.data());
        sequence->atom.type = urids.map(LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        plugin->connect(static_cast<uint32_t>(layout.eventsIn()), events.data());
        for (int c = 0; c < 2; ++c)
        {
            plugin->connect(static_cast<uint32_t>(layout.audioIn(c)), silence.data());
            plugin->connect(static_cast<uint32_t>(layout.audioOut(c)), out[c].data());
        }
        plugin->activate();

        instanceFeature = {LV2_INSTANCE_ACCESS_URI, plugin};
        parentFeature = {LV2_UI__parent, &parentWindow};
        touchFeature = {LV2_UI__touch, &touch};
        uiFeatures = {&instanceFeature, &parentFeature, &touchFeature, &mapFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        ui = lv2::Lv2Ui::create(&HeadlessLv2::write, this, &widget, uiFeatures.data());
        ASSERT_NE(ui, nullptr);
        IGraphics* graphics = plugin->Plug().GetGraphics();
        ASSERT_NE(graphics, nullptr);
        window = dynamic_cast<platform::HeadlessWindow*>(graphics->Window());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(widget, window->nativeHandle());
    }
    void TearDown() override
    {
        delete ui;
        if (plugin)
        {
            plugin->deactivate();
            delete plugin;
        }
    }

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer)
    {
        auto* self = static_cast<HeadlessLv2*>(controller);
        ASSERT_EQ(format, 0u);
        ASSERT_EQ(size, sizeof(float));
        const int param = static_cast<int>(port) - self->plugin->parameterPort(0);
        ASSERT_GE(param, 0);
        ASSERT_LT(param, kNumParams);
        const float value = *static_cast<const float*>(buffer);
        self->written[param] = value;
        // The host's port takes the value; the plug-in reads it at its next run.
        self->controls[static_cast<size_t>(param)] = value;
    }

    void run() { plugin->run(512); }
    std::vector<double> values()
    {
        std::vector<double> v;
        for (int i = 0; i < kNumParams; ++i)
        {
            v.push_back(plugin->Plug().GetParam(i)->Value());
        }
        return v;
    }

    vtest::ScopedConfigHome home;
    lv2test::UridTable urids;
    LV2_Feature mapFeature{LV2_URID__map, urids.mapFeature()};
    std::vector<const LV2_Feature*> features;
    lv2::Lv2Plugin* plugin = nullptr;
    std::vector<float> controls;
    std::vector<uint64_t> events;
    std::vector<float> silence = std::vector<float>(512, 0.0f);
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    unsigned long parentWindow = 1;
    LV2UI_Touch touch{nullptr, [](LV2UI_Feature_Handle, uint32_t, bool) {}};
    LV2_Feature instanceFeature{};
    LV2_Feature parentFeature{};
    LV2_Feature touchFeature{};
    std::vector<const LV2_Feature*> uiFeatures;
    lv2::Lv2Ui* ui = nullptr;
    platform::HeadlessWindow* window = nullptr;
    std::map<int, float> written;
};

TEST_F(HeadlessLv2, AProgramChosenOnThePanelReachesTheHostsPortsAndComesBackAsNoChange)
{
    run();
    EXPECT_EQ(ui->idle(), 0);
    written.clear();
    // The program list: group "00 - 15", program 5.
    window->scriptMenuChoice({0, 5});
    window->click(kProgramNumberX, kProgramNumberY);
    EXPECT_EQ(ui->idle(), 0);
    ASSERT_EQ(plugin->Plug().GetCurrentPresetIdx(), 5);
    EXPECT_EQ(plugin->Plug().GetPreset(5)->name, "PAD: S&H Pad") << "the factory bank";
    // Every parameter was written, with the program's value.
    const std::vector<double> chosen = values();
    ASSERT_EQ(written.size(), static_cast<size_t>(kNumParams));
    for (const auto& [param, value] : written)
    {
        EXPECT_EQ(value, static_cast<float>(chosen[static_cast<size_t>(param)])) << param;
    }
    // The host hands the values back through the ports: the instrument keeps its own, exact.
    run();
    run();
    EXPECT_EQ(values(), chosen);
}

TEST_F(HeadlessLv2, TheHostsAutomationMovesTheKnob)
{
    IGraphics* graphics = plugin->Plug().GetGraphics();
    IControl* knob = nullptr;
    for (int i = 0; i < graphics->NControls(); ++i)
    {
        if (graphics->GetControl(i)->ParamIdx() == kCutoff)
        {
            knob = graphics->GetControl(i);
        }
    }
    ASSERT_NE(knob, nullptr);
    for (float value : {0.25f, 0.8f})
    {
        controls[kCutoff] = value;
        run();
        EXPECT_EQ(ui->idle(), 0);
        EXPECT_DOUBLE_EQ(knob->GetValue(), plugin->Plug().GetParam(kCutoff)->ToNormalized(value));
    }
    // The host's own change is not written back to it.
    EXPECT_EQ(written.count(kCutoff), 0u);
}
} // namespace

// A change the instrument makes on the audio thread (a learned controller moving a knob)
// waits for the UI thread and reaches the host's port at the panel's next idle.
TEST_F(HeadlessLv2, AChangeMadeInARunReachesThePortAtTheNextIdle)
{
    auto& synth = static_cast<Vantrel&>(plugin->Plug());
    synth.SetLearnEntry(20, kCutoff);
    written.clear();
    // Controller 20 at 100 in the next run's events.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events.data());
    auto* event = reinterpret_cast<LV2_Atom_Event*>(sequence + 1);
    event->time.frames = 0;
    event->body.type = urids.map(LV2_MIDI__MidiEvent);
    event->body.size = 3;
    const uint8_t controller[3] = {0xB0, 20, 100};
    std::memcpy(event + 1, controller, 3);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
    std::thread audio([this] { run(); });
    audio.join();
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    const double learned = plugin->Plug().GetParam(kCutoff)->Value();
    EXPECT_DOUBLE_EQ(learned, 100.0 / 127.0);
    EXPECT_TRUE(written.empty()) << "written on the audio thread";
    EXPECT_EQ(ui->idle(), 0);
    ASSERT_EQ(written.count(kCutoff), 1u);
    EXPECT_EQ(written[kCutoff], static_cast<float>(learned));
    run();
    EXPECT_EQ(plugin->Plug().GetParam(kCutoff)->Value(), learned);
}
