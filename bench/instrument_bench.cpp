// Whole-instrument throughput: one host block of 512 samples at 44100 Hz (11.6 ms of audio)
// with a number of held keys, on a plain patch and on one that runs every modulation module,
// the resonators, amplitude modulation and the ensemble.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Vantrel.h"

namespace
{
// Host callback that answers audioMasterVersion with 2400 and every other opcode with 0.
intptr_t VST2_CALLBACK QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Setting
{
    int index;
    const char* text;
};

// Parameter index and display text pairs. They are applied through effString2Parameter, so each
// one passes through the instrument's own text parsing.
const Setting kBusy[] = {
    {kFmMod, "on"},   {kFmGeg, "300"},       {kFmMg1, "40"},         {kCutoff, "0.4"},
    {kPeak, "0.6"},   {kCutoffMod, "on"},    {kCutoffGeg, "0.3"},    {kCutoffMg1, "0.2"},
    {kMg1Freq, "7"},  {kGegTrigger, "1"},    {kResIntensity, "0.6"}, {kResMod, "on"},
    {kAmMod, "on"},   {kAmIntensity, "0.3"}, {kVca1Geg, "on"},       {kResMix, "0.3"},
    {kDirect, "0.4"}, {kWaveform, "PWM"},    {kEnsemble, "on"},      {kVp1Source, "MG1"},
};

void RenderBlocks(benchmark::State& state, bool busy)
{
    // The instance keeps its settings file in a folder of its own.
    const std::string home =
        (std::filesystem::temp_directory_path() / "vantrel-bench-home").string();
    // The folder is created and both variables are set before the instance is constructed.
    std::filesystem::create_directories(home + "/config");
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("HOME", home.c_str(), 1);

    auto* synth = new Vantrel(&QuietHost);
    AEffect* effect = synth->FinishCreation();
    // Sample rate, then block size, then effMainsChanged with 1. This sequence runs before any
    // events are sent or audio is processed.
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (busy)
    {
        for (const Setting& s : kBusy)
        {
            std::string text = s.text;
            effect->dispatcher(effect, effString2Parameter, s.index, 0, text.data(), 0.0f);
        }
    }
    const int keys = static_cast<int>(state.range(0));
    // The list buffer holds the VstEvents header plus one pointer per key. Those pointers address
    // the records vector, which therefore has to stay alive until the events have been dispatched.
    // With 0 keys, numEvents is 0 and no notes are started.
    std::vector<VstMidiEvent> records(static_cast<std::size_t>(keys));
    std::vector<unsigned char> list(sizeof(VstEvents) + records.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(list.data());
    events->numEvents = keys;
    for (int k = 0; k < keys; ++k)
    {
        VstMidiEvent& e = records[static_cast<std::size_t>(k)];
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.midiData[0] = static_cast<char>(0x90);
        // Notes count upward from 24: with 64 keys they span 24..87, all inside MIDI's 0..127
        // range, all at velocity 100.
        e.midiData[1] = static_cast<char>(24 + k);
        e.midiData[2] = 100;
        events->events[k] = reinterpret_cast<VstEvent*>(&e);
    }
    effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);

    std::vector<double> in(512, 0.0), outL(512), outR(512);
    // Both input channels share one silent buffer.
    double* inputs[2] = {in.data(), in.data()};
    double* outputs[2] = {outL.data(), outR.data()};
    for (auto _ : state)
    {
        effect->processDoubleReplacing(effect, inputs, outputs, 512);
        benchmark::DoNotOptimize(outL.data());
    }
    // Items are samples: 512 per processed block.
    state.SetItemsProcessed(state.iterations() * 512);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    std::filesystem::remove_all(home);
}

void BM_InstrumentPlainBlock512(benchmark::State& state)
{
    RenderBlocks(state, false);
}
void BM_InstrumentBusyBlock512(benchmark::State& state)
{
    RenderBlocks(state, true);
}
} // namespace

BENCHMARK(BM_InstrumentPlainBlock512)->Arg(0)->Arg(8)->Arg(64);
// The busy patch is only measured with keys held.
BENCHMARK(BM_InstrumentBusyBlock512)->Arg(8)->Arg(64);
