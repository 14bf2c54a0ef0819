/*
 * Drives one loaded plug-in instance for the checks. A check constructs a Session, then calls
 * start or open; prepare sizes one buffer per channel for the rate and the maximum block. Each
 * block goes through render: sendEvents sorts and dispatches the queued messages, the outputs are
 * filled with NaN, processOnly fills the inputs and calls the plug-in, and every output channel is
 * scanned. The event array, the VstEvents buffer and the noise table are sized in the constructor
 * or in prepare, so queue, sendEvents and processOnly grow no container here.
 */
#include "validator/Session.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vantrel::host::validator
{

namespace
{
// Input noise amplitude: 0.1 is -20 dBFS, loud enough to pass through any effect path.
constexpr double kNoiseLevel = 0.1;
// Noise is precomputed: a second of it at 48 kHz repeats unnoticed.
constexpr size_t kNoiseLength = 48000;
// The chord the checks play: C major around middle C (MIDI 60) plus the octaves.
constexpr uint8_t kChord[] = {48, 60, 64, 67, 72};
constexpr uint8_t kVelocity = 100;
} // namespace

std::string number(double value)
{
    char text[32];
    // With nine significant digits, 44100.0 prints as "44100" and 0.1 as "0.1".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string describeParameter(Session& session, int32_t index)
{
    return std::to_string(index) + " '" + session.host().parameterName(index) + "'";
}

Session::Session(CheckContext& context) : mContext(context)
{
    // VstEvents ends in an array of event pointers. The buffer is the header plus kMaxEvents
    // pointers, zeroed, so sendEvents can fill up to kMaxEvents entries in place.
    const size_t header = offsetof(VstEvents, events);
    mEventList.assign(header + kMaxEvents * sizeof(VstEvent*), 0);
    mNoise.resize(kNoiseLength);
    for (double& sample : mNoise)
    {
        // The noise is drawn once per Session from the check context's random source.
        sample = context.uniform(-kNoiseLevel, kNoiseLevel);
    }
}

bool Session::open()
{
    // Closing first means a second open unloads and reloads the plug-in.
    close();
    if (!mHost.load(mContext.pluginPath()))
    {
        mContext.fail(mHost.error());
        return false;
    }
    mOpen = true;
    return true;
}

bool Session::start(const Opening& opening)
{
    if (!open())
    {
        return false;
    }
    const AEffect& record = mHost.effect();
    // In order of cost: the editor's window last.
    const struct
    {
        unsigned need;
        bool met;
        const char* lacking;
    } needs[] = {
        {kNeedsParameters, record.numParams > 0, "the plug-in has no parameters"},
        {kNeedsPrograms, record.numPrograms > 0, "the plug-in has no programs"},
        {kNeedsChunks, (record.flags & effFlagsProgramChunks) != 0,
         "the plug-in keeps no chunks (effFlagsProgramChunks not set)"},
        {kNeedsAudioInputs, record.numInputs > 0, "the plug-in has no audio inputs"},
        {kNeedsNotes, (opening.mNeeds & kNeedsNotes) == 0 || takesNotes(),
         "the plug-in takes no MIDI notes (not an instrument)"},
        {kNeedsEditor, (record.flags & effFlagsHasEditor) != 0,
         "the plug-in has no editor (effFlagsHasEditor not set)"},
    };
    // Needs are tested in table order, and the first one unmet skips the check. A check needing
    // both parameters and an editor, run on a plug-in with neither, reports only the missing
    // parameters. The notes need calls takesNotes only when notes were asked for.
    for (const auto& need : needs)
    {
        if ((opening.mNeeds & need.need) != 0 && !need.met)
        {
            mContext.skip(need.lacking);
            return false;
        }
    }
    if ((opening.mNeeds & kNeedsEditor) != 0)
    {
        std::string whyNot;
        // create fills whyNot when it returns null.
        mEditorParent = platform::EditorParent::create(whyNot);
        if (mEditorParent == nullptr)
        {
            mContext.skip("the plug-in has an editor, but it cannot be opened here: " + whyNot);
            return false;
        }
    }
    mInputNoise = opening.mInputNoise;
    mTolerateSubnormals = opening.mTolerateSubnormals;
    if (opening.mPrepared)
    {
        // Prepared processing always uses double precision when the plug-in offers it.
        prepare(opening.mSampleRate, opening.mBlockSize, canProcessDouble());
    }
    return true;
}

void Session::close()
{
    if (mOpen)
    {
        mHost.unload();
        mOpen = false;
    }
}

bool Session::takesNotes()
{
    // Any one of three answers is enough: the synth flag, or a positive canDo reply for either
    // event string.
    return (effect()->flags & effFlagsIsSynth) != 0 ||
           mHost.canDo(VST2_CANDO_RECEIVE_MIDI_EVENT) > 0 ||
           mHost.canDo(VST2_CANDO_RECEIVE_EVENTS) > 0;
}

void Session::prepare(double sampleRate, int32_t maxBlockSize, bool useDouble)
{
    // Rate, block size and precision change only while the plug-in is suspended, and it is resumed
    // at the end.
    mHost.suspend();
    mSampleRate = sampleRate;
    // For example, 0 becomes 1 and 8192 becomes 4096. Buffers are sized from this clamped value.
    mMaxBlock = std::clamp<int32_t>(maxBlockSize, 1, kMaxBlockSize);
    mHost.setProcessing(sampleRate, mMaxBlock);
    mHost.useDoublePrecision(useDouble);
    // The flags are ORed in, so flags already set on the time info are kept.
    mHost.timeInfo().flags |= kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;

    // Gives each channel a zeroed buffer of mMaxBlock samples and collects the data pointers. A
    // negative channel count yields no channels. The pointers are taken after every channel is
    // assigned and are not invalidated until the next prepare.
    auto size = [&](auto& store, auto& pointers, int32_t count)
    {
        store.assign(size_t(std::max<int32_t>(0, count)), {});
        pointers.clear();
        for (auto& channel : store)
        {
            channel.assign(size_t(mMaxBlock), 0);
            pointers.push_back(channel.data());
        }
        // A plug-in may index past numInputs when it has none; give it a valid array anyway.
        pointers.push_back(nullptr);
    };
    const AEffect& record = mHost.effect();
    size(mFloatIn, mFloatInPtrs, record.numInputs);
    size(mFloatOut, mFloatOutPtrs, record.numOutputs);
    size(mDoubleIn, mDoubleInPtrs, record.numInputs);
    size(mDoubleOut, mDoubleOutPtrs, record.numOutputs);
    mHost.resume();
}

void Session::queue(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    // Messages past kMaxEvents are dropped without notice until sendEvents empties the queue.
    if (mQueued >= kMaxEvents)
    {
        return;
    }
    VstMidiEvent& event = mEvents[mQueued++];
    // Resetting the slot keeps fields from an earlier message from carrying over.
    event = VstMidiEvent{};
    event.type = kVstMidiType;
    event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
}

void Session::queueChord(int32_t deltaFrames, bool on) noexcept
{
    for (uint8_t key : kChord)
    {
        queue(deltaFrames, on ? kNoteOn : kNoteOff, key, on ? kVelocity : 0);
    }
}

void Session::sendEvents() noexcept
{
    if (mQueued == 0)
    {
        return;
    }
    // Hosts deliver a block's events in time order, and plug-ins rely on it: an insertion
    // sort (stable, no allocation) over the few queued messages.
    for (size_t i = 1; i < mQueued; ++i)
    {
        // The strict > keeps messages with equal times in queue order, so a note-on and note-off
        // queued at the same frame reach the plug-in on then off.
        const VstMidiEvent event = mEvents[i];
        size_t j = i;
        while (j > 0 && mEvents[j - 1].deltaFrames > event.deltaFrames)
        {
            mEvents[j] = mEvents[j - 1];
            --j;
        }
        mEvents[j] = event;
    }
    auto* list = reinterpret_cast<VstEvents*>(mEventList.data());
    list->numEvents = static_cast<int32_t>(mQueued);
    list->reserved = 0;
    auto* pointers = reinterpret_cast<VstEvent**>(mEventList.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < mQueued; ++i)
    {
        pointers[i] = reinterpret_cast<VstEvent*>(&mEvents[i]);
    }
    mHost.dispatch(effProcessEvents, 0, 0, list);
    // The queue is empty after every dispatch, so a message is never sent twice.
    mQueued = 0;
}

void Session::processOnly(int32_t frames) noexcept
{
    // Clamping keeps the plug-in within the buffers prepare allocated.
    frames = std::clamp<int32_t>(frames, 0, mMaxBlock);
    AEffect* record = effect();
    const auto count = static_cast<size_t>(frames);
    if (mHost.usesDoublePrecision())
    {
        for (auto& channel : mDoubleIn)
        {
            for (size_t i = 0; i < count; ++i)
            {
                // Inputs are chosen in priority order: a set value, then noise, then silence.
                // Noise continues from mNoisePosition and wraps at kNoiseLength, so consecutive
                // blocks form one stream.
                channel[i] = mInputValueSet ? mInputValue
                             : mInputNoise  ? mNoise[(mNoisePosition + i) % kNoiseLength]
                                            : 0.0;
            }
        }
        record->processDoubleReplacing(record, mDoubleInPtrs.data(), mDoubleOutPtrs.data(), frames);
    }
    else
    {
        for (auto& channel : mFloatIn)
        {
            for (size_t i = 0; i < count; ++i)
            {
                channel[i] = mInputValueSet ? static_cast<float>(mInputValue)
                             : mInputNoise
                                 ? static_cast<float>(mNoise[(mNoisePosition + i) % kNoiseLength])
                                 : 0.0f;
            }
        }
        if (record->processReplacing != nullptr) // plugin-info reports a missing one
        {
            record->processReplacing(record, mFloatInPtrs.data(), mFloatOutPtrs.data(), frames);
        }
    }
    // For example, position 47900 after 512 frames becomes 412.
    mNoisePosition = (mNoisePosition + count) % kNoiseLength;
    mHost.timeInfo().samplePos += frames;
    // Beats advance by frames × tempo / (60 × rate). For example, 512 frames at 120 BPM and 44100
    // Hz add about 0.0232 quarter notes.
    mHost.timeInfo().ppqPos += frames * mHost.timeInfo().tempo / (60.0 * mSampleRate);
}

bool Session::render(int32_t frames, const std::string& where)
{
    sendEvents();
    frames = std::clamp<int32_t>(frames, 0, mMaxBlock);
    // Outputs hold a marker first: a plug-in that leaves them unwritten shows as a NaN.
    const auto count = static_cast<size_t>(frames);
    for (auto& channel : mFloatOut)
    {
        std::fill(channel.begin(), channel.begin() + frames,
                  std::numeric_limits<float>::quiet_NaN());
    }
    for (auto& channel : mDoubleOut)
    {
        std::fill(channel.begin(), channel.begin() + frames,
                  std::numeric_limits<double>::quiet_NaN());
    }
    processOnly(frames);
    // The peak covers only this render.
    mLastPeak = 0.0;
    bool clean = true;
    // mFloatOut and mDoubleOut are both sized from numOutputs, so one count serves both
    // precisions.
    for (size_t channel = 0; channel < mFloatOut.size(); ++channel)
    {
        const SampleScan scan = mHost.usesDoublePrecision()
                                    ? scanSamples(mDoubleOut[channel].data(), count)
                                    : scanSamples(mFloatOut[channel].data(), count);
        mLastPeak = std::max(mLastPeak, scan.peak);
        // After the first failing channel, later channels only add to the peak, so a render
        // reports at most one failure.
        if (scan.clean() || !clean)
        {
            continue;
        }
        const std::string finding =
            where + ": output " + std::to_string(channel) + " has " + scan.describe() +
            " in a block of " + std::to_string(frames) + " at " + number(mSampleRate) + " Hz (" +
            (mHost.usesDoublePrecision() ? "double" : "single") + " precision)";
        // With tolerance on, output that is only subnormal is noted once per Session, since
        // mSubnormalsNoted is never reset, and does not fail.
        if (mTolerateSubnormals && scan.nans == 0 && scan.infinities == 0)
        {
            if (!mSubnormalsNoted)
            {
                mSubnormalsNoted = true;
                mContext.note(finding);
            }
            continue;
        }
        clean = false;
        mContext.fail(finding);
    }
    return clean;
}

bool Session::renderSeconds(double seconds, int32_t blockSize, const std::string& where)
{
    // A block size of 0 or less means the prepared maximum. Larger sizes are capped to it.
    const int32_t block = blockSize > 0 ? std::min(blockSize, mMaxBlock) : mMaxBlock;
    // One second at 44100 Hz with blocks of 512 gives 86 full blocks and a last block of 68
    // frames.
    auto remaining = static_cast<int64_t>(seconds * mSampleRate);
    while (remaining > 0)
    {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(remaining, block));
        if (!render(frames, where))
        {
            return false;
        }
        remaining -= frames;
    }
    return true;
}

std::vector<float> Session::parameters()
{
    // A negative parameter count yields an empty vector.
    std::vector<float> values(size_t(std::max<int32_t>(0, mHost.parameterCount())));
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = mHost.parameter(static_cast<int32_t>(i));
    }
    return values;
}

} // namespace vantrel::host::validator
