// Loading, identity, parameters' texts, programs and the editor.
#include "platform/EditorParent.h"
#include "validator/CheckBodies.h"
#include "validator/Script.h"
#include "validator/Session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace vantrel::host::validator
{

using platform::EditorParent;

namespace
{
// Room we give a text opcode. Published limits are far smaller (8 to 64 characters), but real
// plug-ins write more and real hosts give more; what must hold is a terminator inside it.
constexpr size_t kTextRoom = 1024;
// Filled in before each call, so an unterminated answer is told from an empty one.
constexpr unsigned char kCanary = 0xA5;
// Values every parameter is shown at: the ends, the middle and the quarters.
constexpr float kProbeValues[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// Instances open at once, and create/destroy rounds.
constexpr int kManyInstances = 8;
constexpr int kManyInstancesThorough = 16;
constexpr int kLoopRounds = 10;
constexpr int kLoopRoundsThorough = 40;
// Random program changes per strictness level.
constexpr int kProgramChangesPerLevel = 10;
// The editor is opened and closed this often, with idle calls (and audio) while open.
constexpr int kEditorRounds = 2;
constexpr int kEditorIdleCalls = 10;
// Getting a value back as a float: the host stores floats, so this is float resolution.
constexpr double kFloatTolerance = 1e-6;

// The result of one text opcode: the string up to its first zero byte, whether any zero byte was
// found, and the dispatcher's return value, which the program check reads as a yes or no.
struct Text
{
    std::string value;
    bool terminated = true;
    // The dispatcher's own return value, kept apart from the text; checkPrograms treats 0 as "not
    // answered".
    intptr_t answer = 0;
};

// Fills the whole buffer with the canary, lets the plug-in write into it, then looks for a zero
// byte anywhere in the buffer. If there is none, the text counts as unterminated and its value
// stays empty. Because the canary is non-zero, a plug-in that writes nothing at all also leaves no
// zero byte, so it is reported the same way.
Text readText(Session& session, int32_t opcode, int32_t index, intptr_t value = 0)
{
    std::unique_ptr<char[]> room(new char[kTextRoom]);
    std::memset(room.get(), kCanary, kTextRoom);
    Text text;
    text.answer = session.host().dispatch(opcode, index, value, room.get());
    const void* end = std::memchr(room.get(), '\0', kTextRoom);
    text.terminated = end != nullptr;
    if (!text.terminated)
    {
        return text;
    }
    // Copies only up to the zero byte found above, so this never reads past the buffer.
    text.value = room.get();
    return text;
}

// A short run with a note, so an instance that loads but cannot play is caught too.
bool playBriefly(Session& session, const std::string& where)
{
    // Double precision is asked for only where the session says the plug-in can process it.
    session.prepare(44100.0, 512, session.canProcessDouble());
    std::vector<TimedEvent> script;
    addChord(script, 0, true);
    addChord(script, 700, false);
    // The chord events sit at frames 0 and 700 of a 2048-frame run, played in fixed blocks of 512.
    // The result lets callers stop at the first failed run.
    return playScript(session, script, 2048, fixedBlocks(512), where);
}
} // namespace

// Stages run in order: a first load, two overlapping instances, many instances, then repeated
// create and destroy rounds. A failed open ends the whole check at that point. Each braced block
// ends its sessions' lifetimes before the next stage starts.
void checkOpenClose(CheckContext& context)
{
    {
        context.stage("cold open (first load in this process)");
        Session cold(context);
        if (!cold.open())
        {
            return;
        }
        cold.close();
    }
    {
        context.stage("warm open (a second instance while the first is open)");
        Session first(context);
        Session second(context);
        if (!first.open() || !second.open())
        {
            return;
        }
        // The second instance plays and closes first, so the first instance is then played alone
        // to show that the other one's teardown left it working.
        playBriefly(second, "second instance");
        second.close();
        playBriefly(first, "first instance after the second closed");
        first.close();
        context.stage("open again after every instance was closed");
        Session again(context);
        if (!again.open())
        {
            return;
        }
        playBriefly(again, "instance opened after a full close");
    }
    {
        const int count = context.thorough() ? kManyInstancesThorough : kManyInstances;
        context.stage("many instances open at once");
        // The sessions are held by pointer so they can be shuffled and then destroyed as a group.
        std::vector<std::unique_ptr<Session>> sessions;
        for (int i = 0; i < count; ++i)
        {
            sessions.push_back(std::make_unique<Session>(context));
            if (!sessions.back()->open())
            {
                return;
            }
        }
        for (size_t i = 0; i < sessions.size(); ++i)
        {
            playBriefly(*sessions[i], "instance " + std::to_string(i + 1) + " of " +
                                          std::to_string(count) + " open at once");
        }
        // Shuffling before clear() makes the order in which the instances are destroyed random and
        // different from the order in which they were opened.
        std::shuffle(sessions.begin(), sessions.end(), context.random());
        context.stage("closing many instances in random order");
        sessions.clear();
    }
    const int rounds = context.thorough() ? kLoopRoundsThorough : kLoopRounds;
    // The rounds stop as soon as any failure has been recorded, including one from the earlier
    // stages.
    for (int round = 0; round < rounds && context.failures() == 0; ++round)
    {
        context.stage("create and destroy, round " + std::to_string(round + 1));
        Session session(context);
        if (!session.open())
        {
            return;
        }
        // Only even rounds play. With 10 rounds, rounds 1, 3, 5, 7 and 9 (as numbered in the stage
        // text) play, and the rest only open and destroy.
        if (round % 2 == 0)
        {
            playBriefly(session, "create/destroy round " + std::to_string(round + 1));
        }
    }
}

void checkPluginInfo(CheckContext& context)
{
    Session session(context);
    if (!session.open())
    {
        return;
    }
    const AEffect& record = *session.effect();
    if (record.numOutputs < 1)
    {
        context.fail("the plug-in reports " + std::to_string(record.numOutputs) + " outputs");
    }
    if (record.numInputs < 0 || record.numParams < 0 || record.numPrograms < 0)
    {
        context.fail("negative count in the plug-in record (inputs " +
                     std::to_string(record.numInputs) + ", parameters " +
                     std::to_string(record.numParams) + ", programs " +
                     std::to_string(record.numPrograms) + ")");
    }
    // A plug-in fails here if either the flag or the function pointer is missing.
    if ((record.flags & effFlagsCanReplacing) == 0 || record.processReplacing == nullptr)
    {
        context.fail("no replacing processing (effFlagsCanReplacing and processReplacing), "
                     "which every VST 2.4 host uses");
    }
    // The double-precision pointer is required only when the flag claims support for it.
    if ((record.flags & effFlagsCanDoubleReplacing) != 0 &&
        record.processDoubleReplacing == nullptr)
    {
        context.fail("flags double-precision processing but gives no processDoubleReplacing");
    }
    if (record.uniqueID == 0)
    {
        context.note("unique ID is 0: hosts tell plug-ins and their saved states apart by it");
    }
    // The three identity strings, each read with index 0. Only an empty effect name draws a note;
    // empty vendor or product names pass.
    const struct
    {
        int32_t opcode;
        const char* what;
    } identity[] = {{effGetEffectName, "effect name"},
                    {effGetVendorString, "vendor name"},
                    {effGetProductString, "product name"}};
    for (const auto& item : identity)
    {
        const Text text = readText(session, item.opcode, 0);
        if (!text.terminated)
        {
            context.fail(std::string("the ") + item.what + " is not terminated within " +
                         std::to_string(kTextRoom) + " bytes");
        }
        else if (item.opcode == effGetEffectName && text.value.empty())
        {
            context.note("the plug-in gives no effect name");
        }
    }

    session.prepare(44100.0, 512, false);
    const int32_t count = record.numParams;
    int unnamed = 0;
    int reported = 0;
    int textEntries = 0;
    // Every failure is counted, but only the first kDetailedFailures are reported in full. The
    // summary after the loop covers the rest. With a limit of 5 and 8 failures, five are reported
    // in detail and one line says "3 more".
    auto report = [&](const std::string& text)
    {
        if (reported++ < kDetailedFailures)
        {
            context.fail(text);
        }
    };
    // Five fixed probes. Thorough mode adds three random values in 0..1, making eight.
    std::vector<float> probes(std::begin(kProbeValues), std::end(kProbeValues));
    if (context.thorough())
    {
        for (int i = 0; i < 3; ++i)
        {
            probes.push_back(static_cast<float>(context.uniform(0.0, 1.0)));
        }
    }
    for (int32_t index = 0; index < count; ++index)
    {
        context.stage("texts of parameter " + std::to_string(index));
        const Text name = readText(session, effGetParamName, index);
        const Text label = readText(session, effGetParamLabel, index);
        if (!name.terminated || !label.terminated)
        {
            report("parameter " + std::to_string(index) + ": name or label not terminated within " +
                   std::to_string(kTextRoom) + " bytes");
            // The parameter is skipped before it is changed, so nothing needs to be restored.
            continue;
        }
        unnamed += name.value.empty() ? 1 : 0;
        const std::string who = std::to_string(index) + " '" + name.value + "'";
        // The value is saved so it can be put back once every probe has been tried.
        const float original = record.getParameter(session.effect(), index);
        for (float probe : probes)
        {
            record.setParameter(session.effect(), index, probe);
            const float value = record.getParameter(session.effect(), index);
            if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            {
                report("parameter " + who + ": set to " + number(probe) + ", reads back " +
                       number(value) + ", outside 0..1");
            }
            const Text shown = readText(session, effGetParamDisplay, index);
            if (!shown.terminated)
            {
                report("parameter " + who + ": display text at " + number(probe) +
                       " not terminated within " + std::to_string(kTextRoom) + " bytes");
                // Without a terminated display text there is nothing to enter back, so the round
                // trip is skipped for this probe only.
                continue;
            }
            // Text to value, where the plug-in offers it: the text it shows must come back.
            std::string entry = shown.value;
            // The extra zero becomes part of the string's content, so the writable buffer from
            // data() ends in a terminator.
            entry.push_back('\0');
            const intptr_t accepted =
                session.host().dispatch(effString2Parameter, index, 0, entry.data());
            // A non-zero answer is taken to mean the plug-in accepted the text. Only then is the
            // display read again and compared with the text that was entered.
            if (accepted != 0)
            {
                ++textEntries;
                const Text again = readText(session, effGetParamDisplay, index);
                if (again.value != shown.value)
                {
                    report("parameter " + who + ": shows '" + shown.value + "' at " +
                           number(probe) + ", but entering that text shows '" + again.value + "'");
                }
            }
        }
        // Restores the saved value, undoing both the probes and any text entry.
        record.setParameter(session.effect(), index, original);
    }
    if (reported > kDetailedFailures)
    {
        context.fail(std::to_string(reported - kDetailedFailures) +
                     " more parameter text failures like these");
    }
    if (unnamed > 0)
    {
        context.note(std::to_string(unnamed) + " of " + std::to_string(count) +
                     " parameters have no name");
    }
    if (count > 0 && textEntries == 0)
    {
        context.note("no parameter accepts a text entry (effString2Parameter); round trips not "
                     "checked");
    }
}

void checkPrograms(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsPrograms)))
    {
        return;
    }
    const int32_t count = session.effect()->numPrograms;
    int unnamed = 0;
    int unanswered = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        context.stage("name of program " + std::to_string(index));
        // Names are read by program index with value -1. An unterminated name ends the whole check
        // here, before any program is changed.
        const Text name = readText(session, effGetProgramNameIndexed, index, -1);
        if (!name.terminated)
        {
            context.fail("the name of program " + std::to_string(index) +
                         " is not terminated within " + std::to_string(kTextRoom) + " bytes");
            return;
        }
        unanswered += name.answer == 0 ? 1 : 0;
        // A name counts as empty only when the plug-in answered. A 0 answer with empty text is
        // counted once, as unanswered.
        unnamed += (name.answer != 0 && name.value.empty()) ? 1 : 0;
    }
    if (unanswered > 0)
    {
        context.note(std::to_string(unanswered) + " of " + std::to_string(count) +
                     " programs cannot be named by index (effGetProgramNameIndexed)");
    }
    if (unnamed > 0)
    {
        context.note(std::to_string(unnamed) + " of " + std::to_string(count) +
                     " programs have an empty name");
    }

    // The starting program and its parameter values are saved for the comparison after the random
    // changes.
    const auto initialProgram = static_cast<int32_t>(session.host().dispatch(effGetProgram));
    const std::vector<float> initial = session.parameters();
    // The number of changes grows with strictness; for example, strictness 3 gives 30 changes.
    const int changes = kProgramChangesPerLevel * context.strictness();
    int reported = 0;
    for (int change = 0; change < changes; ++change)
    {
        const int32_t program = context.pick(0, count - 1);
        context.stage("change to program " + std::to_string(program));
        session.host().setProgram(program);
        const auto current = static_cast<int32_t>(session.host().dispatch(effGetProgram));
        // Because of short-circuiting, reported only increases on a mismatch. The same counter
        // limits the range failures below.
        if (current != program && reported++ < kDetailedFailures)
        {
            context.fail("after changing to program " + std::to_string(program) +
                         " the plug-in reports program " + std::to_string(current));
        }
        const std::vector<float> values = session.parameters();
        for (size_t i = 0; i < values.size(); ++i)
        {
            if (!std::isfinite(values[i]) || values[i] < 0.0f || values[i] > 1.0f)
            {
                if (reported++ < kDetailedFailures)
                {
                    context.fail("program " + std::to_string(program) + ": parameter " +
                                 describeParameter(session, static_cast<int32_t>(i)) + " reads " +
                                 number(values[i]) + ", outside 0..1");
                }
            }
        }
        // Playing happens on changes 0, 4, 8 and so on; 30 changes give 8 runs. A failed run ends
        // the check before the restore comparison.
        if (change % 4 == 0)
        {
            std::vector<TimedEvent> script;
            addChord(script, 0, true);
            addChord(script, 300, false);
            if (!playScript(session, script, 1024, fixedBlocks(512),
                            "playing after a change to program " + std::to_string(program)))
            {
                return;
            }
        }
    }

    context.stage("back to the first program");
    session.host().setProgram(initialProgram);
    const std::vector<float> restored = session.parameters();
    int differences = 0;
    // Only indices present in both snapshots are compared.
    for (size_t i = 0; i < restored.size() && i < initial.size(); ++i)
    {
        // The difference is counted only when it is past float resolution, and the counter only
        // advances for those differences.
        if (std::fabs(double(restored[i]) - double(initial[i])) > kFloatTolerance &&
            differences++ < kDetailedFailures)
        {
            context.fail("back on program " + std::to_string(initialProgram) + ", parameter " +
                         describeParameter(session, static_cast<int32_t>(i)) + " reads " +
                         number(restored[i]) + " instead of " + number(initial[i]));
        }
    }
}

void checkEditor(CheckContext& context)
{
    Session session(context);
    // The session is started with the editor requirement. If starting fails, the check returns at
    // once.
    if (!session.start(Opening().needs(kNeedsEditor)))
    {
        return;
    }
    // The parent's handle is what effEditOpen receives as the window to host the editor in.
    EditorParent& parent = session.editorParent();
    for (int round = 1; round <= kEditorRounds; ++round)
    {
        const std::string which = round == 1 ? "first" : "second";
        context.stage("opening the editor, " + which + " time");
        // A 0 answer is only noted; the size check and idle calls still run.
        if (session.host().dispatch(effEditOpen, 0, 0, parent.handle()) == 0)
        {
            context.note("effEditOpen answered 0 (failure) the " + which + " time");
        }
        // The plug-in is handed the address of this pointer and fills it with its own rectangle.
        // Null, zero width and zero height all fail.
        ERect* rect = nullptr;
        session.host().dispatch(effEditGetRect, 0, 0, &rect);
        if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        {
            context.fail("the open editor reports no size (effEditGetRect), " + which + " time");
        }
        context.stage("idle calls with the editor open, " + which + " time");
        // Each of the 10 idle calls is followed by a message pump and a short play, so two rounds
        // give 20 of each.
        for (int idle = 0; idle < kEditorIdleCalls; ++idle)
        {
            session.host().dispatch(effEditIdle);
            parent.pump();
            // Audio goes on while the editor is open, as in any host.
            if (!playBriefly(session, "playing with the editor open"))
            {
                // A failed play leaves only the idle loop; the editor is still closed below.
                break;
            }
        }
        context.stage("closing the editor, " + which + " time");
        // Pumping after the close lets the parent window handle whatever messages the close
        // produced before the next round opens the editor again.
        session.host().dispatch(effEditClose);
        parent.pump();
    }
}

} // namespace vantrel::host::validator
