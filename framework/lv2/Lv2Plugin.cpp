#include "framework/lv2/Lv2Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/lv2/Lv2Ui.h"
#include "platform/FloatingPoint.h"

namespace lv2
{

namespace
{
// A descriptor with the factory of its plug-in behind it: LV2 hands the descriptor back to
// instantiate, which finds the factory there.
struct Entry
{
    LV2_Descriptor descriptor;
    PlugFactory factory;
    std::string uri;
};

Lv2Plugin* self(LV2_Handle handle)
{
    return static_cast<Lv2Plugin*>(handle);
}

// The largest input and output counts of a channel configuration such as "1-1 2-2".
void channelCounts(const char* channelIO, int* inputs, int* outputs)
{
    *inputs = 0;
    *outputs = 0;
    const char* text = channelIO ? channelIO : "";
    while (*text)
    {
        char* end = nullptr;
        const long in = std::strtol(text, &end, 10);
        if (end == text || *end != '-')
        {
            break;
        }
        const char* out = end + 1;
        const long outs = std::strtol(out, &end, 10);
        if (end == out)
        {
            break;
        }
        *inputs = std::max(*inputs, static_cast<int>(std::clamp(in, 0L, 64L)));
        *outputs = std::max(*outputs, static_cast<int>(std::clamp(outs, 0L, 64L)));
        text = end;
        while (*text == ' ')
        {
            ++text;
        }
    }
}

LV2_Handle instantiateProc(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                           const LV2_Feature* const* features)
{
    (void)bundlePath;
    try
    {
        const auto* entry = reinterpret_cast<const Entry*>(descriptor);
        return Lv2Plugin::create(entry->factory, entry->uri.c_str(), rate, features);
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectProc(LV2_Handle handle, uint32_t port, void* data)
{
    self(handle)->connect(port, data);
}

void activateProc(LV2_Handle handle)
{
    try
    {
        self(handle)->activate();
    }
    catch (...)
    {
    }
}

void runProc(LV2_Handle handle, uint32_t frames)
{
    self(handle)->run(frames);
}

void deactivateProc(LV2_Handle handle)
{
    try
    {
        self(handle)->deactivate();
    }
    catch (...)
    {
    }
}

void cleanupProc(LV2_Handle handle)
{
    try
    {
        delete self(handle);
    }
    catch (...)
    {
    }
}

LV2_State_Status saveProc(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                          uint32_t flags, const LV2_Feature* const*)
{
    (void)flags;
    try
    {
        return store ? self(handle)->save(store, state) : LV2_STATE_ERR_UNKNOWN;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreProc(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                             LV2_State_Handle state, uint32_t flags, const LV2_Feature* const*)
{
    (void)flags;
    try
    {
        return retrieve ? self(handle)->restore(retrieve, state) : LV2_STATE_ERR_UNKNOWN;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

uint32_t getOptionsProc(LV2_Handle, LV2_Options_Option*)
{
    return LV2_OPTIONS_ERR_BAD_KEY;
}

uint32_t setOptionsProc(LV2_Handle handle, const LV2_Options_Option* options)
{
    try
    {
        return self(handle)->setOptions(options);
    }
    catch (...)
    {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

const void* extensionDataProc(const char* uri)
{
    static const LV2_State_Interface state = {saveProc, restoreProc};
    static const LV2_Options_Interface options = {getOptionsProc, setOptionsProc};
    if (!uri)
    {
        return nullptr;
    }
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
    {
        return &state;
    }
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
    {
        return &options;
    }
    return nullptr;
}

// Value of a block-length option, or 0 when it is no usable length.
int blockLength(const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType)
{
    int64_t value = 0;
    if (option.type == intType && option.size == sizeof(int32_t) && option.value)
    {
        int32_t v = 0;
        std::memcpy(&v, option.value, sizeof v);
        value = v;
    }
    else if (option.type == longType && option.size == sizeof(int64_t) && option.value)
    {
        std::memcpy(&value, option.value, sizeof value);
    }
    return value > 0 && value <= Lv2Plugin::kMaxBlockLength ? static_cast<int>(value) : 0;
}
} // namespace

const LV2_Descriptor* describe(const char* uri, PlugFactory factory)
{
    // One plug-in per binary: the first description made is the one handed out.
    static Entry entry = [&]
    {
        Entry made{};
        made.uri = uri;
        made.factory = factory;
        made.descriptor.URI = nullptr;
        made.descriptor.instantiate = instantiateProc;
        made.descriptor.connect_port = connectProc;
        made.descriptor.activate = activateProc;
        made.descriptor.run = runProc;
        made.descriptor.deactivate = deactivateProc;
        made.descriptor.cleanup = cleanupProc;
        made.descriptor.extension_data = extensionDataProc;
        return made;
    }();
    entry.descriptor.URI = entry.uri.c_str();
    return &entry.descriptor;
}

Lv2Plugin* Lv2Plugin::create(PlugFactory factory, const char* uri, double sampleRate,
                             const LV2_Feature* const* features)
{
    LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (const LV2_Feature* const* f = features; f && *f; ++f)
    {
        if (!(*f)->URI)
        {
            continue;
        }
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
        {
            map = static_cast<LV2_URID_Map*>((*f)->data);
        }
        else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
        {
            options = static_cast<const LV2_Options_Option*>((*f)->data);
        }
    }
    // Without urid:map no event can be read and no state written: the host is refused.
    if (!factory || !uri || !map || !map->map)
    {
        return nullptr;
    }
    if (!std::isfinite(sampleRate) || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    {
        return nullptr;
    }
    // The plug-in is built only once the host is known to be usable: it is costly to build.
    std::unique_ptr<IPlugBase> plug = factory();
    if (!plug)
    {
        return nullptr;
    }
    std::unique_ptr<Lv2Plugin> binding(new Lv2Plugin(std::move(plug), uri, map));
    IPlugBase& p = *binding->mPlug;
    {
        std::lock_guard<std::recursive_mutex> lock(p.Mutex());
        // As the VST 2.4 build starts: every empty program slot takes the live state.
        p.FillEmptySlots();
        p.SetHost(binding.get());
        p.SetSampleRate(sampleRate);
    }
    if (options)
    {
        binding->setOptions(options);
    }
    else
    {
        binding->sizeBuffers(kMinCapacity);
        std::lock_guard<std::recursive_mutex> lock(p.Mutex());
        p.Reset();
    }
    return binding.release();
}

Lv2Plugin::Lv2Plugin(std::unique_ptr<IPlugBase> plug, const char* uri, LV2_URID_Map* map)
    : mPlug(std::move(plug)), mLayout{0, 0, 0}
{
    auto urid = [map](const char* name) { return map->map(map->handle, name); };
    mUrid.atomBlank = urid(LV2_ATOM__Blank);
    mUrid.atomObject = urid(LV2_ATOM__Object);
    mUrid.atomSequence = urid(LV2_ATOM__Sequence);
    mUrid.atomChunk = urid(LV2_ATOM__Chunk);
    mUrid.atomInt = urid(LV2_ATOM__Int);
    mUrid.atomLong = urid(LV2_ATOM__Long);
    mUrid.atomFloat = urid(LV2_ATOM__Float);
    mUrid.atomDouble = urid(LV2_ATOM__Double);
    mUrid.atomBool = urid(LV2_ATOM__Bool);
    mUrid.atomFrameTime = urid(LV2_ATOM__frameTime);
    mUrid.midiEvent = urid(LV2_MIDI__MidiEvent);
    mUrid.timePosition = urid(LV2_TIME__Position);
    mUrid.timeFrame = urid(LV2_TIME__frame);
    mUrid.timeSpeed = urid(LV2_TIME__speed);
    mUrid.timeBpm = urid(LV2_TIME__beatsPerMinute);
    mUrid.timeBar = urid(LV2_TIME__bar);
    mUrid.timeBarBeat = urid(LV2_TIME__barBeat);
    mUrid.timeBeatsPerBar = urid(LV2_TIME__beatsPerBar);
    mUrid.timeBeatUnit = urid(LV2_TIME__beatUnit);
    mUrid.bufMaxBlock = urid(LV2_BUF_SIZE__maxBlockLength);
    mUrid.bufNominalBlock = urid(LV2_BUF_SIZE__nominalBlockLength);
    // The state's keys, under the plug-in's own URI (its description names the same).
    mUrid.stateChunk = urid((std::string(uri) + "#chunk").c_str());
    mUrid.stateProgram = urid((std::string(uri) + "#program").c_str());

    int inputs = 0;
    int outputs = 0;
    channelCounts(mPlug->Config().channelIO, &inputs, &outputs);
    mLayout = PortLayout{inputs, outputs, mPlug->NParams()};
    mAudioIn.assign(static_cast<size_t>(inputs), nullptr);
    mAudioOut.assign(static_cast<size_t>(outputs), nullptr);
    mIn.assign(static_cast<size_t>(inputs), nullptr);
    mOut.assign(static_cast<size_t>(outputs), nullptr);
    mInScratch.resize(static_cast<size_t>(inputs));
    mOutScratch.resize(static_cast<size_t>(outputs));
    mControls.assign(static_cast<size_t>(mPlug->NParams()), nullptr);
    // Until the host writes a port, it holds the default its description gives.
    for (int i = 0; i < mPlug->NParams(); ++i)
    {
        mLastControl.push_back(static_cast<float>(mPlug->GetParam(i)->Default()));
    }
}

Lv2Plugin::~Lv2Plugin()
{
    // The plug-in goes first, while the host services it may call on the way are still here.
    if (mPlug)
    {
        mPlug->SetHost(nullptr);
    }
    mPlug.reset();
}

void Lv2Plugin::sizeBuffers(int capacity)
{
    mCapacity = std::max(capacity, kMinCapacity);
    for (auto& scratch : mInScratch)
    {
        scratch.assign(static_cast<size_t>(mCapacity), 0.0);
    }
    for (auto& scratch : mOutScratch)
    {
        scratch.assign(static_cast<size_t>(mCapacity), 0.0);
    }
    for (size_t c = 0; c < mIn.size(); ++c)
    {
        mIn[c] = mInScratch[c].data();
    }
    for (size_t c = 0; c < mOut.size(); ++c)
    {
        mOut[c] = mOutScratch[c].data();
    }
}

uint32_t Lv2Plugin::setOptions(const LV2_Options_Option* options)
{
    uint32_t status = LV2_OPTIONS_SUCCESS;
    int nominal = mNominalBlock;
    int maximum = mMaxBlock;
    for (const LV2_Options_Option* o = options; o && o->key != 0; ++o)
    {
        if (o->key == mUrid.bufMaxBlock)
        {
            const int length = blockLength(*o, mUrid.atomInt, mUrid.atomLong);
            maximum = length > 0 ? length : maximum;
            status |= length > 0 ? 0u : static_cast<uint32_t>(LV2_OPTIONS_ERR_BAD_VALUE);
        }
        else if (o->key == mUrid.bufNominalBlock)
        {
            const int length = blockLength(*o, mUrid.atomInt, mUrid.atomLong);
            nominal = length > 0 ? length : nominal;
            status |= length > 0 ? 0u : static_cast<uint32_t>(LV2_OPTIONS_ERR_BAD_VALUE);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    mNominalBlock = nominal;
    mMaxBlock = maximum;
    // The plug-in hears of the block length the host will usually run (as a VST 2.4 host's
    // block size); the buffers take the longest it promised, and longer runs are sliced.
    const int announced = nominal > 0 ? nominal : (maximum > 0 ? maximum : kMinCapacity);
    sizeBuffers(std::max(maximum, announced));
    mPlug->SetBlockSize(announced);
    mPlug->Reset();
    return status;
}

void Lv2Plugin::connect(uint32_t port, void* data) noexcept
{
    const int index = static_cast<int>(port);
    if (index == mLayout.eventsIn())
    {
        mEventsIn = static_cast<const LV2_Atom_Sequence*>(data);
    }
    else if (index == mLayout.eventsOut())
    {
        mEventsOut = static_cast<LV2_Atom_Sequence*>(data);
    }
    else if (index >= mLayout.audioIn(0) && index < mLayout.audioIn(mLayout.audioInputs))
    {
        mAudioIn[static_cast<size_t>(index - mLayout.audioIn(0))] = static_cast<const float*>(data);
    }
    else if (index >= mLayout.audioOut(0) && index < mLayout.audioOut(mLayout.audioOutputs))
    {
        mAudioOut[static_cast<size_t>(index - mLayout.audioOut(0))] = static_cast<float*>(data);
    }
    else if (index >= mLayout.parameter(0) && index < mLayout.count())
    {
        mControls[static_cast<size_t>(index - mLayout.parameter(0))] =
            static_cast<const float*>(data);
    }
}

void Lv2Plugin::activate()
{
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    mPlug->SetActive(true);
    mPlug->OnActivate(true);
}

void Lv2Plugin::deactivate()
{
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    mPlug->SetActive(false);
    mPlug->OnActivate(false);
    mPlug->Reset();
}

void Lv2Plugin::applyControl(int paramIdx, float value)
{
    IParam* param = mPlug->GetParam(paramIdx);
    // A value that is no number (or an infinite one) is refused: the parameter keeps its own.
    if (!param || !std::isfinite(value))
    {
        return;
    }
    double v = std::clamp(static_cast<double>(value), param->Min(), param->Max());
    if (param->GetKind() == IParam::Kind::Switch || param->GetKind() == IParam::Kind::Enumerated)
    {
        // Steps are taken as a VST 2.4 host's normalised value is: to the nearest.
        v = param->FromNormalized(param->ToNormalized(v));
    }
    // The host repeating the value the instrument has (the panel wrote it to the port, or a
    // program set it) is no change: a port holds only a float of the instrument's value.
    if (static_cast<float>(param->Value()) == static_cast<float>(v))
    {
        return;
    }
    mPlug->SetParameterValue(paramIdx, v, ParamSource::Host);
}

void Lv2Plugin::takeControls()
{
    for (size_t i = 0; i < mControls.size(); ++i)
    {
        const float* port = mControls[i];
        if (!port)
        {
            continue;
        }
        const float value = *port;
        // Compared by their bits: a port that holds the same NaN does not act again.
        if (std::memcmp(&value, &mLastControl[i], sizeof value) == 0)
        {
            continue;
        }
        mLastControl[i] = value;
        if (!mAdoptControls)
        {
            applyControl(static_cast<int>(i), value);
        }
    }
    mAdoptControls = false;
}

void Lv2Plugin::beginEventOutput() noexcept
{
    mOutCapacity = 0;
    mLastOutFrame = 0;
    if (!mEventsOut)
    {
        return;
    }
    // The host tells the room it has in the atom's size; less than a sequence header is none.
    const uint32_t room = mEventsOut->atom.size;
    if (room < sizeof(LV2_Atom_Sequence_Body))
    {
        return;
    }
    mOutCapacity = room;
    mEventsOut->atom.type = mUrid.atomSequence;
    mEventsOut->atom.size = sizeof(LV2_Atom_Sequence_Body);
    mEventsOut->body.unit = 0;
    mEventsOut->body.pad = 0;
}

bool Lv2Plugin::SendMidi(const MidiMessage& msg) noexcept
{
    if (mOutCapacity == 0 || msg.status < 0x80 || msg.status >= 0xF0)
    {
        return false;
    }
    struct
    {
        LV2_Atom_Event header;
        uint8_t bytes[4];
    } event{};
    const int kind = msg.status & 0xF0;
    // Program change and channel pressure carry one data byte, the others two.
    const uint32_t size = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    // Events leave in time order, within the run.
    int64_t frame = static_cast<int64_t>(mSliceStart) + msg.offset;
    frame = std::clamp<int64_t>(frame, mLastOutFrame, std::max(mRunFrames - 1, 0));
    event.header.time.frames = frame;
    event.header.body.type = mUrid.midiEvent;
    event.header.body.size = size;
    event.bytes[0] = msg.status;
    event.bytes[1] = msg.data1;
    event.bytes[2] = msg.data2;
    if (!lv2_atom_sequence_append_event(mEventsOut, mOutCapacity, &event.header))
    {
        return false;
    }
    mLastOutFrame = frame;
    return true;
}

void Lv2Plugin::takeMidi(const LV2_Atom& atom, int offset) noexcept
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&atom + 1);
    if (atom.size < 1)
    {
        return;
    }
    const uint8_t status = bytes[0];
    // Channel messages only, whole: no running status in an LV2 event, and system messages
    // (SysEx, clock) are passed over as the VST 2.4 binding passes them over.
    if (status < 0x80 || status >= 0xF0)
    {
        return;
    }
    const int kind = status & 0xF0;
    const uint32_t needed = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    if (atom.size < needed)
    {
        return;
    }
    MidiMessage msg;
    msg.offset = offset;
    msg.status = status;
    msg.data1 = static_cast<uint8_t>(bytes[1] & 0x7F);
    msg.data2 = needed > 2 ? static_cast<uint8_t>(bytes[2] & 0x7F) : 0;
    mPlug->ProcessMidiMsg(msg);
}

bool Lv2Plugin::readNumber(const LV2_Atom& atom, double* value) const noexcept
{
    const void* body = &atom + 1;
    double v = 0.0;
    if (atom.type == mUrid.atomFloat && atom.size >= sizeof(float))
    {
        float f = 0.0f;
        std::memcpy(&f, body, sizeof f);
        v = f;
    }
    else if (atom.type == mUrid.atomDouble && atom.size >= sizeof(double))
    {
        std::memcpy(&v, body, sizeof v);
    }
    else if ((atom.type == mUrid.atomInt || atom.type == mUrid.atomBool) &&
             atom.size >= sizeof(int32_t))
    {
        int32_t i = 0;
        std::memcpy(&i, body, sizeof i);
        v = i;
    }
    else if (atom.type == mUrid.atomLong && atom.size >= sizeof(int64_t))
    {
        int64_t i = 0;
        std::memcpy(&i, body, sizeof i);
        v = static_cast<double>(i);
    }
    else
    {
        return false;
    }
    if (!std::isfinite(v))
    {
        return false;
    }
    *value = v;
    return true;
}

void Lv2Plugin::takePosition(const LV2_Atom_Object_Body& body, uint32_t size) noexcept
{
    // Where the transport stands at this frame by the last position, for whatever the host
    // leaves out of the new one.
    Transport t = mTransport;
    const double elapsed = t.framesSince + mSliceStart;
    const double moved = t.known && t.speed != 0.0 ? elapsed * t.speed : 0.0;
    const double rate = mPlug->GetSampleRate();
    const double beats = t.bar * t.beatsPerBar + t.barBeat + moved / rate * t.bpm / 60.0;
    t.frame += moved;
    t.bar = std::floor(beats / t.beatsPerBar);
    t.barBeat = beats - t.bar * t.beatsPerBar;

    double bar = t.bar;
    double barBeat = t.barBeat;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&body);
    uint32_t offset = sizeof(LV2_Atom_Object_Body);
    while (offset + sizeof(LV2_Atom_Property_Body) <= size)
    {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(bytes + offset);
        if (property->value.size > size - offset - sizeof(LV2_Atom_Property_Body))
        {
            break;
        }
        double v = 0.0;
        if (readNumber(property->value, &v))
        {
            if (property->key == mUrid.timeFrame && v >= 0.0)
            {
                t.frame = v;
            }
            else if (property->key == mUrid.timeSpeed)
            {
                t.speed = v;
            }
            else if (property->key == mUrid.timeBpm && v > 0.0)
            {
                t.bpm = v;
            }
            else if (property->key == mUrid.timeBar && v >= 0.0)
            {
                bar = std::floor(v);
            }
            else if (property->key == mUrid.timeBarBeat && v >= 0.0)
            {
                barBeat = v;
            }
            else if (property->key == mUrid.timeBeatsPerBar && v > 0.0)
            {
                t.beatsPerBar = v;
            }
            else if (property->key == mUrid.timeBeatUnit && v >= 1.0)
            {
                t.beatUnit = std::floor(v);
            }
        }
        offset += static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body)) +
                  lv2_atom_pad_size(property->value.size);
    }
    t.bar = bar;
    t.barBeat = barBeat;
    t.known = true;
    // The anchor is this frame of the run.
    t.framesSince = -static_cast<double>(mSliceStart);
    mTransport = t;
}

void Lv2Plugin::GetTime(HostTimeInfo& info) noexcept
{
    info = HostTimeInfo{};
    const Transport& t = mTransport;
    if (!t.known)
    {
        // No position from the host: the defaults, a transport that stands still.
        return;
    }
    const double rate = mPlug->GetSampleRate();
    const bool playing = t.speed != 0.0;
    const double elapsed = t.framesSince + mSliceStart;
    const double moved = playing ? elapsed * t.speed : 0.0;
    // LV2 counts beats of the time signature's unit; the plug-in counts quarter notes.
    const double quarters = 4.0 / t.beatUnit;
    const double barStart = t.bar * t.beatsPerBar;
    const double beats = barStart + t.barBeat + moved / rate * t.bpm / 60.0;
    const double bars = std::floor((beats - barStart) / t.beatsPerBar);
    info.tempo = t.bpm * quarters;
    info.samplePos = std::max(t.frame + moved, 0.0);
    info.ppqPos = std::max(beats * quarters, 0.0);
    info.lastBarPos = std::max((barStart + bars * t.beatsPerBar) * quarters, 0.0);
    info.numerator = std::max(static_cast<int>(std::lround(t.beatsPerBar)), 1);
    info.denominator = static_cast<int>(t.beatUnit);
    info.transportIsRunning = playing;
}

void Lv2Plugin::process(int start, int frames) noexcept
{
    for (int done = 0; done < frames;)
    {
        const int n = std::min(frames - done, mCapacity);
        const int at = start + done;
        for (size_t c = 0; c < mAudioIn.size(); ++c)
        {
            double* scratch = mInScratch[c].data();
            if (const float* in = mAudioIn[c])
            {
                for (int i = 0; i < n; ++i)
                {
                    scratch[i] = in[at + i];
                }
            }
            else
            {
                std::fill(scratch, scratch + n, 0.0);
            }
        }
        // Time and MIDI out of this slice count from its start.
        mSliceStart = at;
        mPlug->ProcessDoubleReplacing(mIn.data(), mOut.data(), n);
        for (size_t c = 0; c < mAudioOut.size(); ++c)
        {
            if (float* out = mAudioOut[c])
            {
                const double* scratch = mOutScratch[c].data();
                for (int i = 0; i < n; ++i)
                {
                    out[at + i] = static_cast<float>(scratch[i]);
                }
            }
        }
        done += n;
    }
    mSliceStart = start + frames;
}

void Lv2Plugin::run(uint32_t frames) noexcept
{
    try
    {
        std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
        platform::ScopedFlushDenormals flush;
        const int total = static_cast<int>(std::min<uint32_t>(frames, 1u << 30));
        mRunFrames = total;
        mSliceStart = 0;
        beginEventOutput();
        takeControls();

        // The events in time order: MIDI goes to the plug-in's queue with its frame in the
        // current slice; a transport position ends the slice, so the audio before it runs on
        // the old position and the audio after it on the new.
        int sliceStart = 0;
        int64_t lastFrame = 0;
        const LV2_Atom_Sequence* sequence = mEventsIn;
        const bool readable =
            sequence && sequence->atom.type == mUrid.atomSequence &&
            sequence->atom.size >= sizeof(LV2_Atom_Sequence_Body) &&
            (sequence->body.unit == 0 || sequence->body.unit == mUrid.atomFrameTime);
        if (readable)
        {
            const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
            const uint32_t size = sequence->atom.size;
            uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
            while (offset + sizeof(LV2_Atom_Event) <= size)
            {
                const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + offset);
                if (event->body.size > size - offset - sizeof(LV2_Atom_Event))
                {
                    break; // an event that runs past the sequence: the rest is not read
                }
                // Frames outside the run, or going back in time, are taken at the nearest
                // frame that is neither.
                const int64_t frame =
                    std::clamp<int64_t>(event->time.frames, lastFrame, std::max(total - 1, 0));
                lastFrame = frame;
                const LV2_Atom& atom = event->body;
                if (atom.type == mUrid.midiEvent)
                {
                    mSliceStart = sliceStart;
                    takeMidi(atom, static_cast<int>(frame) - sliceStart);
                }
                else if ((atom.type == mUrid.atomObject || atom.type == mUrid.atomBlank) &&
                         atom.size >= sizeof(LV2_Atom_Object_Body))
                {
                    const auto* object = reinterpret_cast<const LV2_Atom_Object_Body*>(&atom + 1);
                    if (object->otype == mUrid.timePosition)
                    {
                        if (frame > sliceStart)
                        {
                            process(sliceStart, static_cast<int>(frame) - sliceStart);
                            sliceStart = static_cast<int>(frame);
                        }
                        mSliceStart = sliceStart;
                        takePosition(*object, atom.size);
                    }
                }
                offset += static_cast<uint32_t>(sizeof(LV2_Atom_Event)) +
                          lv2_atom_pad_size(event->body.size);
            }
        }
        process(sliceStart, total - sliceStart);
        if (mTransport.known)
        {
            mTransport.framesSince += total;
        }
        mSliceStart = 0;
    }
    catch (...)
    {
    }
}

LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    // The bank chunk (the live values stored into the current slot first), and the current
    // program, which a VST 2.4 host keeps apart from the chunk and sets again after it.
    const uint8_t* data = nullptr;
    const int size = mPlug->GetHostChunk(false, &data);
    if (size <= 0 || !data)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const LV2_State_Status status =
        store(handle, mUrid.stateChunk, data, static_cast<size_t>(size), mUrid.atomChunk, flags);
    if (status != LV2_STATE_SUCCESS)
    {
        return status;
    }
    const int32_t program = mPlug->GetCurrentPresetIdx();
    return store(handle, mUrid.stateProgram, &program, sizeof program, mUrid.atomInt, flags);
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    // Whatever the restore brings, the port values the host sets with it are taken as they
    // stand: the instrument's own state is the whole truth.
    mAdoptControls = true;
    size_t chunkSize = 0;
    uint32_t chunkType = 0;
    size_t programSize = 0;
    uint32_t programType = 0;
    uint32_t flags = 0;
    const void* chunk = retrieve(handle, mUrid.stateChunk, &chunkSize, &chunkType, &flags);
    const void* program = retrieve(handle, mUrid.stateProgram, &programSize, &programType, &flags);
    if (!chunk && !program)
    {
        return LV2_STATE_ERR_NO_PROPERTY;
    }
    // Everything is checked before anything is applied, so a refused state changes nothing.
    int32_t index = -1;
    if (program)
    {
        if (programType == mUrid.atomInt && programSize == sizeof index)
        {
            std::memcpy(&index, program, sizeof index);
        }
        if (index < 0 || index >= mPlug->NPrograms())
        {
            return LV2_STATE_ERR_BAD_TYPE;
        }
    }
    if (chunk)
    {
        // A chunk of another type, empty or beyond any real state is refused unread; a damaged
        // one is refused by the plug-in, which then puts back what it had.
        if (chunkType != mUrid.atomChunk || chunkSize == 0 ||
            chunkSize > static_cast<size_t>(mPlug->Config().maxChunkSize) ||
            !mPlug->SetHostChunk(chunk, static_cast<int>(chunkSize), false))
        {
            return LV2_STATE_ERR_BAD_TYPE;
        }
    }
    if (program)
    {
        // A session's current program comes back with its edits, which the chunk holds in its
        // slot; a factory preset recalls its slot as a MIDI program change does (edits of the
        // program left are not kept).
        mPlug->RecallProgramSlot(index);
    }
    return LV2_STATE_SUCCESS;
}

void Lv2Plugin::attachUi(Lv2Ui* ui)
{
    std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
    mUi = ui;
}

void Lv2Plugin::Automate(int paramIdx, double normalized)
{
    (void)normalized;
    const IParam* param = mPlug->GetParam(paramIdx);
    if (mUi && param)
    {
        // The port carries the value in the parameter's own units.
        mUi->automate(paramIdx, param->Value());
    }
}

void Lv2Plugin::BeginEdit(int paramIdx)
{
    if (mUi)
    {
        mUi->touch(paramIdx, true);
    }
}

void Lv2Plugin::EndEdit(int paramIdx)
{
    if (mUi)
    {
        mUi->touch(paramIdx, false);
    }
}

// LV2 presets are the bundle's, fixed at build time: a renamed program has nowhere to go.
void Lv2Plugin::ProgramsChanged() {}

bool Lv2Plugin::ResizeEditor(int width, int height)
{
    return mUi && mUi->resize(width, height);
}

const std::string& Lv2Plugin::Vendor()
{
    return mVendor;
}

} // namespace lv2
