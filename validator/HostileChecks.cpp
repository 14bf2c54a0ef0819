// What a faulty or hostile host may do that an ordinary one never does: absurd sample rates,
// non-finite input, damaged chunks (which, when refused, must change nothing), and floods of
// events out of time order.
#include "platform/ResourceCounter.h"
#include "validator/CheckBodies.h"
#include "validator/ChunkVariants.h"
#include "validator/Script.h"
#include "validator/Session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace vantrel::host::validator
{

namespace
{
constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;

// ---- absurd sample rates ----------------------------------------------------------------

struct AbsurdRate
{
    const char* what;
    float rate;
};
// Values that reach plug-ins from broken hosts, sessions and scripts: not numbers, nothing,
// below nothing, and far above any converter (2^31 leaves the int range).
constexpr AbsurdRate kAbsurdRates[] = {
    {"+infinity", std::numeric_limits<float>::infinity()},
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"1e12", 1e12f},
    {"2^31", 2147483648.0f},
    {"0", 0.0f},
    {"-44100", -44100.0f},
    {"1e-3", 1e-3f},
};
static_assert(std::size(kAbsurdRates) == kAbsurdSampleRateParts, "one part per rate");

bool playChord(Session& session, double seconds, const std::string& where)
{
    std::vector<TimedEvent> script;
    addChord(script, 0, true);
    const int64_t frames = framesOf(session, seconds);
    addChord(script, frames / 2, false);
    return playScript(session, script, frames, fixedBlocks(kBlock), where);
}

// ---- non-finite input -------------------------------------------------------------------

struct BadInput
{
    const char* what;
    double value;
};
const BadInput kBadInputs[] = {{"NaN", std::numeric_limits<double>::quiet_NaN()},
                               {"+infinity", std::numeric_limits<double>::infinity()},
                               {"-infinity", -std::numeric_limits<double>::infinity()}};
// A plug-in may pass a bad block on (its output is not judged), and its delays may carry it
// for a while; after this long its output must be finite again.
constexpr double kRecoverySeconds = 1.0;
constexpr double kJudgedSeconds = 0.25;
constexpr int kRandomStates = 3;
constexpr int kRandomStatesThorough = 8;

// Processes `seconds` with what is queued and returns what the outputs held, without
// reporting (the caller judges).
SampleScan quietRender(Session& session, double seconds)
{
    SampleScan total;
    auto remaining = framesOf(session, seconds);
    const int32_t channels = session.effect()->numOutputs;
    while (remaining > 0)
    {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(remaining, kBlock));
        session.sendEvents();
        session.processOnly(frames);
        for (int32_t c = 0; c < channels; ++c)
        {
            total.append(session.usesDouble()
                             ? scanSamples(session.doubleOutput(c), size_t(frames))
                             : scanSamples(session.floatOutput(c), size_t(frames)));
        }
        remaining -= frames;
    }
    return total;
}

// ---- refused chunks ---------------------------------------------------------------------

// What a refused chunk must leave as it was.
struct Snapshot
{
    int32_t program = 0;
    std::vector<float> parameters;
    std::vector<std::string> names; // every program's, or only the current one's
};

Snapshot takeSnapshot(Session& session)
{
    Snapshot snapshot;
    PluginHost& host = session.host();
    snapshot.program = host.currentProgram();
    snapshot.parameters = session.parameters();
    char text[256] = {};
    // Only the indexed query: visiting programs to read their names would itself change state.
    bool indexed = true;
    for (int32_t p = 0; p < host.programCount() && indexed; ++p)
    {
        std::fill(std::begin(text), std::end(text), '\0');
        indexed = host.dispatch(effGetProgramNameIndexed, p, -1, text) != 0;
        text[sizeof text - 1] = '\0';
        snapshot.names.emplace_back(text);
    }
    if (!indexed)
    {
        std::fill(std::begin(text), std::end(text), '\0');
        host.dispatch(effGetProgramName, 0, 0, text);
        text[sizeof text - 1] = '\0';
        snapshot.names.assign(1, text);
    }
    return snapshot;
}

// The differences, at most a few spelled out; empty when none.
std::string differences(Session& session, const Snapshot& before, const Snapshot& after)
{
    std::vector<std::string> found;
    if (before.program != after.program)
    {
        found.push_back("the current program went from " + std::to_string(before.program) + " to " +
                        std::to_string(after.program));
    }
    size_t changedParameters = 0;
    for (size_t i = 0; i < before.parameters.size() && i < after.parameters.size(); ++i)
    {
        if (before.parameters[i] != after.parameters[i] &&
            !(std::isnan(before.parameters[i]) && std::isnan(after.parameters[i])) &&
            changedParameters++ < 2)
        {
            found.push_back("parameter " + describeParameter(session, int32_t(i)) + " went from " +
                            number(before.parameters[i]) + " to " + number(after.parameters[i]));
        }
    }
    if (changedParameters > 2)
    {
        found.push_back(std::to_string(changedParameters - 2) + " more parameters changed");
    }
    size_t renamed = 0;
    for (size_t p = 0; p < before.names.size() && p < after.names.size(); ++p)
    {
        if (before.names[p] != after.names[p] && renamed++ == 0)
        {
            found.push_back("program " + std::to_string(p) + " was renamed from '" +
                            before.names[p] + "' to '" + after.names[p] + "'");
        }
    }
    if (renamed > 1)
    {
        found.push_back(std::to_string(renamed - 1) + " more programs were renamed");
    }
    std::string text;
    for (const std::string& item : found)
    {
        text += (text.empty() ? "" : "; ") + item;
    }
    return text;
}

// ---- event floods -----------------------------------------------------------------------

// Events in one flood; a quarter of it is the smaller flood its cost per event is compared
// with. Intake that grows with the square of the count costs 4 times more per event in the
// full flood; sorting costs about log(30000) / log(7500) = 1.16 times more. Below the time
// floor nothing is judged: timer noise alone can make such ratios.
constexpr int32_t kFloodEvents = 10000;
constexpr int32_t kFloodEventsThorough = 30000;
constexpr int32_t kSmallerFloodShare = 4;
constexpr int kTimedRepeats = 5;
constexpr double kMaxCostRatio = 2.5;
constexpr double kTimeFloorSeconds = 0.005;
// However the cost grows: a flood that takes this long stalls any host.
constexpr double kMaxFloodSeconds = 1.0;

// Event storage for floods: the list and its events allocated before any measured window.
class Flood
{
  public:
    explicit Flood(int32_t capacity)
        : mEvents(size_t(capacity)),
          mList(offsetof(VstEvents, events) + size_t(capacity) * sizeof(VstEvent*))
    {
    }

    // `count` events over one block in reverse time order (the latest first): notes on and off
    // over the keyboard, each key's note-off after its note-on in time, and wheel moves.
    VstEvents* fill(int32_t count)
    {
        auto* list = reinterpret_cast<VstEvents*>(mList.data());
        auto* pointers = reinterpret_cast<VstEvent**>(mList.data() + offsetof(VstEvents, events));
        for (int32_t i = 0; i < count; ++i)
        {
            // Time order: event j at frame j * block / count; stored from the last back.
            const int32_t j = count - 1 - i;
            VstMidiEvent& event = mEvents[size_t(i)];
            event = VstMidiEvent{};
            event.type = kVstMidiType;
            event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
            event.deltaFrames = static_cast<int32_t>(int64_t(j) * kBlock / count);
            const auto key = static_cast<uint8_t>(36 + (j / 2) % 48);
            if (j % 8 == 7)
            {
                event.midiData[0] = static_cast<char>(kControlChange);
                event.midiData[1] = static_cast<char>(kModulationWheel);
                event.midiData[2] = static_cast<char>(j % 128);
            }
            else
            {
                event.midiData[0] = static_cast<char>(j % 2 == 0 ? kNoteOn : kNoteOff);
                event.midiData[1] = static_cast<char>(key);
                event.midiData[2] = static_cast<char>(j % 2 == 0 ? 100 : 0);
            }
            pointers[i] = reinterpret_cast<VstEvent*>(&event);
        }
        list->numEvents = count;
        list->reserved = 0;
        return list;
    }

  private:
    std::vector<VstMidiEvent> mEvents;
    std::vector<unsigned char> mList;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Shortest time of a few repeats of one flood taken in and one block processed.
double timeFlood(Session& session, Flood& flood, int32_t count)
{
    double best = std::numeric_limits<double>::infinity();
    for (int repeat = 0; repeat < kTimedRepeats; ++repeat)
    {
        VstEvents* list = flood.fill(count);
        const auto start = std::chrono::steady_clock::now();
        if (count > 0)
        {
            session.host().dispatch(effProcessEvents, 0, 0, list);
        }
        session.processOnly(kBlock);
        best = std::min(best, secondsSince(start));
        session.processOnly(kBlock); // the released notes begin to fade
        if (best > kMaxFloodSeconds)
        {
            break; // already a stall; repeats would only add to the run's time
        }
    }
    return best;
}

std::string milliseconds(double seconds)
{
    return number(std::round(seconds * 1e5) / 100.0) + " ms";
}
} // namespace

void checkAbsurdSampleRates(CheckContext& context)
{
    const AbsurdRate& absurd = kAbsurdRates[size_t(context.part()) % std::size(kAbsurdRates)];
    // A plug-in that takes a strange rate may sound strange at it; only NaN, infinity and a
    // crash are faults.
    Session session(context);
    if (!session.start(Opening().at(kRate, kBlock).inputNoise().toleratingSubnormals()))
    {
        return;
    }
    const std::string where = std::string("sample rate ") + absurd.what;
    context.stage("setting the " + where);
    session.suspend();
    session.host().dispatch(effSetSampleRate, 0, 0, nullptr, absurd.rate);
    session.resume();
    context.stage("playing after the " + where);
    if (!playChord(session, 0.25, "playing after the " + where))
    {
        return;
    }
    context.stage("back to 44100 Hz after the " + where);
    session.prepare(kRate, kBlock, session.usesDouble());
    playChord(session, 0.25, "playing at 44100 Hz after the " + where);
}

void checkNonFiniteInput(CheckContext& context)
{
    Session session(context);
    if (!session.start(
            Opening().needs(kNeedsAudioInputs).unprepared().inputNoise().toleratingSubnormals()))
    {
        return;
    }
    std::vector<bool> precisions{false};
    if (session.canProcessDouble())
    {
        precisions.push_back(true);
    }
    const int states = 1 + (context.thorough() ? kRandomStatesThorough : kRandomStates);
    for (bool useDouble : precisions)
    {
        session.prepare(kRate, kBlock, useDouble);
        const std::string precision = useDouble ? "double precision" : "single precision";
        // The program as loaded, then random settings: effects that take the input in may be
        // off in one and on in another.
        for (int state = 0; state < states; ++state)
        {
            if (state > 0)
            {
                AEffect* record = session.effect();
                for (int32_t i = 0; i < record->numParams; ++i)
                {
                    record->setParameter(record, i, static_cast<float>(context.uniform(0.0, 1.0)));
                }
            }
            const std::string settings =
                state == 0 ? "the loaded program" : "random settings " + std::to_string(state);
            for (const BadInput& bad : kBadInputs)
            {
                const std::string where = "one block of " + std::string(bad.what) + " input, " +
                                          settings + ", " + precision;
                context.stage(where);
                session.queueChord(0, true);
                if (!session.renderSeconds(0.1, kBlock, "before " + where))
                {
                    return;
                }
                session.setInputValue(bad.value);
                quietRender(session, double(kBlock) / kRate);
                session.clearInputValue();
                quietRender(session, kRecoverySeconds);
                const SampleScan after = quietRender(session, kJudgedSeconds);
                session.queueChord(0, false);
                quietRender(session, 0.05);
                if (after.nans > 0 || after.infinities > 0)
                {
                    context.fail("after " + where + ", the output still holds " + after.describe() +
                                 " " + number(kRecoverySeconds) +
                                 " s later: the bad input stays in the plug-in's state");
                    return;
                }
            }
        }
    }
}

void checkRefusedChunks(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsChunks).at(kRate, kBlock).toleratingSubnormals()))
    {
        return;
    }
    const std::vector<uint8_t> chunks[2] = {session.host().chunk(false),
                                            session.host().chunk(true)};
    int refused = 0;
    int accepted = 0;
    int faults = 0;
    for (bool bank : {false, true})
    {
        std::vector<ChunkVariant> variants = chunkVariants(context, chunks, bank);
        // Text where binary is expected, as a wrong file picked in a host's dialog gives.
        variants.push_back(
            {"800 bytes of 'A' as a " + std::string(bank ? "bank" : "program") + " chunk",
             std::vector<uint8_t>(800, 'A')});
        for (const ChunkVariant& variant : variants)
        {
            // An edited state, as a user's unsaved work is, for the refusal to keep.
            AEffect* record = session.effect();
            for (int32_t i = 0; i < record->numParams; ++i)
            {
                record->setParameter(record, i, static_cast<float>(context.uniform(0.0, 1.0)));
            }
            context.stage("restoring " + variant.what);
            const Snapshot before = takeSnapshot(session);
            if (session.host().setChunk(bank, variant.bytes))
            {
                ++accepted;
                continue;
            }
            ++refused;
            const std::string changed = differences(session, before, takeSnapshot(session));
            if (!changed.empty() && faults++ < kDetailedFailures)
            {
                context.fail("refused " + variant.what + ", yet " + changed);
            }
        }
    }
    if (faults > kDetailedFailures)
    {
        context.fail(std::to_string(faults - kDetailedFailures) +
                     " more refused chunks changed the state");
    }
    context.note(std::to_string(refused) + " damaged chunks refused, " + std::to_string(accepted) +
                 " accepted");
    if (faults == 0)
    {
        playChord(session, 0.25, "playing after the damaged chunks");
    }
}

void checkEventFlood(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsNotes).at(kRate, kBlock).toleratingSubnormals()))
    {
        return;
    }
    const int32_t count = context.thorough() ? kFloodEventsThorough : kFloodEvents;
    Flood flood(count);
    context.stage("warming up");
    if (!playChord(session, 0.25, "playing before the floods"))
    {
        return;
    }

    const bool counting = resourceCountingAvailable() && prepareResourceCounting();
    ResourceCounts ordinary;
    ResourceCounts flooded;
    if (counting)
    {
        // The same flood's intake, small and large; warm first, so that first-use set-up in
        // the plug-in is not counted.
        context.stage("counting allocations, a block's ordinary events");
        timeFlood(session, flood, count / kSmallerFloodShare);
        for (int32_t i = 0; i < int32_t(Session::kMaxEvents); ++i)
        {
            const auto key = static_cast<uint8_t>(36 + i % 48);
            session.queue(i * kBlock / int32_t(Session::kMaxEvents),
                          i % 2 == 0 ? kNoteOn : kNoteOff, key, i % 2 == 0 ? 100 : 0);
        }
        startCounting();
        session.sendEvents();
        session.processOnly(kBlock);
        ordinary = stopCounting();
        context.stage("counting allocations, " + std::to_string(count) + " events");
        VstEvents* list = flood.fill(count);
        startCounting();
        session.host().dispatch(effProcessEvents, 0, 0, list);
        session.processOnly(kBlock);
        flooded = stopCounting();
    }

    context.stage("timing floods out of time order");
    const int32_t smallCount = count / kSmallerFloodShare;
    const double empty = timeFlood(session, flood, 0);
    const double small = timeFlood(session, flood, smallCount);
    const double large = timeFlood(session, flood, count);
    const double smallPerEvent = std::max(small - empty, 1e-9) / smallCount;
    const double largePerEvent = std::max(large - empty, 1e-9) / count;
    const double ratio = largePerEvent / smallPerEvent;
    const std::string timing =
        std::to_string(count) +
        " events out of time order in one call (latest first) and one block of " +
        std::to_string(kBlock) + " took " + milliseconds(large) + " (" +
        std::to_string(smallCount) + " events: " + milliseconds(small) +
        "; no events: " + milliseconds(empty) + ")";
    context.note(timing);
    if (large > kMaxFloodSeconds)
    {
        context.fail(timing + ": a host's audio thread stalls");
    }
    else if (large - empty > kTimeFloorSeconds && ratio > kMaxCostRatio)
    {
        context.fail(timing + ": each event costs " + number(std::round(ratio * 10) / 10) +
                     " times more in the large flood, so intake grows faster than sorting does");
    }
    if (counting && ordinary.allocations + ordinary.frees == 0 &&
        flooded.allocations + flooded.frees > 0)
    {
        context.fail("taking " + std::to_string(count) + " events out of time order: " +
                     std::to_string(flooded.allocations) + " allocations and " +
                     std::to_string(flooded.frees) + " frees, where a block's " +
                     std::to_string(Session::kMaxEvents) + " events in order took none");
    }
    else if (counting && ordinary.allocations + ordinary.frees > 0)
    {
        context.note("taking events allocates already (see the allocations check)");
    }
    context.stage("playing after the floods");
    playChord(session, 0.25, "playing after the floods");
}

} // namespace vantrel::host::validator
