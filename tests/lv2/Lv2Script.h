#pragma once
// One script of MIDI, parameter changes and transport, played through the VST 2.4 library and
// through the LV2 bundle, each as its hosts drive it: the VST 2.4 host hands events before
// each block and answers time queries per block; the LV2 host puts events into the run's atom
// sequence and sends the transport once, leaving the plug-in to follow it.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/PluginFixture.h"
#include "support/lv2/Lv2TestHost.h"

namespace lv2test
{

// A parameter holder with the instrument's table, for its ranges and mappings.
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

struct ScriptMidi
{
    int frame;
    std::vector<uint8_t> bytes;
};

// A change at a frame (taken before the block that holds it), given as the VST 2.4 host's
// normalised value; the LV2 port takes the same value in the parameter's own units.
struct ScriptParam
{
    int frame;
    int index;
    float normalized;
};

struct Script
{
    double rate = 44100.0;
    std::vector<int> blocks{512};
    int frames = 22050;
    int nominalBlock = 512;
    int maxBlock = 4096;
    std::vector<ScriptMidi> midi;
    std::vector<ScriptParam> params;
    // 120 BPM in 4/4 from the first bar, playing.
    bool transport = false;
    // A 220 Hz sine at half scale into both inputs (float values, so both builds read them
    // alike).
    bool input = false;
};

inline std::vector<float> scriptInput(const Script& script)
{
    std::vector<float> input(static_cast<size_t>(script.frames), 0.0f);
    for (size_t i = 0; script.input && i < input.size(); ++i)
    {
        input[i] = static_cast<float>(
            0.5 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / script.rate));
    }
    return input;
}

// The blocks of a script: each block's start and length.
inline std::vector<std::pair<int, int>> scriptBlocks(const Script& script)
{
    std::vector<std::pair<int, int>> blocks;
    size_t next = 0;
    for (int done = 0; done < script.frames;)
    {
        const int length =
            std::min(script.blocks[next++ % script.blocks.size()], script.frames - done);
        blocks.emplace_back(done, length);
        done += length;
    }
    return blocks;
}

inline vtest::StereoBuffer renderVst(vtest::PluginInstance& plug, const Script& script)
{
    const std::vector<float> input = scriptInput(script);
    std::vector<double> in(input.begin(), input.end());
    vtest::StereoBuffer out;
    out.left.assign(static_cast<size_t>(script.frames), 0.0);
    out.right.assign(static_cast<size_t>(script.frames), 0.0);
    for (const auto& [start, length] : scriptBlocks(script))
    {
        for (const ScriptParam& p : script.params)
        {
            if (p.frame >= start && p.frame < start + length)
            {
                plug.SetParameter(p.index, p.normalized);
            }
        }
        for (const ScriptMidi& m : script.midi)
        {
            if (m.frame >= start && m.frame < start + length)
            {
                plug.Midi(m.frame - start, m.bytes[0], m.bytes.size() > 1 ? m.bytes[1] : 0,
                          m.bytes.size() > 2 ? m.bytes[2] : 0);
            }
        }
        VstTimeInfo& time = plug.Host().time;
        plug.Host().answerTime = script.transport;
        if (script.transport)
        {
            time = VstTimeInfo{};
            time.sampleRate = script.rate;
            time.samplePos = start;
            time.tempo = 120.0;
            time.ppqPos = start / script.rate * time.tempo / 60.0;
            time.barStartPos = std::floor(time.ppqPos / 4.0) * 4.0;
            time.timeSigNumerator = 4;
            time.timeSigDenominator = 4;
            time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                         kVstTimeSigValid;
        }
        const auto at = static_cast<size_t>(start);
        plug.ProcessBlock(length, out.left.data() + at, out.right.data() + at,
                          script.input ? in.data() + at : nullptr,
                          script.input ? in.data() + at : nullptr);
    }
    return out;
}

inline StereoFloat renderLv2(Lv2TestHost& host, const Script& script)
{
    static const TablePlug table;
    const std::vector<float> input = scriptInput(script);
    StereoFloat out;
    out.left.assign(static_cast<size_t>(script.frames), 0.0f);
    out.right.assign(static_cast<size_t>(script.frames), 0.0f);
    bool first = true;
    for (const auto& [start, length] : scriptBlocks(script))
    {
        for (const ScriptParam& p : script.params)
        {
            if (p.frame >= start && p.frame < start + length)
            {
                const IParam& param = *table.GetParam(p.index);
                host.setControl(host.parameterPort(p.index),
                                static_cast<float>(param.FromNormalized(p.normalized)));
            }
        }
        for (const ScriptMidi& m : script.midi)
        {
            if (m.frame >= start && m.frame < start + length)
            {
                host.midi(m.frame - start, m.bytes);
            }
        }
        if (first && script.transport)
        {
            host.transport(0, Transport{});
        }
        first = false;
        const auto at = static_cast<size_t>(start);
        host.run(length, out.left.data() + at, out.right.data() + at,
                 script.input ? input.data() + at : nullptr,
                 script.input ? input.data() + at : nullptr);
    }
    return out;
}

// The first sample where the LV2 render differs from the VST 2.4 render taken to single
// precision (as its float path gives it), or -1.
inline long firstDifference(const StereoFloat& lv2, const vtest::StereoBuffer& vst)
{
    for (size_t i = 0; i < lv2.left.size() && i < vst.left.size(); ++i)
    {
        if (lv2.left[i] != static_cast<float>(vst.left[i]) ||
            lv2.right[i] != static_cast<float>(vst.right[i]))
        {
            return static_cast<long>(i);
        }
    }
    return lv2.left.size() == vst.left.size() ? -1 : static_cast<long>(lv2.left.size());
}

// The first difference as text, for a failure message.
inline std::string describeDifference(const StereoFloat& lv2, const vtest::StereoBuffer& vst)
{
    const long at = firstDifference(lv2, vst);
    if (at < 0)
    {
        return "none";
    }
    const auto i = static_cast<size_t>(at);
    if (i >= lv2.left.size() || i >= vst.left.size())
    {
        return "lengths differ";
    }
    return "frame " + std::to_string(at) + ": LV2 " + std::to_string(lv2.left[i]) + " " +
           std::to_string(lv2.right[i]) + ", VST 2.4 " + std::to_string(vst.left[i]) + " " +
           std::to_string(vst.right[i]);
}

inline double rms(const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float s : signal)
    {
        sum += static_cast<double>(s) * s;
    }
    return signal.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(signal.size()));
}

} // namespace lv2test
