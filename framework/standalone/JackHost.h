#pragma once
// The JACK binding: the plug-in's host when it runs as a program of its own. JACK's process
// cycle becomes the plug-in's block (MIDI at its frame, host time from the transport), the
// server's sample rate and buffer size become the plug-in's, and what the plug-in asks of its
// host is answered here.
//
// The audio thread never waits on the rest of the program: it tries the instance lock and,
// should the panel or a file operation hold it, outputs silence for that cycle and keeps the
// cycle's MIDI for the next one.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/IPlugHost.h"
#include "framework/standalone/MidiByteReader.h"
#include "platform/jack/JackClient.h"

namespace platform
{
class AppWindow;
}

namespace standalone
{
class JackHost final : public IPlugHost, public platform::jack::ClientHandler
{
  public:
    // Audio inputs and outputs of the client: a stereo pair each.
    static constexpr int kChannels = 2;
    // MIDI messages kept from cycles that found the instance lock taken. A cycle lasts a few
    // milliseconds; more than this in one is a flood, and the rest is dropped.
    static constexpr int kDeferredMessages = 1024;

    // [main thread] The plug-in is not owned; it outlives the binding.
    explicit JackHost(IPlugBase& plug);
    ~JackHost() override;

    // [main thread, before the client is active] The ports this binding reads and writes.
    void setPorts(platform::jack::PortId midiInput,
                  const std::array<platform::jack::PortId, kChannels>& audioInputs,
                  const std::array<platform::jack::PortId, kChannels>& audioOutputs);
    // [main thread] Makes the plug-in ready at the server's rate and size, and active.
    void start(uint32_t sampleRate, uint32_t bufferSize);
    // [main thread, after the client stopped] Suspends the plug-in.
    void stop();

    // [main thread] The program's window, which holds the panel (nullptr: none, or no longer):
    // the panel's size changes resize it.
    void setWindow(platform::AppWindow* window) { mWindow = window; }

    // [main thread] Whether the programs changed (a program stored, renamed, loaded or
    // selected) since the last call.
    bool takeProgramsChanged() noexcept { return mProgramsChanged.exchange(false); }
    // [any thread] Whether the server was lost.
    bool lostServer() const noexcept { return mServerLost.load(); }
    // [any thread] Cycles that ran without the instance lock (silence), and MIDI messages
    // dropped for want of room.
    uint64_t silentCycles() const noexcept { return mSilentCycles.load(); }
    uint64_t droppedMessages() const noexcept { return mDroppedMessages.load(); }

    // ---- IPlugHost ----
    void Automate(int paramIdx, double normalized) override;
    void BeginEdit(int paramIdx) override;
    void EndEdit(int paramIdx) override;
    void ProgramsChanged() override;
    bool SendMidi(const MidiMessage& msg) noexcept override;
    void GetTime(HostTimeInfo& info) noexcept override;
    bool ResizeEditor(int width, int height) override;
    const std::string& Vendor() override;

    // ---- platform::jack::ClientHandler ----
    void process(platform::jack::Cycle& cycle) noexcept override;
    bool sampleRateChanged(uint32_t rate) override;
    bool bufferSizeChanged(uint32_t frames) override;
    void serverLost() noexcept override;

  private:
    // [under the instance lock] Buffers for cycles of up to `frames`.
    void sizeBuffers(uint32_t frames);
    // [audio thread] Reads the cycle's MIDI into the plug-in (locked) or keeps it (not).
    void takeMidi(platform::jack::Cycle& cycle, bool locked) noexcept;
    void defer(const MidiMessage& msg) noexcept;

    IPlugBase& mPlug;
    platform::jack::PortId mMidiInput = -1;
    std::array<platform::jack::PortId, kChannels> mAudioInputs{-1, -1};
    std::array<platform::jack::PortId, kChannels> mAudioOutputs{-1, -1};

    // The plug-in's double-precision blocks, sized by the server's buffer size.
    std::array<std::vector<double>, kChannels> mInputs;
    std::array<std::vector<double>, kChannels> mOutputs;
    uint32_t mCapacity = 0;

    MidiByteReader mMidiReader;
    std::array<MidiMessage, kDeferredMessages> mDeferred{};
    int mDeferredCount = 0;

    platform::AppWindow* mWindow = nullptr;
    HostTimeInfo mTime;
    std::atomic<bool> mProgramsChanged{false};
    std::atomic<bool> mServerLost{false};
    std::atomic<uint64_t> mSilentCycles{0};
    std::atomic<uint64_t> mDroppedMessages{0};
    bool mStarted = false;
};
} // namespace standalone
