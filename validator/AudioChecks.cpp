// Processing under every rate and block size, release, automation, fuzzed parameters,
// restarts and a second thread.
#include "platform/Text.h"
#include "validator/CheckBodies.h"
#include "validator/Script.h"
#include "validator/Session.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace vantrel::host::validator
{

using platform::formatFixed;

namespace
{
// Script of the audio-processing check: quiet lead-in, chord held, released, tail.
constexpr double kLeadInSeconds = 0.05;
constexpr double kHoldSeconds = 0.3;
constexpr double kTailSeconds = 0.25;
// Thorough runs hold and listen longer, so slow modulation and long envelopes get a say.
constexpr double kThoroughHoldSeconds = 1.0;
constexpr double kThoroughTailSeconds = 0.5;
// Largest block of the varying pattern.
constexpr int32_t kVaryingMaximum = 1024;

// Release: -120 dBFS is below the noise floor of any 20-bit converter; a note released
// must fall below it within this long. Generous, since long release settings are legal.
constexpr double kSilence = 1e-6;
constexpr double kMaxReleaseSeconds = 30.0;
constexpr double kIdleSeconds = 0.5;
constexpr double kReleaseHoldSeconds = 1.0;
constexpr double kWindowSeconds = 0.05;
// A tail that fell by less than this between 1 s after release and the end is not decaying.
constexpr double kDecayingDecibels = 6.0;

// Automation: the host changes parameters at this spacing, in blocks of the same size.
constexpr int32_t kAutomationSpacing = 32;
constexpr double kThoroughAutomationSeconds = 8.0;

// Parameter fuzzing: values a careless host may pass (the ends, and just beyond them).
constexpr float kEdgeValues[] = {0.0f, 1.0f, -0.001f, 1.001f, -1e-6f, 1.000001f};
constexpr int kFuzzRoundsPerLevel = 100;
constexpr int kThoroughFuzzRoundsPerLevel = 500;

// Thread check: parameter traffic on a second thread while this one processes.
constexpr int32_t kThreadBlock = 256;
// Calls the second thread makes per strictness level, at least, and the most script repeats.
constexpr int kThreadCallsPerLevel = 20000;
constexpr int kThoroughThreadCallsPerLevel = 50000;
constexpr int kThreadMaxRounds = 50;

// Gives the label used in stage text and failure places for the precision a session was prepared
// with.
const char* precisionName(bool useDouble)
{
    return useDouble ? "double" : "single";
}

// Builds the place a failure is reported at, e.g. "48000 Hz, <pattern>, double precision", from
// the rate and precision the session currently holds, so it must be called after prepare.
std::string placeText(const Session& session, const BlockPattern& pattern)
{
    return number(session.sampleRate()) + " Hz, " + pattern.describe() + ", " +
           precisionName(session.usesDouble()) + " precision";
}

// Peak over one window of silence-free input.
bool windowPeak(Session& session, double seconds, double& peak, const std::string& where)
{
    // Peak is reset here, so on a failed render the caller gets only the peak of the blocks
    // rendered so far; every caller returns at once in that case.
    peak = 0.0;
    auto remaining = framesOf(session, seconds);
    while (remaining > 0)
    {
        // Renders in blocks of at most 512 frames: if framesOf gives 2205 frames, the blocks are
        // 512, 512, 512, 512 and 157, and the peak is the largest of their five lastPeak values.
        const auto frames = static_cast<int32_t>(std::min<int64_t>(remaining, 512));
        if (!session.render(frames, where))
        {
            return false;
        }
        peak = std::max(peak, session.lastPeak());
        remaining -= frames;
    }
    return true;
}
} // namespace

// Each part of this check takes one block pattern: parts below the size of kBlockSizes use that
// fixed size, and the last part uses varying blocks. Every sample rate in kSampleRates is then
// played with the same script, and the first rate that fails ends the check.
void checkAudioProcessing(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().unprepared().inputNoise()))
    {
        return;
    }
    if (!session.takesNotes() && context.part() == 0)
    {
        context.note("not an instrument: processed with input noise only");
    }
    // Ties the number of parts to the table, so adding a block size without raising
    // kAudioProcessingParts stops the build rather than leaving a pattern unchecked.
    static_assert(std::size(kBlockSizes) + 1 == kAudioProcessingParts);
    const auto patternIndex = static_cast<size_t>(context.part());
    const BlockPattern pattern = patternIndex < std::size(kBlockSizes)
                                     ? fixedBlocks(kBlockSizes[patternIndex])
                                     : varyingBlocks();
    const bool offersDouble = session.canProcessDouble();
    double loudest = 0.0;
    for (size_t rateIndex = 0; rateIndex < std::size(kSampleRates); ++rateIndex)
    {
        {
            // Both precisions, alternating over the table, when the plug-in offers double.
            const bool useDouble = offersDouble && (rateIndex + patternIndex) % 2 == 1;
            // A varying pattern is prepared for its largest block, kVaryingMaximum, since the
            // plug-in must accept any block up to the size given in prepare.
            const int32_t largest =
                pattern.sizes.size() == 1 ? pattern.sizes.front() : kVaryingMaximum;
            session.prepare(kSampleRates[rateIndex], largest, useDouble);
            const std::string where = placeText(session, pattern);
            context.stage(where);
            // Notes fall at a random place inside their block.
            const int64_t noteOn = framesOf(session, kLeadInSeconds) + context.pick(0, largest);
            const int64_t noteOff =
                noteOn +
                framesOf(session, context.thorough() ? kThoroughHoldSeconds : kHoldSeconds);
            std::vector<TimedEvent> script;
            addChord(script, noteOn, true);
            // Pitch bend and modulation wheel change halfway through the hold, and the bend is set
            // back to 64 one frame after the release, so the tail also follows a controller
            // change.
            script.push_back({(noteOn + noteOff) / 2, kPitchBend, 0, 96});
            script.push_back({(noteOn + noteOff) / 2, kControlChange, kModulationWheel, 90});
            addChord(script, noteOff, false);
            script.push_back({noteOff + 1, kPitchBend, 0, 64});
            const double tail = context.thorough() ? kThoroughTailSeconds : kTailSeconds;
            // The callback runs during playback and keeps the loudest block peak across all rates,
            // which feeds the no-sound note after the loop.
            if (!playScript(session, script, noteOff + framesOf(session, tail), pattern, where,
                            [&](int64_t) { loudest = std::max(loudest, session.lastPeak()); }))
            {
                return; // one report per plug-in is enough; the table says where
            }
        }
    }
    // Only instruments are expected to sound; an effect fed input noise may stay quiet without a
    // note.
    if (session.takesNotes() && loudest < kSilence)
    {
        context.note(pattern.describe() + ": no sound above -120 dBFS from the notes played");
    }
}

// At each rate the program is measured idle, with a chord held, then after release; a free-running
// sound ends the whole check, while a silent chord only skips that rate.
void checkReleaseSilence(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsNotes).unprepared()))
    {
        return;
    }
    // Two rates in a normal run; thorough runs take the whole rate table.
    std::vector<double> rates = {44100.0, 96000.0};
    if (context.thorough())
    {
        rates.assign(std::begin(kSampleRates), std::end(kSampleRates));
    }
    for (double rate : rates)
    {
        session.prepare(rate, 512, session.canProcessDouble());
        const std::string where = number(rate) + " Hz";
        context.stage("idle level at " + where);
        double idle = 0.0;
        if (!windowPeak(session, kIdleSeconds, idle, where + ", before any note"))
        {
            return;
        }
        // A sound at idle means a level after release says nothing about hanging notes, so the
        // check stops here for all remaining rates, not just this one.
        if (idle >= kSilence)
        {
            context.note("at " + where + " the program sounds with no note held (" +
                         formatFixed(toDecibels(idle), 1) +
                         " dBFS): a drone or free-running generator, so silence after release "
                         "is not checked");
            return;
        }
        context.stage("holding a chord at " + where);
        session.queueChord(0, true);
        double held = 0.0;
        if (!windowPeak(session, kReleaseHoldSeconds, held, where + ", chord held"))
        {
            return;
        }
        if (held < kSilence)
        {
            context.note("at " + where +
                         " a held chord gives no sound above -120 dBFS; release "
                         "not checked");
            continue;
        }
        context.stage("release at " + where);
        session.queueChord(0, false);
        // Stays negative until the first 0.05 s window at or past one second after release, whose
        // peak becomes the reference the fall is measured from.
        double afterOneSecond = -1.0;
        double last = held;
        double elapsed = 0.0;
        bool silent = false;
        // Listens in windows of kWindowSeconds for up to 30 s and stops at the first window below
        // kSilence; elapsed only reaches 30 s after passing 1 s, so afterOneSecond is always set
        // when the loop runs out.
        while (elapsed < kMaxReleaseSeconds)
        {
            if (!windowPeak(session, kWindowSeconds, last, where + ", after release"))
            {
                return;
            }
            elapsed += kWindowSeconds;
            if (afterOneSecond < 0.0 && elapsed >= 1.0)
            {
                afterOneSecond = last;
            }
            if (last < kSilence)
            {
                silent = true;
                break;
            }
        }
        if (silent)
        {
            continue;
        }
        // The fall in dB between one second after release and the last window tells a slow but
        // real decay apart from a stuck note.
        const double fall = toDecibels(afterOneSecond) - toDecibels(last);
        if (fall >= kDecayingDecibels)
        {
            // Estimates when silence would come by extending the fall in a straight line: from -40
            // dBFS at one second to -70 dBFS at 30 s, the fall is 30 dB, the slope 30/29 ≈ 1.03
            // dB/s, and the remaining 50 dB down to -120 dBFS take about 48 s more, reported as
            // silent after about 78 s.
            const double slope = fall / (kMaxReleaseSeconds - 1.0);
            const double more = (toDecibels(last) - toDecibels(kSilence)) / slope;
            context.note("at " + where +
                         " the release is long: " + formatFixed(toDecibels(last), 1) +
                         " dBFS after " + number(kMaxReleaseSeconds) + " s, falling " +
                         formatFixed(slope, 2) + " dB/s (silent after about " +
                         number(std::round(kMaxReleaseSeconds + more)) + " s)");
        }
        else
        {
            // Less than 6 dB of fall over 29 s counts as a hanging note and fails the check.
            context.fail("at " + where + " the output is still at " +
                         formatFixed(toDecibels(last), 1) + " dBFS " + number(kMaxReleaseSeconds) +
                         " s after every note was released and is not decaying (it fell " +
                         formatFixed(fall, 1) + " dB over the last " +
                         number(kMaxReleaseSeconds - 1.0) + " s): a hanging note");
        }
    }
}

// Runs once in single precision and, if the plug-in offers it, once in double, each at 48000 Hz in
// blocks of kAutomationSpacing, so parameter changes land between every 32-sample block.
void checkAutomation(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsParameters).unprepared().inputNoise()))
    {
        return;
    }
    const int32_t count = session.effect()->numParams;
    const double seconds = context.thorough() ? kThoroughAutomationSeconds : 1.0;
    for (bool useDouble : {false, true})
    {
        if (useDouble && !session.canProcessDouble())
        {
            break;
        }
        session.prepare(48000.0, kAutomationSpacing, useDouble);
        const std::string where = "automation every 32 samples at 48000 Hz, " +
                                  std::string(precisionName(useDouble)) + " precision";
        context.stage(where);
        std::vector<TimedEvent> script;
        const int64_t total = framesOf(session, seconds);
        // A new chord every quarter of a second, so attacks and releases see the changes too.
        const int64_t quarter = framesOf(session, 0.25);
        for (int64_t at = 0; at < total; at += quarter)
        {
            addChord(script, at, true);
            addChord(script, at + quarter - kAutomationSpacing, false);
        }
        AEffect* record = session.effect();
        const bool clean =
            playScript(session, script, total, fixedBlocks(kAutomationSpacing), where,
                       [&](int64_t)
                       {
                           // Between blocks the callback makes one to three setParameter calls
                           // with random indices and values in 0..1, drawn from the context's
                           // generator like the rest of the run.
                           const int changes = context.pick(1, 3);
                           for (int i = 0; i < changes; ++i)
                           {
                               record->setParameter(record, context.pick(0, count - 1),
                                                    static_cast<float>(context.uniform(0.0, 1.0)));
                           }
                       });
        if (!clean)
        {
            return;
        }
    }
}

// Sets random parameters to random and edge values with a chord held, reads each back, asks for
// its display text and renders a short block every eighth round; only a non-finite read-back
// fails, while values outside 0..1 are counted and noted.
void checkParameterFuzz(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsParameters).at(44100.0, 64).inputNoise()))
    {
        return;
    }
    AEffect* record = session.effect();
    const int32_t count = record->numParams;
    session.queueChord(0, true);
    // The number of rounds grows with strictness: 100 per level in a normal run, so strictness 3
    // gives 300 rounds.
    const int rounds = (context.thorough() ? kThoroughFuzzRoundsPerLevel : kFuzzRoundsPerLevel) *
                       context.strictness();
    int outside = 0;
    std::string outsideExample;
    for (int round = 0; round < rounds; ++round)
    {
        const int32_t index = context.pick(0, count - 1);
        // About one value in three comes from kEdgeValues, the ends of 0..1 and values just
        // outside them; the rest are uniform inside the range.
        const float value =
            context.pick(0, 2) == 0
                ? kEdgeValues[size_t(context.pick(0, int32_t(std::size(kEdgeValues)) - 1))]
                : static_cast<float>(context.uniform(0.0, 1.0));
        context.stage("parameter " + std::to_string(index) + " set to " + number(value));
        record->setParameter(record, index, value);
        const float readBack = record->getParameter(record, index);
        if (!std::isfinite(readBack))
        {
            context.fail("parameter " + describeParameter(session, index) + " set to " +
                         number(value) + " reads back " + number(readBack));
            return;
        }
        // The post-increment is zero only on the first out-of-range read-back, so outsideExample
        // keeps the first case while outside counts them all.
        if ((readBack < 0.0f || readBack > 1.0f) && outside++ == 0)
        {
            outsideExample = describeParameter(session, index) + " set to " + number(value) +
                             " reads back " + number(readBack);
        }
        (void)session.host().parameterDisplay(index);
        // Rounds 7, 15, 23 and so on render 64 frames, so the plug-in processes after a batch of
        // eight parameter changes; every 256th round also releases the chord and strikes a new
        // one.
        if (round % 8 == 7)
        {
            if (round % 256 == 255)
            {
                session.queueChord(0, false);
                session.queueChord(1, true);
            }
            if (!session.render(64, "after parameter " + describeParameter(session, index) +
                                        " was set to " + number(value)))
            {
                return;
            }
        }
    }
    if (outside > 0)
    {
        context.note(std::to_string(outside) +
                     " times a value outside 0..1 was kept as given (e.g. parameter " +
                     outsideExample + "); hosts may pass such values on to their automation");
    }
}

// Starts at the session's opening rate with a chord held, then moves through every rate in
// shuffled order without releasing first; each rate gets a block size drawn from kBlockSizes and
// plays 0.1 s with old notes, then 0.1 s with a new chord.
void checkSampleRateChange(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().inputNoise()))
    {
        return;
    }
    const bool useDouble = session.canProcessDouble();
    session.queueChord(0, true);
    if (!session.renderSeconds(0.2, 512, "chord held at 44100 Hz"))
    {
        return;
    }
    std::vector<double> rates(std::begin(kSampleRates), std::end(kSampleRates));
    std::shuffle(rates.begin(), rates.end(), context.random());
    for (double rate : rates)
    {
        // A host changes the rate between suspend and resume; notes are still held.
        const int32_t block =
            kBlockSizes[size_t(context.pick(0, int32_t(std::size(kBlockSizes)) - 1))];
        context.stage("change to " + number(rate) + " Hz, blocks of " + std::to_string(block) +
                      " while notes sound");
        session.prepare(rate, block, useDouble);
        if (!session.renderSeconds(0.1, block,
                                   "after changing to " + number(rate) + " Hz and blocks of " +
                                       std::to_string(block) + " while notes sounded"))
        {
            return;
        }
        session.queueChord(0, false);
        // The new chord's first argument is drawn from 0 to block minus one.
        session.queueChord(context.pick(0, block - 1), true);
        if (!session.renderSeconds(0.1, block, "new notes at " + number(rate) + " Hz"))
        {
            return;
        }
    }
    session.queueChord(0, false);
    // Its result is not checked, as nothing follows; a failure is still reported by the session.
    session.renderSeconds(0.3, 0, "release after the rate changes");
}

// Suspends and resumes 2 times per strictness level while a chord sounds, rendering 0.05 s on each
// side, so processing must resume with notes already held.
void checkSuspendResume(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().at(48000.0, 256).inputNoise()))
    {
        return;
    }
    session.queueChord(0, true);
    const int rounds = 2 * context.strictness();
    for (int round = 0; round < rounds; ++round)
    {
        context.stage("suspend and resume, round " + std::to_string(round + 1));
        if (!session.renderSeconds(0.05, 256, "before suspend " + std::to_string(round + 1)))
        {
            return;
        }
        session.suspend();
        session.resume();
        // Rounds 3, 6, 9 (counting from one) also swap the chord, so some resumes meet fresh notes
        // rather than only held ones.
        if (round % 3 == 2)
        {
            session.queueChord(0, false);
            session.queueChord(17, true);
        }
        if (!session.renderSeconds(
                0.05, 256, "after resume " + std::to_string(round + 1) + " with notes sounding"))
        {
            return;
        }
    }
    session.queueChord(0, false);
    session.renderSeconds(0.2, 256, "release after suspend and resume");
}

// A second thread sets, reads and displays parameters in a loop while this thread plays chords;
// the script repeats until that thread has made enough calls or playback fails.
void checkThreadSafety(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsParameters).at(44100.0, kThreadBlock).inputNoise()))
    {
        return;
    }
    AEffect* record = session.effect();
    const int32_t count = record->numParams;
    context.stage("parameters set and displayed on a second thread during processing");
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> calls{0};
    // The second thread gets its own seed, drawn from the context's generator, so its sequence of
    // indices and values follows the run's seed.
    const uint64_t threadSeed = context.random()();
    PluginHost& host = session.host();
    std::thread other(
        [&stop, &calls, threadSeed, record, count, &host]
        {
            std::mt19937_64 random(threadSeed);
            std::uniform_int_distribution<int32_t> which(0, count - 1);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            char text[1024];
            while (!stop.load(std::memory_order_relaxed))
            {
                const int32_t index = which(random);
                record->setParameter(record, index, value(random));
                (void)record->getParameter(record, index);
                // The buffer is cleared before each display request so every call starts from an
                // empty string.
                text[0] = '\0';
                host.dispatch(effGetParamDisplay, index, 0, text);
                // Relaxed ordering is enough: the counter only measures how much traffic happened
                // and guards no other data.
                calls.fetch_add(1, std::memory_order_relaxed);
            }
        });
    // Both threads must really overlap: the script repeats until the other thread has made
    // enough calls (a fast plug-in renders a second of audio in a few milliseconds).
    const double seconds = context.thorough() ? 2.0 : 1.0;
    // The call target scales with strictness: 20000 per level in a normal run, so strictness 2
    // wants 40000 calls from the second thread.
    const auto wantedCalls = static_cast<uint64_t>(
        (context.thorough() ? kThoroughThreadCallsPerLevel : kThreadCallsPerLevel) *
        context.strictness());
    std::vector<TimedEvent> script;
    const int64_t total = framesOf(session, seconds);
    const int64_t quarter = framesOf(session, 0.25);
    // Each quarter second holds a chord for its first half and is silent for the second.
    for (int64_t at = 0; at < total; at += quarter)
    {
        addChord(script, at, true);
        addChord(script, at + quarter / 2, false);
    }
    for (int round = 0; round < kThreadMaxRounds; ++round)
    {
        // The call count is read only after a whole script has played, so at least one round
        // always plays; the loop ends after kThreadMaxRounds even if the target is never reached.
        if (!playScript(session, script, total, fixedBlocks(kThreadBlock),
                        "processing while a second thread changes parameters") ||
            calls.load() >= wantedCalls)
        {
            break;
        }
    }
    // Every path after the thread starts comes here; the thread must be stopped and joined before
    // record, host and session go out of scope, and a std::thread still joinable when destroyed
    // ends the program.
    stop.store(true);
    other.join();
}

} // namespace vantrel::host::validator
