// The bundle as a host reads it through lilv: the presets are the factory programs under the
// names the VST 2.4 build gives them, and every control port describes its parameter in the
// parameter's own units.

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/PluginFixture.h"
#include "support/lv2/Lv2TestHost.h"

namespace
{
// A parameter holder with the instrument's table, for its ranges and display texts.
class TablePlug : public IPlugBase
{
  public:
    TablePlug() : IPlugBase(Config()) { DefineParameterTable(*this); }
    static IPlugConfig Config()
    {
        IPlugConfig config;
        config.nParams = kNumParams;
        return config;
    }
};

TEST(Lv2Bundle, PresetsAreTheFactoryProgramsInSlotOrder)
{
    vtest::ScopedConfigHome home;
    auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    auto host = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    ASSERT_TRUE(vst && host);
    const std::vector<std::string> labels = host->presetLabels();
    ASSERT_EQ(labels.size(), 64u);
    for (int slot = 0; slot < 64; ++slot)
    {
        char name[64] = {};
        vst->Dispatch(effGetProgramNameIndexed, slot, 0, name);
        // VST 2.4 hands names over in 24 bytes; LV2 has room for the whole name.
        const std::string& label = labels[static_cast<size_t>(slot)];
        EXPECT_EQ(label.substr(0, std::min<size_t>(label.size(), 23)), name) << "slot " << slot;
    }
}

TEST(Lv2Bundle, EachControlPortDescribesItsParameter)
{
    auto host = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    ASSERT_TRUE(host);
    const TablePlug table;
    LilvWorld* world = host->world();
    const LilvPlugin* plugin = host->plugin();
    LilvNode* integer = lilv_new_uri(world, LV2_CORE__integer);
    LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
    LilvNode* enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (int i = 0; i < kNumParams; ++i)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        const IParam& param = *table.GetParam(i);
        const auto index = static_cast<uint32_t>(host->parameterPort(i));
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(lilv_node_as_string(name), param.Name());
        lilv_node_free(name);
        EXPECT_EQ(minimum[index], static_cast<float>(param.Min()));
        EXPECT_EQ(maximum[index], static_cast<float>(param.Max()));
        EXPECT_EQ(defaults[index], static_cast<float>(param.Default()));
        const bool isSwitch = param.GetKind() == IParam::Kind::Switch;
        const bool isList = param.GetKind() == IParam::Kind::Enumerated;
        EXPECT_EQ(lilv_port_has_property(plugin, port, integer), isSwitch || isList);
        EXPECT_EQ(lilv_port_has_property(plugin, port, toggled), isSwitch);
        EXPECT_EQ(lilv_port_has_property(plugin, port, enumeration), isList);
        // Scale points: one per display text, labelled with it, at its value.
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        int count = 0;
        LILV_FOREACH(scale_points, p, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get(points, p);
            const int value =
                static_cast<int>(lilv_node_as_float(lilv_scale_point_get_value(point)));
            const char* text = param.DisplayTextAt(value);
            ASSERT_NE(text, nullptr) << "a scale point at " << value;
            EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(point)), text);
            ++count;
        }
        lilv_scale_points_free(points);
        EXPECT_EQ(count, param.NDisplayTexts());
    }
    lilv_node_free(integer);
    lilv_node_free(toggled);
    lilv_node_free(enumeration);
}
} // namespace
