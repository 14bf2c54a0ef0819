#pragma once
// One JACK client as a standalone instrument needs it: opened without ever starting a server,
// a few audio and MIDI ports, the process cycle, the server's sample-rate and buffer-size
// notifications, the news that the server has gone, the transport read into plain values, and
// the connections to the machine's own ports. JACK's headers stay inside JackClient.cpp.
//
// Threads, as JACK runs a client: the process cycle runs on JACK's real-time thread; the
// notifications (sample rate, buffer size, server lost) on JACK's notification thread; every
// other call on the thread that opened the client.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::jack
{
// The transport at the start of one process cycle. The bar-beat fields hold only when a
// timebase master provides them (hasBarBeat); the frame always.
struct TransportPosition
{
    bool rolling = false;
    uint64_t frame = 0;
    uint32_t frameRate = 0;
    bool hasBarBeat = false;
    int32_t bar = 1;  // counted from 1
    int32_t beat = 1; // within the bar, counted from 1
    int32_t tick = 0; // within the beat
    double ticksPerBeat = 0.0;
    double beatsPerBar = 4.0; // the time signature's numerator
    double beatType = 4.0;    // its denominator: the note value of one beat
    double beatsPerMinute = 120.0;
};

// One event of a MIDI port, valid during the cycle that read it.
struct MidiEvent
{
    uint32_t frame = 0; // within the cycle
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// A port of this client, as registration numbered it.
using PortId = int;

// What the process cycle may reach: the buffers of the client's ports and the transport.
// [audio thread] Every call is real-time safe: nothing allocates or waits.
class Cycle
{
  public:
    virtual ~Cycle() = default;
    virtual uint32_t frames() const noexcept = 0;
    // The port's samples for this cycle (frames() of them), or nullptr for a port that is not
    // an audio port of this client.
    virtual float* audio(PortId port) noexcept = 0;
    // The events of a MIDI input port, in order of their frames.
    virtual uint32_t midiEventCount(PortId port) noexcept = 0;
    virtual bool midiEvent(PortId port, uint32_t index, MidiEvent& event) noexcept = 0;
    virtual TransportPosition transport() noexcept = 0;
};

// What the client reports to its owner.
class ClientHandler
{
  public:
    virtual ~ClientHandler() = default;
    // [audio thread] One cycle: read the inputs, fill every output.
    virtual void process(Cycle& cycle) noexcept = 0;
    // [notification thread, or the opening thread during activate] The server's sample rate
    // (also once at activation). False refuses it, and JACK drops the client.
    virtual bool sampleRateChanged(uint32_t rate) = 0;
    // [notification thread, or the opening thread during activate] The largest cycle from
    // now on (also once at activation). False refuses it, and JACK drops the client.
    virtual bool bufferSizeChanged(uint32_t frames) = 0;
    // [any thread, as a signal handler runs] The server stopped or dropped this client; no
    // cycle follows. Set a flag and nothing more: JACK may cancel the calling thread, and a
    // cancellation point here (a write, a wait) would unwind through this noexcept call.
    virtual void serverLost() noexcept = 0;
};

enum class PortKind
{
    AudioInput,
    AudioOutput,
    MidiInput
};

class Client
{
  public:
    // [main thread] A client of the server named by $JACK_DEFAULT_SERVER (or the default one),
    // under `name` or, if that is taken, a name JACK makes unique from it. Never starts a
    // server: with none running, nullptr and serverMissing set; any other failure also gives
    // nullptr, with the reason in whyNot.
    static std::unique_ptr<Client> open(const std::string& name, ClientHandler& handler,
                                        bool& serverMissing, std::string& whyNot);
    // [main thread] Deactivates and closes the client.
    virtual ~Client() = default;

    // [main thread] The name the server gave the client.
    virtual std::string name() const = 0;
    virtual uint32_t sampleRate() const = 0;
    virtual uint32_t bufferSize() const = 0;

    // [main thread, before activate] A port named shortName ("out_left"); -1 and the reason
    // when the server refuses it.
    virtual PortId addPort(const std::string& shortName, PortKind kind, std::string& whyNot) = 0;
    // [main thread] Starts the cycles (the handler hears the rate and the size first).
    virtual bool activate(std::string& whyNot) = 0;
    // [main thread] Stops the cycles; no process call runs after it returns.
    virtual void deactivate() = 0;

    // [main thread, active] Connects the outputs to the machine's playback ports in order (a
    // single playback port takes them all), and every physical MIDI source to the MIDI input.
    // What could not be connected is described in the returned lines; none is fatal.
    virtual std::vector<std::string> connectToSystem(const std::vector<PortId>& audioOutputs,
                                                     PortId midiInput) = 0;
    // [main thread] The full name ("client:port") of one of this client's ports.
    virtual std::string portName(PortId port) const = 0;
};
} // namespace platform::jack
