// State and presets through lilv's own state code, as a host's session and preset menu use
// it: a session reopens exactly, its chunk is the one the VST 2.4 build reads, and a factory
// preset recalls its program as a MIDI program change does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lv2Script.h"

namespace
{
using lv2test::Lv2TestHost;
using lv2test::Script;

const std::string kChunkKey = std::string(VANTREL_LV2_URI) + "#chunk";

std::unique_ptr<Lv2TestHost> startLv2()
{
    auto host = Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    EXPECT_TRUE(host && host->instantiate());
    return host;
}

Script phrase()
{
    Script script;
    script.frames = 20000;
    script.midi = {{0, {0x90, 57, 100}},
                   {300, {0x90, 64, 80}},
                   {12000, {0x80, 57, 0}},
                   {12000, {0x80, 64, 0}}};
    return script;
}

// The instrument after a session's work: another program, two ports moved, notes played.
void work(Lv2TestHost& host)
{
    Script script;
    script.frames = 4096;
    script.midi = {{10, {0xC0, 9}}, {100, {0x90, 60, 100}}, {3000, {0x80, 60, 0}}};
    script.params = {{2048, kCutoff, 0.375f}, {2048, kWaveform, 0.0f}};
    lv2test::renderLv2(host, script);
}

TEST(Lv2State, SessionReopensExactlyAndItsChunkIsTheVstBuilds)
{
    vtest::ScopedConfigHome home;
    auto original = startLv2();
    ASSERT_TRUE(original);
    work(*original);
    const std::string session = original->saveState();
    ASSERT_NE(session.find("#chunk"), std::string::npos) << session.substr(0, 2000);

    // A new instance, as the host reopens the session.
    auto reopened = startLv2();
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->restoreState(session));
    for (int i = 0; i < kNumParams; ++i)
    {
        const int port = original->parameterPort(i);
        EXPECT_EQ(reopened->control(port), original->control(port)) << "parameter " << i;
    }
    // The session's program and its edit, not the factory program 9 nor program 0.
    const auto reopenedProperties = reopened->saveProperties();
    const std::string programKey = std::string(VANTREL_LV2_URI) + "#program";
    ASSERT_EQ(reopenedProperties.count(programKey), 1u);
    EXPECT_EQ(reopenedProperties.at(programKey).value, (std::vector<uint8_t>{9, 0, 0, 0}));

    // The VST 2.4 build takes the same chunk as its host's chunk.
    const auto properties = original->saveProperties();
    ASSERT_EQ(properties.count(kChunkKey), 1u);
    const auto& chunk = properties.at(kChunkKey);
    EXPECT_EQ(chunk.type, LV2_ATOM__Chunk);
    auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(vst);
    vst->Start(44100.0, 512);
    std::vector<uint8_t> bytes = chunk.value;
    ASSERT_EQ(vst->Dispatch(effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data()), 1);
    // A VST 2.4 host keeps the current program beside the chunk and sets it again after it.
    vst->Dispatch(effSetProgram, 0, 9);

    const Script script = phrase();
    const lv2test::StereoFloat fromSession = lv2test::renderLv2(*reopened, script);
    const vtest::StereoBuffer fromChunk = lv2test::renderVst(*vst, script);
    ASSERT_GT(lv2test::rms(fromSession.left), 1e-3);
    EXPECT_EQ(lv2test::firstDifference(fromSession, fromChunk), -1)
        << lv2test::describeDifference(fromSession, fromChunk);
}

TEST(Lv2State, PresetRecallsItsProgramAsAMidiProgramChangeDoes)
{
    vtest::ScopedConfigHome home;
    auto lv2 = startLv2();
    auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(lv2 && vst);
    vst->Start(44100.0, 512);
    const std::vector<std::string> labels = lv2->presetLabels();
    ASSERT_EQ(labels.size(), 64u);
    // Every preset loads; the last one chosen is the one that counts.
    for (const std::string& label : labels)
    {
        ASSERT_TRUE(lv2->loadPreset(label)) << label;
    }
    const int slot = 21;
    ASSERT_TRUE(lv2->loadPreset(labels[slot]));

    Script script = phrase();
    const lv2test::StereoFloat chosen = lv2test::renderLv2(*lv2, script);
    script.midi.insert(script.midi.begin(), {0, {0xC0, static_cast<uint8_t>(slot)}});
    const vtest::StereoBuffer changed = lv2test::renderVst(*vst, script);
    ASSERT_GT(lv2test::rms(chosen.left), 1e-3);
    EXPECT_EQ(lv2test::firstDifference(chosen, changed), -1)
        << lv2test::describeDifference(chosen, changed);

    // The host's controls follow the preset, and a control moved after it acts again.
    const lv2test::TablePlug table;
    int moved = 0;
    for (int i = 0; i < kNumParams; ++i)
    {
        moved +=
            lv2->control(lv2->parameterPort(i)) != static_cast<float>(table.GetParam(i)->Default());
    }
    EXPECT_GT(moved, 0);
    Script silenced;
    silenced.frames = 2048;
    silenced.params = {{0, kFinal, 0.0f}, {0, kDirect, 0.0f}};
    silenced.midi = {{0, {0x90, 60, 100}}};
    EXPECT_LT(lv2test::rms(lv2test::renderLv2(*lv2, silenced).left), 1e-9);
}
} // namespace
