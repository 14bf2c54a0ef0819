#include "framework/standalone/JackHost.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "framework/standalone/TransportTime.h"
#include "platform/AppWindow.h"
#include "platform/FloatingPoint.h"

namespace standalone
{
namespace
{
// What the plug-in accepts as a sample rate and a block size; JACK never leaves these.
constexpr uint32_t kMinSampleRate = 8000;
constexpr uint32_t kMaxSampleRate = 768000;
constexpr uint32_t kMaxBufferSize = 1u << 16;
} // namespace

JackHost::JackHost(IPlugBase& plug) : mPlug(plug) {}

JackHost::~JackHost() = default;

void JackHost::setPorts(platform::jack::PortId midiInput,
                        const std::array<platform::jack::PortId, kChannels>& audioInputs,
                        const std::array<platform::jack::PortId, kChannels>& audioOutputs)
{
    mMidiInput = midiInput;
    mAudioInputs = audioInputs;
    mAudioOutputs = audioOutputs;
}

void JackHost::start(uint32_t sampleRate, uint32_t bufferSize)
{
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    if (sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)
    {
        mPlug.SetSampleRate(static_cast<double>(sampleRate));
    }
    if (bufferSize > 0 && bufferSize <= kMaxBufferSize)
    {
        mPlug.SetBlockSize(static_cast<int>(bufferSize));
        sizeBuffers(bufferSize);
    }
    mPlug.Reset();
    mPlug.SetActive(true);
    mPlug.OnActivate(true);
    mStarted = true;
}

void JackHost::stop()
{
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    if (!mStarted)
    {
        return;
    }
    mStarted = false;
    mPlug.SetActive(false);
    mPlug.OnActivate(false);
    mPlug.Reset();
}

// ---- what the plug-in asks of its host ----

void JackHost::Automate(int, double)
{
    // No host records automation here; the state is saved as a whole when the program quits.
}

void JackHost::BeginEdit(int) {}

void JackHost::EndEdit(int) {}

void JackHost::ProgramsChanged()
{
    // Called under the instance lock, sometimes on the audio thread (a program change by
    // MIDI): the main loop saves the state at its next turn.
    mProgramsChanged.store(true);
}

bool JackHost::SendMidi(const MidiMessage&) noexcept
{
    // The program has no MIDI output.
    return false;
}

void JackHost::GetTime(HostTimeInfo& info) noexcept
{
    info = mTime;
}

bool JackHost::ResizeEditor(int width, int height)
{
    // The program's window is the panel's only host window: it takes the panel's new size.
    return mWindow != nullptr && mWindow->resize(width, height);
}

const std::string& JackHost::Vendor()
{
    // No host to name: none of the plug-in's allowances for particular hosts applies.
    static const std::string kNone;
    return kNone;
}

// ---- what JACK asks of the client ----

void JackHost::sizeBuffers(uint32_t frames)
{
    for (int c = 0; c < kChannels; ++c)
    {
        mInputs[static_cast<size_t>(c)].assign(frames, 0.0);
        mOutputs[static_cast<size_t>(c)].assign(frames, 0.0);
    }
    mCapacity = frames;
}

bool JackHost::sampleRateChanged(uint32_t rate)
{
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    if (mPlug.GetSampleRate() == static_cast<double>(rate))
    {
        return true;
    }
    mPlug.SetSampleRate(static_cast<double>(rate));
    mPlug.Reset();
    return true;
}

bool JackHost::bufferSizeChanged(uint32_t frames)
{
    if (frames == 0 || frames > kMaxBufferSize)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    sizeBuffers(frames);
    if (mPlug.GetBlockSize() != static_cast<int>(frames))
    {
        mPlug.SetBlockSize(static_cast<int>(frames));
        mPlug.Reset();
    }
    return true;
}

void JackHost::serverLost() noexcept
{
    // Only a flag, which the main loop reads at its next turn: JACK may cancel the thread
    // that runs this while it runs, and a write to the quit pipe (a cancellation point) would
    // then unwind through this noexcept function and end the program.
    mServerLost.store(true);
}

void JackHost::defer(const MidiMessage& msg) noexcept
{
    if (mDeferredCount >= kDeferredMessages)
    {
        mDroppedMessages.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    MidiMessage kept = msg;
    // It acts at the start of the cycle that can take it.
    kept.offset = 0;
    mDeferred[static_cast<size_t>(mDeferredCount++)] = kept;
}

void JackHost::takeMidi(platform::jack::Cycle& cycle, bool locked) noexcept
{
    if (locked)
    {
        for (int i = 0; i < mDeferredCount; ++i)
        {
            mPlug.ProcessMidiMsg(mDeferred[static_cast<size_t>(i)]);
        }
        mDeferredCount = 0;
    }
    const uint32_t count = cycle.midiEventCount(mMidiInput);
    const uint32_t frames = cycle.frames();
    for (uint32_t i = 0; i < count; ++i)
    {
        platform::jack::MidiEvent event;
        if (!cycle.midiEvent(mMidiInput, i, event))
        {
            continue;
        }
        const auto offset = static_cast<int32_t>(std::min(event.frame, frames - 1));
        mMidiReader.read(event.bytes, event.size, offset,
                         [&](const MidiMessage& msg)
                         {
                             if (locked)
                             {
                                 mPlug.ProcessMidiMsg(msg);
                             }
                             else
                             {
                                 defer(msg);
                             }
                         });
    }
}

void JackHost::process(platform::jack::Cycle& cycle) noexcept
{
    const uint32_t frames = cycle.frames();
    std::array<float*, kChannels> outputs{};
    for (int c = 0; c < kChannels; ++c)
    {
        outputs[static_cast<size_t>(c)] = cycle.audio(mAudioOutputs[static_cast<size_t>(c)]);
    }
    const auto silence = [&]()
    {
        for (float* out : outputs)
        {
            if (out != nullptr)
            {
                std::fill(out, out + frames, 0.0f);
            }
        }
    };
    if (frames == 0)
    {
        return;
    }
    std::unique_lock<std::recursive_mutex> lock(mPlug.Mutex(), std::try_to_lock);
    if (!lock.owns_lock() || !mStarted || frames > mCapacity)
    {
        // The panel, a file operation or a reset holds the plug-in: this cycle is silent, and
        // its MIDI waits for the next.
        takeMidi(cycle, false);
        mSilentCycles.fetch_add(1, std::memory_order_relaxed);
        silence();
        return;
    }
    mTime = hostTimeFrom(cycle.transport());
    takeMidi(cycle, true);
    std::array<double*, kChannels> inputBlocks{};
    std::array<double*, kChannels> outputBlocks{};
    for (int c = 0; c < kChannels; ++c)
    {
        const auto channel = static_cast<size_t>(c);
        const float* in = cycle.audio(mAudioInputs[channel]);
        double* block = mInputs[channel].data();
        if (in != nullptr)
        {
            std::copy(in, in + frames, block);
        }
        else
        {
            std::fill(block, block + frames, 0.0);
        }
        inputBlocks[channel] = block;
        outputBlocks[channel] = mOutputs[channel].data();
    }
    {
        // As every binding renders: subnormal tails flushed, the thread's own setting kept.
        platform::ScopedFlushDenormals flush;
        mPlug.ProcessDoubleReplacing(inputBlocks.data(), outputBlocks.data(),
                                     static_cast<int>(frames));
    }
    for (int c = 0; c < kChannels; ++c)
    {
        const auto channel = static_cast<size_t>(c);
        float* out = outputs[channel];
        if (out == nullptr)
        {
            continue;
        }
        const double* block = mOutputs[channel].data();
        for (uint32_t i = 0; i < frames; ++i)
        {
            out[i] = static_cast<float>(block[i]);
        }
    }
}
} // namespace standalone
