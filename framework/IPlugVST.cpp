/*
 * Connects the plug-in base to a VST2 host. The constructor fills the AEffect record with static
 * callbacks, counts and flags taken from the config. Each callback recovers the instance from
 * effect->object and forwards to Dispatch, ProcessFloat, ProcessDouble or the parameter calls; all
 * of these take the instance's recursive mutex. Processing cuts the host's block into slices no
 * longer than the scratch capacity and records each slice's offset so GetTime can move the
 * transport on. SizeBuffers must have sized the scratch buffers before any processing, and
 * outgoing calls all go through CallHost.
 */
#include "framework/IPlugVST.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/Utf8Text.h"

namespace
{
// Hosts give the parameter texts room of their own choosing; the published 8 bytes would cut
// most of our names, labels and list texts to nonsense, and hosts give at least this much.
constexpr size_t kHostTextRoom = 32;
// Program names go into exactly the published room in some hosts: 24 bytes, terminator
// included. The slot keeps its full name.
constexpr size_t kProgramNameRoom = kVstMaxProgNameLen;
// The rates a host may set, in Hz: from one sample a second (the control period's floor) to
// four times 768 kHz. Beyond it the delay lines and rate conversions lose their meaning.
constexpr double kMinSampleRate = 1.0;
constexpr double kMaxSampleRate = 3072000.0;

// Every text handed to the host goes through here. Parameter texts take the default room, and
// names pass the limit their opcode uses.
void CopyText(void* ptr, const std::string& text, size_t room = kHostTextRoom)
{
    Utf8CopyToHost(ptr, room, text);
}

// A data byte carries seven bits; the top bit marks status bytes only.
uint8_t DataByte(char byte)
{
    // E.g. a stray 0x85 in a data slot becomes 0x05, so data bytes always stay within 0..127.
    return static_cast<uint8_t>(static_cast<uint8_t>(byte) & 0x7F);
}

// While a block renders, results too small for a normal number become zero and such inputs
// count as zero: decaying filter and delay tails never reach the host as subnormal samples,
// nor slow the arithmetic down. The host's own setting is restored afterwards.
class ScopedFlushDenormals
{
  public:
    // The register is read before it is changed so that the destructor puts back exactly the
    // host's bits.
    ScopedFlushDenormals() : mSaved(_mm_getcsr())
    {
        // OR-ing keeps the host's rounding mode and exception masks; only the two flush bits are
        // added.
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
    // Not copyable: each saved value must be restored exactly once, by the one object that saved
    // it.
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

  private:
    // The SSE control register's flush-to-zero and denormals-are-zero bits.
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned mSaved;
};

// A null effect gives null, and each callback then answers as refused. The object pointer is set
// in the constructor.
IPlugVST* FromEffect(AEffect* effect)
{
    return effect ? static_cast<IPlugVST*>(effect->object) : nullptr;
}
} // namespace

IPlugVST::IPlugVST(audioMasterCallback host, const IPlugConfig& config)
    : IPlugBase(config), mHost(host)
{
    mAEffect.magic = kEffectMagic;
    mAEffect.dispatcher = DispatcherProc;
    mAEffect.process = ProcessProc;
    mAEffect.setParameter = SetParameterProc;
    mAEffect.getParameter = GetParameterProc;
    mAEffect.processReplacing = ProcessProc;
    mAEffect.processDoubleReplacing = ProcessDoubleProc;
    mAEffect.numPrograms = config.nPrograms;
    mAEffect.numParams = config.nParams;
    // The channel string's widest pair gives the reported channel counts.
    int maxIn = 0;
    int maxOut = 0;
    for (const char* p = config.channelIO; p && *p;)
    {
        int in = 0;
        int out = 0;
        while (*p >= '0' && *p <= '9')
        {
            in = in * 10 + (*p++ - '0');
        }
        if (*p == '-')
        {
            ++p;
        }
        while (*p >= '0' && *p <= '9')
        {
            out = out * 10 + (*p++ - '0');
        }
        maxIn = std::max(maxIn, in);
        maxOut = std::max(maxOut, out);
        while (*p == ' ')
        {
            ++p;
        }
        // Any other character after the spaces ends the list, so the pointer never stops advancing
        // without the loop ending. E.g. "2-2,1-1" stops at ',' and reports only 2-2.
        if (*p && (*p < '0' || *p > '9'))
        {
            break;
        }
    }
    mAEffect.numInputs = maxIn;
    mAEffect.numOutputs = maxOut;
    // Both the float and double replacing paths are offered; the host chooses per block.
    int flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    if (config.programsAsChunks)
    {
        flags |= effFlagsProgramChunks;
    }
    if (config.isInstrument)
    {
        flags |= effFlagsIsSynth;
    }
    // One input is a legal configuration (a "1-1" pair): the old mono flag says so.
    if (std::strstr(config.channelIO, "1-1"))
    {
        flags |= effFlagsCanMono;
    }
    mAEffect.flags = flags;
    // The latency from the config is reported as the initial delay in samples.
    mAEffect.initialDelay = config.latency;
    mAEffect.ioRatio = 1.0f;
    // The callbacks find the instance through this pointer.
    mAEffect.object = this;
    mAEffect.uniqueID = config.uniqueID;
    mAEffect.version = config.vendorVersion;
    // The outgoing event list permanently holds the one event mOutEvent. SendMidiMsg refills it in
    // place, so each host call carries one message.
    mOutEvents.numEvents = 1;
    mOutEvents.events[0] = reinterpret_cast<VstEvent*>(&mOutEvent);
    // The scratch buffers exist before the first process call, even if the host never sets a block
    // size.
    SizeBuffers(GetBlockSize());
}

IPlugVST::~IPlugVST() = default;

// Setting the editor flag is what announces an editor to the host. This rect is the one
// effEditGetRect hands out.
void IPlugVST::SetEditorRect(int width, int height)
{
    mEditorRect.top = 0;
    mEditorRect.left = 0;
    mEditorRect.bottom = static_cast<int16_t>(height);
    mEditorRect.right = static_cast<int16_t>(width);
    mAEffect.flags |= effFlagsHasEditor;
}

// Only raises the count, never lowers it: with 8 programs, EnsureProgramCount(5) leaves 8.
void IPlugVST::EnsureProgramCount(int atLeast)
{
    mAEffect.numPrograms = std::max(mAEffect.numPrograms, atLeast);
}

// Without a host callback every outgoing call returns 0, so callers see a refusal or an empty
// answer.
intptr_t IPlugVST::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return mHost ? mHost(&mAEffect, opcode, index, value, ptr, opt) : 0;
}

void IPlugVST::InformHostOfParamChange(int paramIdx, double normalized)
{
    CallHost(audioMasterAutomate, paramIdx, 0, nullptr, static_cast<float>(normalized));
}

void IPlugVST::InformHostOfProgramChange()
{
    // Asks the host to read the program list and names again.
    CallHost(audioMasterUpdateDisplay);
}

bool IPlugVST::SendMidiMsg(const MidiMessage& msg) noexcept
{
    // The whole event is cleared first, so fields not set below reach the host as zero.
    mOutEvent = VstMidiEvent{};
    mOutEvent.type = kVstMidiType;
    mOutEvent.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    mOutEvent.deltaFrames = msg.offset;
    mOutEvent.midiData[0] = static_cast<char>(msg.status);
    mOutEvent.midiData[1] = static_cast<char>(msg.data1);
    mOutEvent.midiData[2] = static_cast<char>(msg.data2);
    // Only a result of 1 counts as accepted.
    return CallHost(audioMasterProcessEvents, 0, 0, &mOutEvents) == 1;
}

void IPlugVST::GetTime(HostTimeInfo& info) noexcept
{
    info = HostTimeInfo{};
    // These flags are the fields asked for; the host marks in its answer which ones are valid.
    const intptr_t wanted =
        kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
    const auto* time =
        reinterpret_cast<const VstTimeInfo*>(CallHost(audioMasterGetTime, 0, wanted));
    if (!time)
    {
        return;
    }
    const int32_t flags = time->flags;
    // If none of the wanted fields is valid, info keeps all its defaults, samplePos included.
    if (!(flags & wanted))
    {
        return;
    }
    info.samplePos = time->samplePos;
    // Each field is taken only when flagged valid and plausible: negative positions, a tempo of
    // zero or less, or a zero time-signature part leave the default in place.
    if ((flags & kVstPpqPosValid) && time->ppqPos >= 0.0)
    {
        info.ppqPos = time->ppqPos;
    }
    if ((flags & kVstBarsValid) && time->barStartPos >= 0.0)
    {
        info.lastBarPos = time->barStartPos;
    }
    if ((flags & kVstTempoValid) && time->tempo > 0.0)
    {
        info.tempo = time->tempo;
    }
    if ((flags & kVstCyclePosValid) && time->cycleStartPos >= 0.0 && time->cycleEndPos >= 0.0)
    {
        info.cycleStart = time->cycleStartPos;
        info.cycleEnd = time->cycleEndPos;
    }
    if ((flags & kVstTimeSigValid) && time->timeSigNumerator > 0 && time->timeSigDenominator > 0)
    {
        info.numerator = time->timeSigNumerator;
        info.denominator = time->timeSigDenominator;
    }
    info.transportIsRunning = (flags & kVstTransportPlaying) != 0;
    // A host block cut into slices: the host describes the block's start, so later slices
    // move on by the frames already rendered (a stopped transport stands still).
    if (mSliceOffset > 0 && info.transportIsRunning)
    {
        const double frames = static_cast<double>(mSliceOffset);
        if (info.samplePos >= 0.0)
        {
            info.samplePos += frames;
        }
        if (info.ppqPos >= 0.0 && GetSampleRate() > 0.0)
        {
            info.ppqPos += frames / GetSampleRate() * info.tempo / 60.0;
        }
    }
}

// The host is asked once per instance; later calls return the cached text, which stays empty when
// there is no host.
const std::string& IPlugVST::HostVendor()
{
    if (!mHostVendorAsked)
    {
        mHostVendorAsked = true;
        char text[256] = {};
        CallHost(audioMasterGetVendorString, 0, 0, text);
        // The terminator is forced in case the host fills the whole buffer.
        text[sizeof text - 1] = '\0';
        mHostVendorText = text;
        for (char& c : mHostVendorText)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return mHostVendorText;
}

// E.g. a block size of 256 gives a capacity of 1024, and 4096 gives 4096. An unchanged capacity
// skips the reallocation. Only two channels are held.
void IPlugVST::SizeBuffers(int blockSize)
{
    // Hosts sometimes process more than they announced; keep a floor so slicing stays rare.
    const int capacity = std::max(blockSize, 1024);
    if (capacity == mCapacity)
    {
        return;
    }
    mCapacity = capacity;
    for (int c = 0; c < 2; ++c)
    {
        mInScratch[c].assign(static_cast<size_t>(capacity), 0.0);
        mOutScratch[c].assign(static_cast<size_t>(capacity), 0.0);
    }
    // mSilence stays zero and stands in for absent inputs; mDiscard takes output the host has no
    // buffer for.
    mSilence.assign(static_cast<size_t>(capacity), 0.0);
    mDiscard.assign(static_cast<size_t>(capacity), 0.0);
}

intptr_t IPlugVST::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Recursive, so a host call made from inside a handler that re-enters on the same thread does
    // not deadlock.
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    switch (opcode)
    {
    case effOpen:
    case effClose:
        return 0;
    case effSetProgram:
        // Program numbers out of range are ignored.
        if (value >= 0 && value < NPrograms())
        {
            ModifyCurrentPreset();
            RecallProgramSlot(static_cast<int>(value));
        }
        return 0;
    case effGetProgram:
        return GetCurrentPresetIdx();
    case effSetProgramName:
        if (ptr)
        {
            // The host's name is read within the parameter text room, not the shorter program-name
            // room.
            const std::string name = Utf8FromHost(static_cast<const char*>(ptr), kHostTextRoom);
            ModifyCurrentPreset(name.c_str());
            OnProgramListChange();
        }
        return 0;
    case effGetProgramName:
        if (const ProgramSlot* slot = GetPreset(GetCurrentPresetIdx()))
        {
            CopyText(ptr, slot->name, kProgramNameRoom);
        }
        return 0;
    case effGetProgramNameIndexed:
        if (const ProgramSlot* slot = GetPreset(index))
        {
            CopyText(ptr, slot->name, kProgramNameRoom);
            // An empty name answers 0, a named slot answers 1.
            return slot->name.empty() ? 0 : 1;
        }
        return 0;
    case effGetParamLabel:
        if (const IParam* param = GetParam(index))
        {
            CopyText(ptr, param->Label());
        }
        return 0;
    case effGetParamDisplay:
        if (const IParam* param = GetParam(index))
        {
            CopyText(ptr, param->DisplayText());
        }
        return 0;
    case effGetParamName:
        if (const IParam* param = GetParam(index))
        {
            CopyText(ptr, param->Name());
        }
        return 0;
    case effCanBeAutomated:
        // Every existing parameter is reported as automatable.
        return GetParam(index) ? 1 : 0;
    case effString2Parameter:
    {
        IParam* param = GetParam(index);
        if (!param)
        {
            return 0;
        }
        if (!ptr)
        {
            return 1; // the host only asks whether texts are accepted
        }
        double v = 0.0;
        // Text the parameter cannot parse answers 0 and leaves the value unchanged. Otherwise the
        // value is set and the change is announced like any other.
        if (!param->MapDisplayText(static_cast<const char*>(ptr), &v))
        {
            return 0;
        }
        param->Set(v);
        OnParamChange(index);
        return 1;
    }
    case effSetSampleRate:
        // Not a number, infinite, zero, negative or absurdly high: refused, the rate stays.
        if (std::isfinite(opt) && opt >= kMinSampleRate && opt <= kMaxSampleRate)
        {
            SetSampleRate(static_cast<double>(opt));
            Reset();
        }
        return 0;
    case effSetBlockSize:
        if (value > 0 && value <= (1 << 20))
        {
            // Block size, buffers and reset, in that order, so that the scratch capacity matches
            // before the next block. Sizes of zero or above 2^20 are refused.
            SetBlockSize(static_cast<int>(value));
            SizeBuffers(static_cast<int>(value));
            Reset();
        }
        return 0;
    case effMainsChanged:
        if (value)
        {
            SetActive(true);
            OnActivate(true);
        }
        else
        {
            // Deactivation also resets, so the next activation starts from clean state.
            SetActive(false);
            OnActivate(false);
            Reset();
        }
        return 0;
    case effEditGetRect:
        if (ptr)
        {
            *static_cast<ERect**>(ptr) = HasEditor() ? &mEditorRect : nullptr;
        }
        return HasEditor() ? 1 : 0;
    case effEditOpen:
    case effEditClose:
        return 0;
    case effEditIdle:
        if (HasEditor())
        {
            OnIdle();
        }
        return 0;
    case effGetChunk:
    {
        if (!ptr)
        {
            return 0;
        }
        const uint8_t* data = nullptr;
        // A nonzero index asks for the current program only rather than the whole bank. The data
        // stays owned by the plug-in, and the host reads it through the returned pointer.
        const int size = GetHostChunk(index != 0, &data);
        *static_cast<void**>(ptr) = size > 0 ? const_cast<uint8_t*>(data) : nullptr;
        return size;
    }
    case effSetChunk:
        // Far beyond any state this plug-in writes: refused before a byte is read.
        if (!ptr || value <= 0 || value > mConfig.maxChunkSize)
        {
            return 0;
        }
        return SetHostChunk(ptr, static_cast<int>(value), index != 0) ? 1 : 0;
    case effProcessEvents:
    {
        const auto* events = static_cast<const VstEvents*>(ptr);
        if (!events || events->numEvents <= 0)
        {
            return 0;
        }
        // Non-MIDI and null events are skipped. A negative deltaFrames is clamped to 0, the status
        // byte is kept whole and the data bytes are masked.
        for (int32_t i = 0; i < events->numEvents; ++i)
        {
            const VstEvent* event = events->events[i];
            if (!event || event->type != kVstMidiType)
            {
                continue;
            }
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            MidiMessage msg;
            msg.offset = std::max<int32_t>(midi->deltaFrames, 0);
            msg.status = static_cast<uint8_t>(midi->midiData[0]);
            msg.data1 = DataByte(midi->midiData[1]);
            msg.data2 = DataByte(midi->midiData[2]);
            ProcessMidiMsg(msg);
        }
        return 1;
    }
    case effGetInputProperties:
    case effGetOutputProperties:
    {
        const int channels =
            opcode == effGetInputProperties ? mAEffect.numInputs : mAEffect.numOutputs;
        // Pin numbers outside the reported channel count are refused.
        if (!ptr || index < 0 || index >= channels)
        {
            return 0;
        }
        auto* props = static_cast<VstPinProperties*>(ptr);
        std::memset(props, 0, sizeof *props);
        const char* side = opcode == effGetInputProperties ? "In" : "Out";
        // At most two channels: the number is a single digit.
        const char number = static_cast<char>('1' + index);
        std::snprintf(props->label, sizeof props->label, "%s %c", side, number);
        std::snprintf(props->shortLabel, sizeof props->shortLabel, "%s%c", side, number);
        // The stereo flag is set only when that side has exactly two channels.
        props->flags = kVstPinIsActive | (channels == 2 ? kVstPinIsStereo : 0);
        return 1;
    }
    case effGetPlugCategory:
        return mConfig.isInstrument ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
        CopyText(ptr, mConfig.effectName, kVstMaxEffectNameLen);
        return 1;
    case effGetVendorString:
        CopyText(ptr, mConfig.vendorName, kVstMaxVendorStrLen);
        return 1;
    case effGetProductString:
        CopyText(ptr, mConfig.productName, kVstMaxProductStrLen);
        return 1;
    case effGetVendorVersion:
    {
        const int v = mConfig.vendorVersion;
        // Packed major, minor and patch bytes become a decimal: 0x010203 gives 1*10000 + 2*100 + 3
        // = 10203.
        return ((v >> 16) & 0xFFFF) * 10000 + ((v >> 8) & 0xFF) * 100 + (v & 0xFF);
    }
    case effCanDo:
    {
        const char* what = static_cast<const char*>(ptr);
        if (!what)
        {
            return 0;
        }
        // MIDI capabilities follow the config, while time info is always accepted.
        if ((mConfig.doesMidiIn && (std::strcmp(what, VST2_CANDO_RECEIVE_EVENTS) == 0 ||
                                    std::strcmp(what, VST2_CANDO_RECEIVE_MIDI_EVENT) == 0)) ||
            (mConfig.doesMidiOut && (std::strcmp(what, VST2_CANDO_SEND_EVENTS) == 0 ||
                                     std::strcmp(what, VST2_CANDO_SEND_MIDI_EVENT) == 0)) ||
            std::strcmp(what, VST2_CANDO_RECEIVE_TIME_INFO) == 0)
        {
            return 1;
        }
        return 0;
    }
    case effGetTailSize:
        return 0;
    case effGetVstVersion:
        return kVstVersion;
    case effSetProcessPrecision:
        return 1;
    case effGetNumMidiInputChannels:
        return mConfig.doesMidiIn ? 16 : 0;
    case effGetNumMidiOutputChannels:
        return mConfig.doesMidiOut ? 16 : 0;
    default:
        return 0;
    }
}

void IPlugVST::ProcessDouble(double** inputs, double** outputs, int32_t nFrames)
{
    if (nFrames <= 0 || !outputs)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    ScopedFlushDenormals flush;
    const int capacity = mCapacity;
    for (int done = 0; done < nFrames;)
    {
        // E.g. 2500 frames with a capacity of 1024 run as slices of 1024, 1024 and 452.
        const int n = std::min(nFrames - done, capacity);
        double* in[2];
        double* out[2];
        for (int c = 0; c < 2; ++c)
        {
            // The input is copied first, as on the single-precision path: a host may hand the
            // same buffers for input and output.
            const bool hasIn = inputs && c < mAEffect.numInputs && inputs[c];
            if (hasIn)
            {
                std::copy(inputs[c] + done, inputs[c] + done + n, mInScratch[c].begin());
                in[c] = mInScratch[c].data();
            }
            else
            {
                in[c] = mSilence.data();
            }
            const bool hasOut = c < mAEffect.numOutputs && outputs[c];
            // Output is written in place at the slice's offset. A channel the host did not give
            // goes to mDiscard.
            out[c] = hasOut ? outputs[c] + done : mDiscard.data();
        }
        // Set before each slice so GetTime can advance the transport, and back to 0 once the block
        // is done.
        mSliceOffset = done;
        ProcessDoubleReplacing(in, out, n);
        done += n;
    }
    mSliceOffset = 0;
}

// Floats are widened into scratch, processed in double precision, then narrowed into the host's
// buffers.
void IPlugVST::ProcessFloat(float** inputs, float** outputs, int32_t nFrames)
{
    if (nFrames <= 0 || !outputs)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    ScopedFlushDenormals flush;
    for (int done = 0; done < nFrames;)
    {
        const int n = std::min(nFrames - done, mCapacity);
        double* in[2];
        double* out[2];
        for (int c = 0; c < 2; ++c)
        {
            const bool hasIn = inputs && c < mAEffect.numInputs && inputs[c];
            if (hasIn)
            {
                for (int i = 0; i < n; ++i)
                {
                    mInScratch[c][static_cast<size_t>(i)] = inputs[c][done + i];
                }
                in[c] = mInScratch[c].data();
            }
            else
            {
                in[c] = mSilence.data();
            }
            out[c] = mOutScratch[c].data();
        }
        mSliceOffset = done;
        ProcessDoubleReplacing(in, out, n);
        // Only the reported output channels are copied back; any others are computed and dropped.
        for (int c = 0; c < 2 && c < mAEffect.numOutputs; ++c)
        {
            if (outputs[c])
            {
                for (int i = 0; i < n; ++i)
                {
                    outputs[c][done + i] =
                        static_cast<float>(mOutScratch[c][static_cast<size_t>(i)]);
                }
            }
        }
        done += n;
    }
    mSliceOffset = 0;
}

intptr_t VST2_CALLBACK IPlugVST::DispatcherProc(AEffect* effect, int32_t opcode, int32_t index,
                                                intptr_t value, void* ptr, float opt)
{
    // No exception may reach the host: a call that fails inside answers as refused.
    try
    {
        IPlugVST* plug = FromEffect(effect);
        if (!plug)
        {
            return 0;
        }
        if (opcode == effClose)
        {
            // effClose destroys the instance here rather than in Dispatch, so no member is used
            // after deletion.
            delete plug;
            return 1;
        }
        return plug->Dispatch(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        return 0;
    }
}

void VST2_CALLBACK IPlugVST::ProcessProc(AEffect* effect, float** inputs, float** outputs,
                                         int32_t nFrames)
{
    try
    {
        if (IPlugVST* plug = FromEffect(effect))
        {
            plug->ProcessFloat(inputs, outputs, nFrames);
        }
    }
    catch (...)
    {
    }
}

void VST2_CALLBACK IPlugVST::ProcessDoubleProc(AEffect* effect, double** inputs, double** outputs,
                                               int32_t nFrames)
{
    try
    {
        if (IPlugVST* plug = FromEffect(effect))
        {
            plug->ProcessDouble(inputs, outputs, nFrames);
        }
    }
    catch (...)
    {
    }
}

void VST2_CALLBACK IPlugVST::SetParameterProc(AEffect* effect, int32_t index, float value)
{
    try
    {
        if (IPlugVST* plug = FromEffect(effect))
        {
            plug->SetParameterFromHost(index, static_cast<double>(value));
        }
    }
    catch (...)
    {
    }
}

float VST2_CALLBACK IPlugVST::GetParameterProc(AEffect* effect, int32_t index)
{
    try
    {
        IPlugVST* plug = FromEffect(effect);
        if (!plug)
        {
            return 0.0f;
        }
        // Locked so that the value is not read while a block or a host call is changing it.
        std::lock_guard<std::recursive_mutex> lock(plug->Mutex());
        const IParam* param = plug->GetParam(index);
        return param ? static_cast<float>(param->GetNormalized()) : 0.0f;
    }
    catch (...)
    {
        return 0.0f;
    }
}
