// MIDI event intake: a host's list of note events in reverse time order taken into the event
// queue and drained in time order, as one block's intake and the periods after it do. The
// queue is given room for the whole list, so the figure is the ordering's cost alone.

#include "synth/EventQueue.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_OutOfOrderIntake(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    EventQueue queue;
    queue.Resize(count);
    for (auto _ : state)
    {
        queue.Clear();
        for (int i = 0; i < count; ++i)
        {
            MidiMessage msg;
            msg.offset = count - i;
            msg.status = 0x90;
            msg.data1 = static_cast<uint8_t>(i & 0x7F);
            queue.Add(msg);
        }
        long sum = 0;
        for (const MidiMessage* next = queue.Peek(); next; next = queue.Peek())
        {
            sum += next->offset;
            queue.Consume();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OutOfOrderIntake)->Arg(1024)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
} // namespace
