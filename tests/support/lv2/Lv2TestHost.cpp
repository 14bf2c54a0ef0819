/*
 * Implements a test host over lilv. load reads one bundle into a private world, records each
 * port's kind and default, and sizes the atom buffers. instantiate builds the option and feature
 * arrays, makes the instance and wires control and atom ports to storage the host owns. Events
 * queued by midi, noteOn, transport or rawEvent wait in mPending until run forges them into the
 * input sequence, connects audio, runs the plug-in and collects MIDI from the output. State moves
 * either through lilv's state code, with getPortValue and setPortValue reaching the controls, or
 * directly through the plug-in's state interface as a map of properties.
 */
#include "support/lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace lv2test
{

namespace
{
// Event buffers as large as the plug-in asks (rsz:minimumSize) and a little more.
constexpr size_t kEventBytes = 16384;
// Shared by every UridTable: each map and unmap holds it for its whole search or append.
std::mutex gUridMutex;

// The C callback given to lilv and the plug-in; the handle is the UridTable set in its
// constructor, and a null URI is mapped as the empty string instead of being read.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridTable*>(handle)->map(uri ? uri : "");
}

// Gives back a pointer into the table's own string storage, or nullptr for 0 and any number never
// handed out.
const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<UridTable*>(handle)->unmap(urid);
}

// A node made by lilv, freed with the scope.
struct Node
{
    // Owned by this wrapper and freed in its destructor when the scope ends.
    LilvNode* node;
    ~Node() { lilv_node_free(node); }
    // Converts implicitly, so a Node goes straight into lilv calls that take a const LilvNode*.
    operator const LilvNode*() const { return node; }
};
} // namespace

// Both features point back at this table, so it must stay at one address while a plug-in may hold
// them; Lv2TestHost keeps it as a member and, with its copy constructor deleted, is neither copied
// nor moved.
UridTable::UridTable()
{
    mMap.handle = this;
    mMap.map = mapUri;
    mUnmap.handle = this;
    mUnmap.unmap = unmapUrid;
}

// URIDs are positions in mUris plus one, so 0 is never returned. Example: on an empty table
// map("a") gives 1, map("b") gives 2, and map("a") again finds index 0 and gives 1. The search is
// linear in the number of URIs.
LV2_URID UridTable::map(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(gUridMutex);
    const auto found = std::find(mUris.begin(), mUris.end(), uri);
    if (found != mUris.end())
    {
        return static_cast<LV2_URID>(found - mUris.begin() + 1);
    }
    // A new URI is appended, so its URID is the new size.
    mUris.push_back(uri);
    return static_cast<LV2_URID>(mUris.size());
}

const char* UridTable::unmap(LV2_URID urid) const
{
    std::lock_guard<std::mutex> lock(gUridMutex);
    return urid >= 1 && urid <= mUris.size() ? mUris[urid - 1].c_str() : nullptr;
}

// The host is made with new because its constructor is private. The bundle, the plug-in and the
// port scan are handled here; the instance comes later from instantiate.
std::unique_ptr<Lv2TestHost> Lv2TestHost::load(const std::string& bundleDir, const std::string& uri)
{
    std::unique_ptr<Lv2TestHost> host(new Lv2TestHost());
    host->mWorld = lilv_world_new();
    std::string folder = bundleDir;
    // A bundle URI names a directory and ends with a slash, so one is added when missing:
    // "build/synth.lv2" becomes "build/synth.lv2/".
    if (folder.empty() || folder.back() != '/')
    {
        folder += '/';
    }
    const Node bundle{lilv_new_file_uri(host->mWorld, nullptr, folder.c_str())};
    lilv_world_load_bundle(host->mWorld, bundle);
    const Node pluginUri{lilv_new_uri(host->mWorld, uri.c_str())};
    // The world has loaded only this bundle, so only its plug-ins can be found.
    host->mPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(host->mWorld), pluginUri);
    if (!host->mPlugin)
    {
        ADD_FAILURE() << "no plug-in " << uri << " in " << bundleDir;
        return nullptr;
    }
    LilvWorld* world = host->mWorld;
    const Node controlClass{lilv_new_uri(world, LV2_CORE__ControlPort)};
    const Node audioClass{lilv_new_uri(world, LV2_CORE__AudioPort)};
    const Node atomClass{lilv_new_uri(world, LV2_ATOM__AtomPort)};
    const Node inputClass{lilv_new_uri(world, LV2_CORE__InputPort)};
    const uint32_t count = lilv_plugin_get_num_ports(host->mPlugin);
    std::vector<float> defaults(count, 0.0f);
    // Only defaults are asked for; lilv writes NaN where a port has no default, and that becomes 0
    // below.
    lilv_plugin_get_port_ranges_float(host->mPlugin, nullptr, nullptr, defaults.data());
    // Stays -1 when no port is a control. parameterPort adds a parameter index to this: with
    // controls from port 3, parameter 2 is port 5.
    host->mFirstControl = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(host->mPlugin, i);
        PortInfo info;
        // lilv owns the symbol node, so its string is copied and nothing is freed here.
        info.symbol = lilv_node_as_string(lilv_port_get_symbol(host->mPlugin, port));
        info.control = lilv_port_is_a(host->mPlugin, port, controlClass);
        info.audio = lilv_port_is_a(host->mPlugin, port, audioClass);
        info.atom = lilv_port_is_a(host->mPlugin, port, atomClass);
        info.input = lilv_port_is_a(host->mPlugin, port, inputClass);
        info.defaultValue = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        if (info.control && host->mFirstControl < 0)
        {
            host->mFirstControl = static_cast<int>(i);
        }
        host->mPorts.push_back(info);
    }
    // One control slot per port, indexed like mPorts, so a port index reaches its value directly;
    // slots of other ports are unused.
    host->mControls.assign(count, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        host->mControls[i] = host->mPorts[i].defaultValue;
    }
    // One audio buffer per port, also indexed like mPorts; run fills only those of audio inputs.
    host->mAudio.assign(count, {});
    // Sizes are in 8-byte words: 16384 bytes become 2048 uint64_t, which keeps the atoms 8-byte
    // aligned.
    host->mEventsIn.assign(kEventBytes / 8, 0);
    host->mEventsOut.assign(kEventBytes / 8, 0);
    // This forge writes the event input in each run; transport copies it so it can write into a
    // buffer of its own.
    lv2_atom_forge_init(&host->mForge, host->mUrids.mapFeature());
    return host;
}

// The instance is freed before the world it came from.
Lv2TestHost::~Lv2TestHost()
{
    freeInstance();
    if (mWorld)
    {
        lilv_world_free(mWorld);
    }
}

void Lv2TestHost::freeInstance()
{
    if (mInstance)
    {
        lilv_instance_deactivate(mInstance);
        lilv_instance_free(mInstance);
        mInstance = nullptr;
    }
}

// The arrays built here are members because the plug-in may keep the feature and option pointers
// for the instance's life; they are rebuilt only after the old instance is freed.
bool Lv2TestHost::instantiate(const HostFeatures& features, bool activate)
{
    freeInstance();
    mFeatureStore.clear();
    mFeatures.clear();
    // Options: an array of records closed by an empty one; the values live in mOptionValues.
    std::vector<LV2_Options_Option> options;
    // Slot 0 holds the sample rate's float bits, slots 1 and 2 the block lengths; the options
    // point into this vector, so it must not grow after them.
    mOptionValues.assign(4, 0);
    float rate = static_cast<float>(features.sampleRate);
    // memcpy puts the float's bytes into an int32_t slot, so 48000.0 is stored as its float bit
    // pattern, not as the integer 48000.
    std::memcpy(&mOptionValues[0], &rate, sizeof rate);
    mOptionValues[1] = features.maxBlockLength;
    mOptionValues[2] = features.nominalBlockLength;
    options.push_back({LV2_OPTIONS_INSTANCE, 0, urid(LV2_PARAMETERS__sampleRate), sizeof(float),
                       urid(LV2_ATOM__Float), &mOptionValues[0]});
    // A length of 0 or less leaves that option out, so a plug-in can be tested without it.
    if (features.maxBlockLength > 0)
    {
        options.push_back({LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength),
                           sizeof(int32_t), urid(LV2_ATOM__Int), &mOptionValues[1]});
    }
    if (features.nominalBlockLength > 0)
    {
        options.push_back({LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__nominalBlockLength),
                           sizeof(int32_t), urid(LV2_ATOM__Int), &mOptionValues[2]});
    }
    // The all-zero record ends the array.
    options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    // The records are copied as bytes, since the local vector dies on return and the options
    // feature must outlive this call.
    mOptionStore.assign(reinterpret_cast<const uint8_t*>(options.data()),
                        reinterpret_cast<const uint8_t*>(options.data() + options.size()));

    // Turning uridMap off tests a plug-in without urid:map; unmap and options are given in every
    // case.
    if (features.uridMap)
    {
        mFeatureStore.push_back({LV2_URID__map, mUrids.mapFeature()});
    }
    mFeatureStore.push_back({LV2_URID__unmap, mUrids.unmapFeature()});
    mFeatureStore.push_back({LV2_OPTIONS__options, mOptionStore.data()});
    if (features.boundedBlockLength)
    {
        mFeatureStore.push_back({LV2_BUF_SIZE__boundedBlockLength, nullptr});
    }
    // Pointers into mFeatureStore are taken only after it stops growing, since a push_back could
    // move its elements.
    for (const LV2_Feature& feature : mFeatureStore)
    {
        mFeatures.push_back(&feature);
    }
    mFeatures.push_back(nullptr);

    mInstance = lilv_plugin_instantiate(mPlugin, features.sampleRate, mFeatures.data());
    if (!mInstance)
    {
        return false;
    }
    // Audio ports are left for run to connect each block. Every atom input shares mEventsIn and
    // every atom output shares mEventsOut.
    for (size_t i = 0; i < mPorts.size(); ++i)
    {
        const auto index = static_cast<uint32_t>(i);
        if (mPorts[i].control)
        {
            lilv_instance_connect_port(mInstance, index, &mControls[i]);
        }
        else if (mPorts[i].atom)
        {
            lilv_instance_connect_port(mInstance, index,
                                       mPorts[i].input ? mEventsIn.data() : mEventsOut.data());
        }
    }
    if (activate)
    {
        lilv_instance_activate(mInstance);
    }
    return true;
}

// Linear search by symbol; -1 when none matches, which the index-taking methods treat as out of
// range.
int Lv2TestHost::portIndex(const std::string& symbol) const
{
    for (size_t i = 0; i < mPorts.size(); ++i)
    {
        if (mPorts[i].symbol == symbol)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string Lv2TestHost::portSymbol(int index) const
{
    return index >= 0 && index < portCount() ? mPorts[static_cast<size_t>(index)].symbol : "";
}

// Out-of-range indices, -1 included, are ignored; the plug-in reads the new value on its next run,
// since the port points at mControls.
void Lv2TestHost::setControl(int portIndex, float value)
{
    if (portIndex >= 0 && portIndex < portCount())
    {
        mControls[static_cast<size_t>(portIndex)] = value;
    }
}

float Lv2TestHost::control(int portIndex) const
{
    return portIndex >= 0 && portIndex < portCount() ? mControls[static_cast<size_t>(portIndex)]
                                                     : 0.0f;
}

float Lv2TestHost::controlDefault(int portIndex) const
{
    return portIndex >= 0 && portIndex < portCount()
               ? mPorts[static_cast<size_t>(portIndex)].defaultValue
               : 0.0f;
}

// Frames are relative to the next run's start and are sorted there, so calls may come in any
// order.
void Lv2TestHost::midi(int frame, std::vector<uint8_t> bytes)
{
    mPending.push_back({frame, urid(LV2_MIDI__MidiEvent), std::move(bytes)});
}

void Lv2TestHost::rawEvent(int frame, LV2_URID type, std::vector<uint8_t> body)
{
    mPending.push_back({frame, type, std::move(body)});
}

// The forge is copied so its buffer can point at scratch without moving mForge's; 128 words (1024
// bytes) hold the seven keyed values.
void Lv2TestHost::transport(int frame, const Transport& position)
{
    // A time:Position object, forged into a scratch buffer and queued as its body.
    std::vector<uint64_t> scratch(128, 0);
    LV2_Atom_Forge forge = mForge;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(scratch.data()),
                              scratch.size() * 8);
    LV2_Atom_Forge_Frame object;
    // Object id 0 makes a blank object whose otype is time:Position.
    lv2_atom_forge_object(&forge, &object, 0, urid(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, urid(LV2_TIME__frame));
    lv2_atom_forge_long(&forge, position.frame);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, position.playing ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, static_cast<float>(position.bpm));
    lv2_atom_forge_key(&forge, urid(LV2_TIME__bar));
    lv2_atom_forge_long(&forge, position.bar);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__barBeat));
    lv2_atom_forge_float(&forge, static_cast<float>(position.barBeat));
    lv2_atom_forge_key(&forge, urid(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge, static_cast<float>(position.beatsPerBar));
    lv2_atom_forge_key(&forge, urid(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, position.beatUnit);
    lv2_atom_forge_pop(&forge, &object);
    // The forged atom starts the buffer; its header gives type and size, and only the body is
    // queued, since run writes a fresh header.
    const auto* atom = reinterpret_cast<const LV2_Atom*>(scratch.data());
    const auto* body = reinterpret_cast<const uint8_t*>(atom + 1);
    mPending.push_back({frame, atom->type, std::vector<uint8_t>(body, body + atom->size)});
}

void Lv2TestHost::run(int frames, float* left, float* right, const float* inLeft,
                      const float* inRight)
{
    if (!mInstance)
    {
        ADD_FAILURE() << "run without an instance";
        return;
    }
    // The event input: the queued events in time order, or the raw bytes a test gave.
    std::fill(mEventsIn.begin(), mEventsIn.end(), 0);
    // Raw bytes replace the queue for this run only and are copied as given, cut to the buffer's
    // size; the queue is cleared below in both cases.
    if (!mRawSequence.empty())
    {
        std::memcpy(mEventsIn.data(), mRawSequence.data(),
                    std::min(mRawSequence.size(), mEventsIn.size() * 8));
        mRawSequence.clear();
    }
    else
    {
        // A stable sort keeps events at the same frame in queued order: a note off queued before a
        // note on at frame 0 stays first.
        std::stable_sort(mPending.begin(), mPending.end(),
                         [](const Pending& a, const Pending& b) { return a.frame < b.frame; });
        // The forge is pointed at the start of mEventsIn each run, so the sequence header lands
        // where the atom input port points.
        lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<uint8_t*>(mEventsIn.data()),
                                  mEventsIn.size() * 8);
        LV2_Atom_Forge_Frame sequence;
        // Unit 0 leaves the time stamps in frames.
        lv2_atom_forge_sequence_head(&mForge, &sequence, 0);
        for (const Pending& event : mPending)
        {
            lv2_atom_forge_frame_time(&mForge, event.frame);
            lv2_atom_forge_atom(&mForge, static_cast<uint32_t>(event.body.size()), event.type);
            // The forge pads the body to 8 bytes itself.
            lv2_atom_forge_write(&mForge, event.body.data(),
                                 static_cast<uint32_t>(event.body.size()));
        }
        // Popping the frame writes the sequence's final size into its header.
        lv2_atom_forge_pop(&mForge, &sequence);
    }
    mPending.clear();
    // The event output: a chunk of the whole capacity for the plug-in to fill.
    auto* out = reinterpret_cast<LV2_Atom*>(mEventsOut.data());
    // The output starts as a Chunk whose size is the space after its header, the room the plug-in
    // may write: 16384 - 8 = 16376 bytes.
    out->size = static_cast<uint32_t>(mEventsOut.size() * 8 - sizeof(LV2_Atom));
    out->type = urid(LV2_ATOM__Chunk);

    // The silence buffer only grows, so later shorter blocks reuse it.
    if (mSilence.size() < static_cast<size_t>(frames))
    {
        mSilence.assign(static_cast<size_t>(frames), 0.0f);
    }
    int audioIn = 0;
    int audioOut = 0;
    for (size_t i = 0; i < mPorts.size(); ++i)
    {
        if (!mPorts[i].audio)
        {
            continue;
        }
        const auto index = static_cast<uint32_t>(i);
        if (mPorts[i].input)
        {
            // The first audio input takes inLeft and each later one inRight; outputs likewise get
            // left, then right.
            const float* given = audioIn++ == 0 ? inLeft : inRight;
            // Hosts may hand the same buffer to more than one port; the input stays read-only
            // to the plug-in, so a copy of ours keeps the caller's intact.
            mAudio[i].assign(given ? given : mSilence.data(),
                             (given ? given : mSilence.data()) + frames);
            lilv_instance_connect_port(mInstance, index, mAudio[i].data());
        }
        else
        {
            // Outputs write straight into the caller's buffers, which must hold frames samples.
            lilv_instance_connect_port(mInstance, index, audioOut++ == 0 ? left : right);
        }
    }
    lilv_instance_run(mInstance, static_cast<uint32_t>(frames));

    mMidiOut.clear();
    const LV2_URID midiType = urid(LV2_MIDI__MidiEvent);
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(mEventsOut.data());
    // Events are read only if the plug-in wrote a sequence; if the Chunk type is left, mMidiOut
    // stays empty.
    if (sequence->atom.type == urid(LV2_ATOM__Sequence))
    {
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            // Non-MIDI events are skipped; each MIDI event keeps the frame time the plug-in
            // stamped it with.
            if (event->body.type == midiType)
            {
                const auto* bytes = reinterpret_cast<const uint8_t*>(&event->body + 1);
                mMidiOut.emplace_back(event->time.frames,
                                      std::vector<uint8_t>(bytes, bytes + event->body.size));
            }
        }
    }
}

// Block lengths are taken in turn, wrapping around: frames 1000 with blocks {256, 100} runs 256,
// 100, 256, 100, 256 and a last 32. Queued events go to the first run only, since run clears the
// queue.
StereoFloat Lv2TestHost::render(int frames, const std::vector<int>& blocks,
                                const std::vector<float>* inLeft, const std::vector<float>* inRight)
{
    StereoFloat out;
    out.left.assign(static_cast<size_t>(frames), 0.0f);
    out.right.assign(static_cast<size_t>(frames), 0.0f);
    size_t next = 0;
    for (int done = 0; done < frames;)
    {
        const int block = std::min(blocks[next++ % blocks.size()], frames - done);
        const auto at = static_cast<size_t>(done);
        run(block, out.left.data() + at, out.right.data() + at,
            inLeft ? inLeft->data() + at : nullptr, inRight ? inRight->data() + at : nullptr);
        done += block;
    }
    return out;
}

// lilv calls this for each port while saving. A control port yields a float pointing into
// mControls; any other port gets no value, with size and type 0.
const void* Lv2TestHost::getPortValue(const char* symbol, void* self, uint32_t* size,
                                      uint32_t* type)
{
    auto* host = static_cast<Lv2TestHost*>(self);
    const int index = host->portIndex(symbol);
    if (index < 0 || !host->mPorts[static_cast<size_t>(index)].control)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = host->urid(LV2_ATOM__Float);
    return &host->mControls[static_cast<size_t>(index)];
}

// lilv calls this for each port value in a state being restored. Float, Double and Int bodies of
// matching size become a float (Int 3 gives 3.0f); anything else fails the test and leaves the
// control as it was.
void Lv2TestHost::setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                               uint32_t type)
{
    auto* host = static_cast<Lv2TestHost*>(self);
    const int index = host->portIndex(symbol);
    if (index < 0 || !host->mPorts[static_cast<size_t>(index)].control)
    {
        ADD_FAILURE() << "a state names the port " << symbol << ", which is no control input";
        return;
    }
    float v = 0.0f;
    if (type == host->urid(LV2_ATOM__Float) && size == sizeof(float))
    {
        std::memcpy(&v, value, sizeof v);
    }
    else if (type == host->urid(LV2_ATOM__Double) && size == sizeof(double))
    {
        double d = 0.0;
        std::memcpy(&d, value, sizeof d);
        v = static_cast<float>(d);
    }
    else if (type == host->urid(LV2_ATOM__Int) && size == sizeof(int32_t))
    {
        int32_t i = 0;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<float>(i);
    }
    else
    {
        ADD_FAILURE() << "the port value of " << symbol << " has a type a host cannot use ("
                      << host->mUrids.unmap(type) << ")";
        return;
    }
    host->mControls[static_cast<size_t>(index)] = v;
}

// The null arguments leave out file directories, and the flags limit the state to plain, portable
// values.
std::string Lv2TestHost::saveState()
{
    LilvState* state =
        lilv_state_new_from_instance(mPlugin, mInstance, mUrids.mapFeature(), nullptr, nullptr,
                                     nullptr, nullptr, &Lv2TestHost::getPortValue, this,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, mFeatures.data());
    if (!state)
    {
        ADD_FAILURE() << "lilv made no state of the instance";
        return {};
    }
    char* text = lilv_state_to_string(mWorld, mUrids.mapFeature(), mUrids.unmapFeature(), state,
                                      "urn:vantrel:test-state", nullptr);
    // lilv's text is copied, then freed with lilv_free; a null result becomes an empty string.
    std::string result = text ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return result;
}

// Needs an instance. Port values come back through setPortValue into mControls and reach the
// plug-in on its next run.
bool Lv2TestHost::restoreState(const std::string& text)
{
    LilvState* state = lilv_state_new_from_string(mWorld, mUrids.mapFeature(), text.c_str());
    if (!state)
    {
        return false;
    }
    lilv_state_restore(state, mInstance, &Lv2TestHost::setPortValue, this, 0, mFeatures.data());
    lilv_state_free(state);
    return true;
}

namespace
{
// The handle passed through the state interface, letting storeProperty and retrieveProperty turn
// URIDs into URIs and reach the map being filled or read.
struct PropertyCall
{
    UridTable* urids;
    std::map<std::string, Lv2TestHost::Property>* properties;
};

// Keys and types are kept as URIs, not URIDs. A key stored twice keeps the later value. An
// unmapped URID or a null value fails the test and returns an error to the plug-in.
LV2_State_Status storeProperty(LV2_State_Handle handle, uint32_t key, const void* value,
                               size_t size, uint32_t type, uint32_t flags)
{
    (void)flags;
    auto* call = static_cast<PropertyCall*>(handle);
    const char* keyUri = call->urids->unmap(key);
    const char* typeUri = call->urids->unmap(type);
    if (!keyUri || !typeUri || !value)
    {
        ADD_FAILURE() << "the plug-in stored a property with unmapped URIDs";
        return LV2_STATE_ERR_UNKNOWN;
    }
    const auto* bytes = static_cast<const uint8_t*>(value);
    (*call->properties)[keyUri] = {typeUri, std::vector<uint8_t>(bytes, bytes + size)};
    return LV2_STATE_SUCCESS;
}

const void* retrieveProperty(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags)
{
    auto* call = static_cast<PropertyCall*>(handle);
    const char* keyUri = call->urids->unmap(key);
    // An unknown key returns nullptr and leaves size, type and flags untouched.
    const auto found = keyUri ? call->properties->find(keyUri) : call->properties->end();
    if (found == call->properties->end())
    {
        return nullptr;
    }
    *size = found->second.value.size();
    *type = call->urids->map(found->second.type);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // An empty value still needs an address.
    static const uint8_t kNothing = 0;
    return found->second.value.empty() ? &kNothing : found->second.value.data();
}
} // namespace

// Calls the plug-in's save directly with storeProperty; the map is returned even after a failed
// status, which the EXPECT records.
std::map<std::string, Lv2TestHost::Property> Lv2TestHost::saveProperties()
{
    std::map<std::string, Property> properties;
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(mInstance, LV2_STATE__interface));
    if (!state)
    {
        ADD_FAILURE() << "the plug-in has no state interface";
        return properties;
    }
    PropertyCall call{&mUrids, &properties};
    const LV2_State_Status status =
        state->save(lilv_instance_get_handle(mInstance), storeProperty, &call,
                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, mFeatures.data());
    EXPECT_EQ(status, LV2_STATE_SUCCESS);
    return properties;
}

// The map is copied so the pointers retrieveProperty hands out point into this call's own copy,
// not the caller's. The plug-in's status comes back as an int.
int Lv2TestHost::restoreProperties(const std::map<std::string, Property>& properties)
{
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(mInstance, LV2_STATE__interface));
    if (!state)
    {
        ADD_FAILURE() << "the plug-in has no state interface";
        return LV2_STATE_ERR_UNKNOWN;
    }
    auto copy = properties;
    PropertyCall call{&mUrids, &copy};
    return state->restore(lilv_instance_get_handle(mInstance), retrieveProperty, &call, 0,
                          mFeatures.data());
}

// Each preset's resource is loaded before its label is read. Collecting by URI orders the labels
// by URI, one per preset; a preset without a label gives an empty string.
std::vector<std::string> Lv2TestHost::presetLabels()
{
    std::map<std::string, std::string> byUri;
    const Node presetClass{lilv_new_uri(mWorld, LV2_PRESETS__Preset)};
    const Node labelProperty{lilv_new_uri(mWorld, LILV_NS_RDFS "label")};
    LilvNodes* presets = lilv_plugin_get_related(mPlugin, presetClass);
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(mWorld, preset);
        LilvNode* label = lilv_world_get(mWorld, preset, labelProperty, nullptr);
        byUri[lilv_node_as_uri(preset)] = label ? lilv_node_as_string(label) : "";
        lilv_node_free(label);
    }
    lilv_nodes_free(presets);
    std::vector<std::string> labels;
    for (const auto& entry : byUri)
    {
        labels.push_back(entry.second);
    }
    return labels;
}

// Presets are walked in lilv's order, not by URI, and the first with exactly this label is tried;
// its port values go through setPortValue. False when no label matches or lilv makes no state of
// the match.
bool Lv2TestHost::loadPreset(const std::string& label)
{
    const Node presetClass{lilv_new_uri(mWorld, LV2_PRESETS__Preset)};
    const Node labelProperty{lilv_new_uri(mWorld, LILV_NS_RDFS "label")};
    LilvNodes* presets = lilv_plugin_get_related(mPlugin, presetClass);
    bool loaded = false;
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(mWorld, preset);
        LilvNode* name = lilv_world_get(mWorld, preset, labelProperty, nullptr);
        const bool match = name && label == lilv_node_as_string(name);
        lilv_node_free(name);
        if (!match)
        {
            continue;
        }
        LilvState* state = lilv_state_new_from_world(mWorld, mUrids.mapFeature(), preset);
        if (state)
        {
            lilv_state_restore(state, mInstance, &Lv2TestHost::setPortValue, this, 0,
                               mFeatures.data());
            lilv_state_free(state);
            loaded = true;
        }
        // The search stops at the first match even when no state could be made from it.
        break;
    }
    lilv_nodes_free(presets);
    return loaded;
}

} // namespace lv2test
