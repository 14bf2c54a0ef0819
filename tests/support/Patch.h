#pragma once
// Loading the plug-in with the plain patch and a few settings on top, for end-to-end tests that
// switch modulation on piece by piece. Header only: the plug-in's path is the test binary's.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/PluginFixture.h"

namespace vtest
{

// A parameter and the display text (or number in its own units) to set it to.
struct Setting
{
    int index;
    const char* text;
};

// Whatever program is loaded, the modulation section at rest: depths 0, switches off, sources
// and clocks "off", the GEG at its fastest, free-running generators, neutral processors.
inline const std::vector<Setting>& NeutralModulation()
{
    static const std::vector<Setting> kNeutral = {
        {kFmReverse, "Positive"},
        {kFmMg1, "0"},
        {kFmGeg, "0"},
        {kFmSource, "off"},
        {kPwmSource, "off"},
        {kCutoffMg1, "0"},
        {kCutoffGeg, "0"},
        {kCutoffSource, "off"},
        {kResFreq1, "0.2"},
        {kResFreq2, "0.5"},
        {kResFreq3, "0.8"},
        {kResMod, "off"},
        {kResExt, "0"},
        {kResCutoffSource, "off"},
        {kAmIntensity, "0"},
        {kMg1Wave, "Triangle"},
        {kMg1Freq, "0.2"},
        {kMg1FreqSource, "off"},
        {kMg1Select, "S/H"},
        {kMg1ModSource, "off"},
        {kMg1Host, "off"},
        {kMg2Freq, "0.2"},
        {kMg2Host, "off"},
        {kShFreq, "0.2"},
        {kShSync, "off"},
        {kShInput, "off"},
        {kShHost, "off"},
        {kGegDelay, "0"},
        {kGegAttack, "0"},
        {kGegRelease, "0"},
        {kGegAuto, "off"},
        {kGegPolarity, "Positive"},
        {kVp1A, "0"},
        {kVp1B, "0"},
        {kVp1Source, "off"},
        {kVp2A, "0"},
        {kVp2B, "0"},
        {kVp2Select, "VP2 Input"},
        {kVp2Source, "off"},
        {kClk1Source, "off"},
        {kClk2Source, "off"},
        {kTrg1Source, "0"},
        {kTrg2Source, "0"},
        {kVc1Source, "0"},
        {kVc2Source, "0"},
        {kVc3Source, "0"},
        {kVc4Source, "0"},
    };
    return kNeutral;
}

// Loads the plug-in, starts it at this rate with blocks of blockSize, sets the plain patch, the
// modulation at rest and then the settings in order. Fails the calling test (and returns nullptr)
// when loading fails or a text is refused.
inline std::unique_ptr<PluginInstance>
LoadPatched(double sampleRate, const std::vector<Setting>& patch, int blockSize = 512)
{
    auto plugin = PluginInstance::Load(VANTREL_PLUGIN_PATH);
    if (!plugin)
    {
        return plugin;
    }
    plugin->Start(sampleRate, blockSize);
    plugin->SetPlainPatch();
    std::vector<Setting> all = NeutralModulation();
    all.insert(all.end(), patch.begin(), patch.end());
    for (const Setting& s : all)
    {
        if (!plugin->SetParameterText(s.index, s.text))
        {
            ADD_FAILURE() << "parameter " << s.index << " refuses '" << s.text << "'";
            return nullptr;
        }
    }
    return plugin;
}

// A steady level on both host inputs: with "Res Mix" 1 the effect path carries their sum
// alone, so the output shows what the amplifiers and the amplitude modulation do to it.
inline std::vector<double> SteadyInput(int frames, double level)
{
    return std::vector<double>(static_cast<std::size_t>(frames), level);
}

} // namespace vtest
