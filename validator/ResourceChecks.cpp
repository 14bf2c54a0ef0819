// Allocations and locks on the audio thread, counted by the interposed C library functions.
#include "platform/ResourceCounter.h"
#include "validator/CheckBodies.h"
#include "validator/Script.h"
#include "validator/Session.h"

#include <algorithm>

namespace vantrel::host::validator
{

namespace
{
// Our own instrument's unique ID 'Vtrl': its binding takes the instance lock exactly once per
// host call and nothing else, so for it a different count is a fault, not a finding.
constexpr int32_t kVantrelId = ('V' << 24) | ('t' << 16) | ('r' << 8) | 'l';
// Warm-up length in seconds. At 44100 Hz with 512-frame blocks, warmBlocks truncates 44100/512 =
// 86.13 to 86 blocks.
constexpr double kWarmUpSeconds = 1.0;
constexpr int kMeasuredBlocks = 400;
// Block count used when the context asks for a thorough run, ten times the normal count.
constexpr int kMeasuredBlocksThorough = 4000;
constexpr int32_t kBlock = 512;

// Per-call resource counts for one kind of measured call: totals of allocations and frees, how
// many calls did either, and the range of lock counts seen in a single call.
struct Tally
{
    uint64_t calls = 0;
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t callsAllocating = 0;
    // 1-based index of the first call that allocated or freed. It stays 0 when no call did.
    uint64_t firstAllocatingCall = 0;
    // Starts at the maximum so the first add always replaces it with a real count.
    uint64_t fewestLocks = UINT64_MAX;
    uint64_t mostLocks = 0;

    void add(const ResourceCounts& counts)
    {
        ++calls;
        allocations += counts.allocations;
        frees += counts.frees;
        // The post-increment tests the count before this call, so only the first allocating call
        // records its position. For example, if calls 1 and 2 are clean and call 3 frees,
        // firstAllocatingCall becomes 3.
        if (counts.allocations + counts.frees > 0 && callsAllocating++ == 0)
        {
            firstAllocatingCall = calls;
        }
        fewestLocks = std::min(fewestLocks, counts.locks);
        mostLocks = std::max(mostLocks, counts.locks);
    }

    std::string locks() const
    {
        // One number when every call took the same count, otherwise a range such as "1 to 3".
        return fewestLocks == mostLocks
                   ? std::to_string(mostLocks)
                   : std::to_string(fewestLocks) + " to " + std::to_string(mostLocks);
    }
};

// Some MIDI in most blocks: notes on and off over the keyboard, wheel, bend, sustain.
void queueTraffic(Session& session, CheckContext& context, int block)
{
    // The key steps by 7 semitones modulo 48 from 36. Block 0 gives 36, block 1 gives 43, and
    // block 7 gives 36 + 49 % 48 = 37. The note-off goes 12 below, to a key that may never have
    // been started.
    const auto key = static_cast<uint8_t>(36 + (block * 7) % 48);
    session.queue(context.pick(0, kBlock - 1), kNoteOn, key, 100);
    session.queue(context.pick(0, kBlock - 1), kNoteOff, static_cast<uint8_t>(key - 12), 0);
    // Every third block also moves the modulation wheel and sends a pitch bend with a random upper
    // byte.
    if (block % 3 == 0)
    {
        session.queue(context.pick(0, kBlock - 1), kControlChange, kModulationWheel,
                      static_cast<uint8_t>(context.pick(0, 127)));
        session.queue(context.pick(0, kBlock - 1), kPitchBend, 0,
                      static_cast<uint8_t>(context.pick(0, 127)));
    }
    if (block % 16 == 0)
    {
        // At the start of every 16th block the sustain pedal toggles: on at multiples of 32, off
        // at the blocks in between.
        session.queue(0, kControlChange, kSustainPedal, block % 32 == 0 ? 127 : 0);
    }
}

void measure(Session& session, CheckContext& context, bool useDouble)
{
    // Each precision gets its own prepare, because the session was opened unprepared.
    session.prepare(44100.0, kBlock, useDouble);
    const std::string where =
        std::string(useDouble ? "double" : "single") + " precision at 44100 Hz";
    context.stage("warming up, " + where);
    // Lazily built tables, first-touch pages and thread-local set-up belong to the warm-up.
    const auto warmBlocks = static_cast<int>(kWarmUpSeconds * 44100.0 / kBlock);
    for (int block = 0; block < warmBlocks; ++block)
    {
        queueTraffic(session, context, block);
        // A bad output block has already been reported by render, so this precision is abandoned.
        if (!session.render(kBlock, "warming up, " + where))
        {
            return;
        }
    }
    context.stage("counting, " + where);
    const int blocks = context.thorough() ? kMeasuredBlocksThorough : kMeasuredBlocks;
    Tally events;
    Tally processing;
    for (int block = 0; block < blocks; ++block)
    {
        // Events get their own counted window, so allocations in effProcessEvents are told apart
        // from allocations in processing. Blocks where block % 4 == 3 send no events, so
        // processing is also measured without fresh intake.
        if (block % 4 != 3) // and some blocks with no events at all
        {
            queueTraffic(session, context, block);
            // queueTraffic runs before the window opens, so building the messages is not counted.
            startCounting();
            session.sendEvents();
            events.add(stopCounting());
        }
        startCounting();
        session.processOnly(kBlock);
        processing.add(stopCounting());
    }
    const struct
    {
        const char* what;
        const Tally& tally;
    } results[] = {{"processing", processing}, {"MIDI intake (effProcessEvents)", events}};
    for (const auto& result : results)
    {
        // Any allocation or free in a measured call fails the check. Lock counts are only noted,
        // except for the instrument below.
        if (result.tally.allocations + result.tally.frees > 0)
        {
            context.fail(std::string(result.what) + ", " + where + ": " +
                         std::to_string(result.tally.allocations) + " allocations and " +
                         std::to_string(result.tally.frees) + " frees in " +
                         std::to_string(result.tally.callsAllocating) + " of " +
                         std::to_string(result.tally.calls) + " calls (first in call " +
                         std::to_string(result.tally.firstAllocatingCall) + ")");
        }
        context.note(std::string(result.what) + ", " + where + ": " + result.tally.locks() +
                     " lock acquisitions per call");
        // For the instrument with the own ID, every measured call must take exactly one lock. A
        // single call with 0 or 2 locks fails.
        if (session.effect()->uniqueID == kVantrelId &&
            (result.tally.fewestLocks != 1 || result.tally.mostLocks != 1))
        {
            context.fail(std::string(result.what) + ", " + where + ": Vantrel takes " +
                         result.tally.locks() +
                         " locks per call; its binding takes the instance lock exactly once");
        }
    }
}
} // namespace

// Skips when the counting hooks are unavailable or the C library's functions cannot be found.
// Otherwise it opens the plug-in and measures single precision, then double precision when the
// plug-in offers it.
void checkAllocations(CheckContext& context)
{
    if (!resourceCountingAvailable())
    {
        context.skip(resourceCountingUnavailableReason());
        return;
    }
    if (!prepareResourceCounting())
    {
        context.skip("the C library's own allocation and mutex functions were not found");
        return;
    }
    Session session(context);
    // Opened unprepared and with noise on the inputs. A failed start has already reported itself.
    if (!session.start(Opening().unprepared().inputNoise()))
    {
        return;
    }
    measure(session, context, false);
    if (session.canProcessDouble())
    {
        measure(session, context, true);
    }
}

} // namespace vantrel::host::validator
