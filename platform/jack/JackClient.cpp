/*
 * Wraps a JACK client. Client::open connects to a server that is already running and installs the
 * callbacks; addPort registers ports until activate, and connectToSystem wires them to the
 * machine's physical ports. On JACK's process thread, onProcess wraps each call in a JackCycle
 * that reads the same mPorts list, so a PortId is an index into that list. Sample-rate changes,
 * buffer-size changes and server shutdown go to the ClientHandler, with exceptions turned into
 * refusals. libjack's errors print to standard error except while a client opens, and its info
 * messages are always dropped.
 */
#include "platform/jack/JackClient.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>

namespace platform::jack
{
namespace
{
// While a client opens, libjack explains a missing server in several lines of its own; the
// caller says it once, in words a musician can act on. Afterwards its errors go to standard
// error, marked as JACK's.
std::atomic<bool> gQuietJack{false};

extern "C" void reportJackError(const char* message)
{
    if (!gQuietJack.load() && message != nullptr)
    {
        std::fprintf(stderr, "JACK: %s\n", message);
    }
}

extern "C" void dropJackInfo(const char*) {}

// The ports JACK lists, freed as JACK wants.
class PortList
{
  public:
    // Owns the array from jack_get_ports; a null array gives an empty list.
    explicit PortList(const char** names) : mNames(names) {}
    ~PortList()
    {
        if (mNames != nullptr)
        {
            jack_free(static_cast<void*>(mNames));
        }
    }
    // A copy would free the same array twice.
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        // The array ends at a null entry.
        for (const char** name = mNames; name != nullptr && *name != nullptr; ++name)
        {
            out.emplace_back(*name);
        }
        return out;
    }

  private:
    const char** mNames;
};

// One registered port; its index in mPorts is its PortId.
struct PortSlot
{
    jack_port_t* port = nullptr;
    PortKind kind = PortKind::AudioInput;
};

class JackCycle final : public Cycle
{
  public:
    // Built anew for each process call and holding a reference to the client's port list, so it
    // must not outlive that call.
    JackCycle(jack_client_t* client, const std::vector<PortSlot>& ports, jack_nframes_t frames)
        : mClient(client), mPorts(ports), mFrames(frames)
    {
    }

    uint32_t frames() const noexcept override { return mFrames; }

    float* audio(PortId port) noexcept override
    {
        // Buffers come back for audio input and output ports alike; a MIDI port or an unknown id
        // gives nullptr.
        const PortSlot* slot = find(port);
        if (slot == nullptr || slot->kind == PortKind::MidiInput)
        {
            return nullptr;
        }
        return static_cast<float*>(jack_port_get_buffer(slot->port, mFrames));
    }

    uint32_t midiEventCount(PortId port) noexcept override
    {
        void* buffer = midiBuffer(port);
        return buffer != nullptr ? jack_midi_get_event_count(buffer) : 0;
    }

    bool midiEvent(PortId port, uint32_t index, MidiEvent& event) noexcept override
    {
        void* buffer = midiBuffer(port);
        // event.bytes points into the port's buffer rather than holding a copy, so it is usable
        // only within this cycle.
        jack_midi_event_t raw{};
        if (buffer == nullptr || jack_midi_event_get(&raw, buffer, index) != 0)
        {
            return false;
        }
        event.frame = raw.time;
        event.bytes = raw.buffer;
        event.size = raw.size;
        return true;
    }

    TransportPosition transport() noexcept override
    {
        jack_position_t position{};
        const jack_transport_state_t state = jack_transport_query(mClient, &position);
        TransportPosition out;
        out.rolling = state == JackTransportRolling;
        out.frame = position.frame;
        out.frameRate = position.frame_rate;
        // Bar, beat and tempo are copied only when JACK marks them valid; otherwise hasBarBeat and
        // those fields keep TransportPosition's defaults.
        if ((position.valid & JackPositionBBT) != 0)
        {
            out.hasBarBeat = true;
            out.bar = position.bar;
            out.beat = position.beat;
            out.tick = position.tick;
            out.ticksPerBeat = position.ticks_per_beat;
            out.beatsPerBar = static_cast<double>(position.beats_per_bar);
            out.beatType = static_cast<double>(position.beat_type);
            out.beatsPerMinute = position.beats_per_minute;
        }
        return out;
    }

  private:
    const PortSlot* find(PortId port) const noexcept
    {
        // A negative or too large id gives nullptr instead of reading past the vector.
        if (port < 0 || static_cast<size_t>(port) >= mPorts.size())
        {
            return nullptr;
        }
        return &mPorts[static_cast<size_t>(port)];
    }

    void* midiBuffer(PortId port) noexcept
    {
        const PortSlot* slot = find(port);
        if (slot == nullptr || slot->kind != PortKind::MidiInput)
        {
            return nullptr;
        }
        return jack_port_get_buffer(slot->port, mFrames);
    }

    jack_client_t* mClient;
    const std::vector<PortSlot>& mPorts;
    jack_nframes_t mFrames;
};

class JackClientImpl final : public Client
{
  public:
    JackClientImpl(jack_client_t* client, ClientHandler& handler)
        : mClient(client), mHandler(handler)
    {
    }

    ~JackClientImpl() override
    {
        // Deactivating before closing stops the callbacks that use this object.
        deactivate();
        jack_client_close(mClient);
    }

    bool install(std::string& whyNot)
    {
        // A single refused callback fails the whole install, and open then drops the client.
        if (jack_set_process_callback(mClient, &JackClientImpl::onProcess, this) != 0 ||
            jack_set_sample_rate_callback(mClient, &JackClientImpl::onSampleRate, this) != 0 ||
            jack_set_buffer_size_callback(mClient, &JackClientImpl::onBufferSize, this) != 0)
        {
            whyNot = "the JACK server refused the client's callbacks";
            return false;
        }
        jack_on_info_shutdown(mClient, &JackClientImpl::onShutdown, this);
        return true;
    }

    std::string name() const override
    {
        const char* text = jack_get_client_name(mClient);
        return text != nullptr ? text : "";
    }
    uint32_t sampleRate() const override { return jack_get_sample_rate(mClient); }
    uint32_t bufferSize() const override { return jack_get_buffer_size(mClient); }

    PortId addPort(const std::string& shortName, PortKind kind, std::string& whyNot) override
    {
        // Ports are fixed once the client is active, because the process callback reads mPorts
        // without a lock.
        if (mActive)
        {
            whyNot = "ports are added before the client starts";
            return -1;
        }
        const bool midi = kind == PortKind::MidiInput;
        // Audio and MIDI inputs are both JACK inputs; only AudioOutput registers an output.
        const unsigned long flags =
            kind == PortKind::AudioOutput ? JackPortIsOutput : JackPortIsInput;
        jack_port_t* port =
            jack_port_register(mClient, shortName.c_str(),
                               midi ? JACK_DEFAULT_MIDI_TYPE : JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        if (port == nullptr)
        {
            whyNot = "the JACK server refused the port \"" + shortName + "\"";
            return -1;
        }
        mPorts.push_back(PortSlot{port, kind});
        // The id is the port's index, so the third port added gets 2.
        return static_cast<PortId>(mPorts.size() - 1);
    }

    bool activate(std::string& whyNot) override
    {
        if (mActive)
        {
            return true;
        }
        if (jack_activate(mClient) != 0)
        {
            whyNot = "the JACK server did not start the client";
            return false;
        }
        mActive = true;
        return true;
    }

    void deactivate() override
    {
        if (mActive)
        {
            jack_deactivate(mClient);
            mActive = false;
        }
    }

    std::vector<std::string> connectToSystem(const std::vector<PortId>& audioOutputs,
                                             PortId midiInput) override
    {
        std::vector<std::string> problems;
        // Physical audio inputs are the machine's playback ports.
        const std::vector<std::string> playback =
            PortList(jack_get_ports(mClient, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                    JackPortIsPhysical | JackPortIsInput))
                .names();
        if (playback.empty() && !audioOutputs.empty())
        {
            problems.push_back("no playback port to connect the outputs to");
        }
        // Outputs go to playback ports by index, with extra outputs sharing the last one. Three
        // outputs and two playback ports connect 0 to 0, 1 to 1 and 2 to 1.
        for (size_t i = 0; i < audioOutputs.size() && !playback.empty(); ++i)
        {
            connect(portName(audioOutputs[i]), playback[std::min(i, playback.size() - 1)],
                    problems);
        }
        // Every physical MIDI source is connected to the one MIDI input; a negative id skips MIDI.
        if (midiInput >= 0)
        {
            const std::vector<std::string> sources =
                PortList(jack_get_ports(mClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        JackPortIsPhysical | JackPortIsOutput))
                    .names();
            for (const std::string& source : sources)
            {
                connect(source, portName(midiInput), problems);
            }
        }
        // An empty list means every connection was made.
        return problems;
    }

    std::string portName(PortId port) const override
    {
        if (port < 0 || static_cast<size_t>(port) >= mPorts.size())
        {
            return {};
        }
        const char* text = jack_port_name(mPorts[static_cast<size_t>(port)].port);
        return text != nullptr ? text : "";
    }

  private:
    void connect(const std::string& from, const std::string& to, std::vector<std::string>& problems)
    {
        const int result = jack_connect(mClient, from.c_str(), to.c_str());
        // EEXIST: already connected, which is what was asked.
        if (result != 0 && result != EEXIST)
        {
            problems.push_back("cannot connect " + from + " to " + to);
        }
    }

    static int onProcess(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackClientImpl*>(arg);
        JackCycle cycle(self->mClient, self->mPorts, frames);
        self->mHandler.process(cycle);
        // Returning 0 keeps JACK running this client whatever the handler did.
        return 0;
    }

    // A failure to make room for a new rate or size refuses it; no exception crosses into
    // JACK. (A thread cancellation is no std::exception and passes on, as it must.)
    static int onSampleRate(jack_nframes_t rate, void* arg)
    {
        try
        {
            // 0 accepts the new rate; a false from the handler returns 1 and refuses it.
            return static_cast<JackClientImpl*>(arg)->mHandler.sampleRateChanged(rate) ? 0 : 1;
        }
        catch (const std::exception&)
        {
            return 1;
        }
    }

    static int onBufferSize(jack_nframes_t frames, void* arg)
    {
        try
        {
            return static_cast<JackClientImpl*>(arg)->mHandler.bufferSizeChanged(frames) ? 0 : 1;
        }
        catch (const std::exception&)
        {
            return 1;
        }
    }

    static void onShutdown(jack_status_t, const char*, void* arg)
    {
        // Status and reason are ignored; the handler only learns the server is gone.
        static_cast<JackClientImpl*>(arg)->mHandler.serverLost();
    }

    jack_client_t* mClient;
    ClientHandler& mHandler;
    // Filled before activation and left alone afterwards: the process cycle reads it.
    std::vector<PortSlot> mPorts;
    bool mActive = false;
};
} // namespace

std::unique_ptr<Client> Client::open(const std::string& name, ClientHandler& handler,
                                     bool& serverMissing, std::string& whyNot)
{
    serverMissing = false;
    // Set on each open, so errors from this client and later ones go through reportJackError.
    jack_set_error_function(reportJackError);
    jack_set_info_function(dropJackInfo);
    // jack_client_name_size counts the terminating null, so the longest allowed name is one
    // shorter.
    if (name.empty() || name.size() > static_cast<size_t>(jack_client_name_size() - 1))
    {
        whyNot = "a JACK client name has 1 to " + std::to_string(jack_client_name_size() - 1) +
                 " characters";
        return nullptr;
    }
    jack_status_t status{};
    // The flag brackets only jack_client_open, silencing that attempt's errors but not later ones.
    gQuietJack.store(true);
    // JackNoStartServer makes a missing server an error instead of launching one.
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    gQuietJack.store(false);
    if (client == nullptr)
    {
        // Server failure is checked first, as only that case sets serverMissing for the caller.
        if ((status & JackServerFailed) != 0)
        {
            serverMissing = true;
            whyNot = "no JACK server is running";
        }
        else if ((status & JackVersionError) != 0)
        {
            whyNot = "the JACK server speaks another protocol version than this JACK library";
        }
        else if ((status & JackNameNotUnique) != 0)
        {
            whyNot = "the client name \"" + name + "\" is taken";
        }
        else
        {
            whyNot = "the JACK server refused the client (status " +
                     std::to_string(static_cast<int>(status)) + ")";
        }
        return nullptr;
    }
    // When install fails, returning nullptr destroys out, and its destructor closes the JACK
    // client.
    auto out = std::make_unique<JackClientImpl>(client, handler);
    if (!out->install(whyNot))
    {
        return nullptr;
    }
    return out;
}
} // namespace platform::jack
