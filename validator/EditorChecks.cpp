// The editor under a host's threads: the user-interface thread opens, idles and closes it and
// the host automates parameters while it is up, while the audio thread keeps processing. Audio
// must never wait for the panel to draw.
#include "platform/EditorParent.h"
#include "validator/CheckBodies.h"
#include "validator/Session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vantrel::host::validator
{

namespace
{
constexpr int kRounds = 4;
constexpr int kThoroughRounds = 12;
constexpr int kIdleCallsPerRound = 8;
constexpr int32_t kBlock = 256;
// A block that takes longer than this while the editor opens or draws was held up by it: at
// 44.1 kHz a host has under 6 ms per block of 256, so this is far beyond any real deadline.
constexpr double kStallSeconds = 0.5;
} // namespace

void checkEditorThreads(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsEditor).at(44100.0, kBlock)))
    {
        return;
    }
    platform::EditorParent& parent = session.editorParent();
    session.queueChord(0, true);
    session.sendEvents();

    AEffect* record = session.effect();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};
    std::atomic<int64_t> longestNanos{0};
    std::thread audio(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
                const auto start = std::chrono::steady_clock::now();
                session.processOnly(kBlock);
                const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
                if (took > longestNanos.load(std::memory_order_relaxed))
                {
                    longestNanos.store(took, std::memory_order_relaxed);
                }
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });

    const int rounds = context.thorough() ? kThoroughRounds : kRounds;
    const int32_t count = record->numParams;
    for (int round = 1; round <= rounds; ++round)
    {
        context.stage("opening the editor while audio runs, round " + std::to_string(round));
        if (session.host().dispatch(effEditOpen, 0, 0, parent.handle()) == 0)
        {
            context.note("effEditOpen answered 0 (failure) in round " + std::to_string(round));
        }
        context.stage("automation with the editor open, round " + std::to_string(round));
        for (int idle = 0; idle < kIdleCallsPerRound; ++idle)
        {
            if (count > 0)
            {
                const int32_t index = context.pick(0, count - 1);
                record->setParameter(record, index, static_cast<float>(context.uniform(0.0, 1.0)));
            }
            session.host().dispatch(effEditIdle);
            parent.pump();
        }
        context.stage("closing the editor while audio runs, round " + std::to_string(round));
        session.host().dispatch(effEditClose);
        parent.pump();
    }
    // The audio thread must have kept going: at least a few blocks after the last close.
    const uint64_t atClose = blocks.load();
    for (int wait = 0; wait < 2000 && blocks.load() < atClose + 4; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    audio.join();
    if (blocks.load() < atClose + 4)
    {
        context.fail("audio processing stopped while the editor was opened and closed");
    }
    const double longest = static_cast<double>(longestNanos.load()) * 1e-9;
    if (longest > kStallSeconds)
    {
        context.fail("one block of audio took " + number(longest) +
                     " s while the editor opened, drew or closed: audio waits for the editor");
    }

    context.stage("playing after the editor closed");
    session.queueChord(0, false);
    session.renderSeconds(0.1, kBlock, "playing after the editor was used while audio ran");
}

} // namespace vantrel::host::validator
