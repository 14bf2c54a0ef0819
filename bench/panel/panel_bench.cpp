// The instrument's own panel with its real artwork (the library's embedded PNGs), on the
// headless window.
//
// BM_PanelFullDraw/Z: every control of the panel drawn (a window opening, a program change),
// at a zoom of Z percent.
// BM_PanelIdleNothingChanged/Z: the host's editor idle on an unchanged panel: the LEDs checked,
// pushed values taken, dirty controls redrawn (counter "drawn" must stay 0).
// BM_InstrumentThroughput: 512-frame blocks with eight notes held; Arg 0 without an open editor
// or automation, Arg 1 with "Cutoff" automated by the host every block and no window, Arg 2 the
// same with the panel open and a user-interface thread idling it 25 times a second, Arg 3 the
// same at 200 % with the whole panel redrawn at every idle (the worst a user can cause).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "platform/headless/HeadlessWindow.h"
#include "vst2/vst2.h"

namespace
{
constexpr int kBlock = 512;

struct Panel
{
    Panel()
    {
        plug = std::make_unique<Vantrel>();
        effect = IPlugVST::Create(nullptr, *plug);
        gui = plug->GetGraphics();
    }
    void open(int zoom = 100)
    {
        gui->SetZoom(zoom);
        gui->OpenWindow(nullptr, std::make_unique<platform::HeadlessWindow>());
        gui->DrawAll();
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    std::unique_ptr<Vantrel> plug;
    AEffect* effect = nullptr;
    IGraphics* gui = nullptr;
};

void BM_PanelFullDraw(benchmark::State& state)
{
    Panel panel;
    panel.open(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        panel.gui->DrawAll();
        benchmark::DoNotOptimize(panel.gui->Raster());
    }
    state.counters["controls"] = panel.gui->LastDrawCount();
}
BENCHMARK(BM_PanelFullDraw)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PanelIdleNothingChanged(benchmark::State& state)
{
    Panel panel;
    panel.open(static_cast<int>(state.range(0)));
    panel.gui->Redraw();
    int drawn = 0;
    for (auto _ : state)
    {
        panel.dispatch(effEditIdle);
        panel.gui->ApplyPendingValues();
        drawn += panel.gui->Redraw();
    }
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_PanelIdleNothingChanged)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_InstrumentThroughput(benchmark::State& state)
{
    const auto mode = state.range(0);
    Panel panel;
    panel.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    panel.dispatch(effSetBlockSize, 0, kBlock);
    panel.dispatch(effMainsChanged, 0, 1);
    // Eight held notes, through the host interface.
    std::vector<VstMidiEvent> notes(8);
    // VstEvents with room for eight pointers.
    struct
    {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[8];
    } list{};
    list.numEvents = 8;
    for (int i = 0; i < 8; ++i)
    {
        VstMidiEvent& e = notes[static_cast<size_t>(i)];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.midiData[0] = static_cast<char>(0x90);
        e.midiData[1] = static_cast<char>(48 + 5 * i);
        e.midiData[2] = 100;
        list.events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    panel.dispatch(effProcessEvents, 0, 0, &list);

    std::atomic<bool> stop{false};
    std::thread ui;
    if (mode >= 2)
    {
        panel.open(mode == 3 ? 200 : 100);
        ui = std::thread(
            [&]
            {
                while (!stop.load())
                {
                    panel.dispatch(effEditIdle);
                    panel.gui->ApplyPendingValues();
                    if (mode == 3)
                    {
                        panel.gui->SetAllControlsDirty();
                    }
                    panel.gui->Redraw();
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
            });
    }
    std::vector<double> left(kBlock), right(kBlock);
    double* outputs[2] = {left.data(), right.data()};
    double* inputs[2] = {left.data(), right.data()};
    int block = 0;
    for (auto _ : state)
    {
        if (mode > 0)
        {
            // A slow sweep, a new value every block.
            const float v = static_cast<float>(block % 200) / 200.0f;
            panel.effect->setParameter(panel.effect, kCutoff, 0.3f + 0.5f * v);
        }
        panel.effect->processDoubleReplacing(panel.effect, inputs, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        ++block;
    }
    stop.store(true);
    if (ui.joinable())
    {
        ui.join();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_InstrumentThroughput)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
} // namespace
