/*
 * Hosts a single VST 2.4 plug-in: load() opens the library, calls its entry point with
 * hostCallback and registers the host in a process-wide list, then sends open, rate and block size
 * before any resume() or process(). Requests from the plug-in arrive in the static hostCallback,
 * which finds the owning PluginHost by its AEffect record (or, during creation, through a
 * thread-local pointer) and passes them to answer(), which replies and fills the CallbackLog.
 * Calls into the plug-in go through dispatch() or the record's function pointers, so they need a
 * loaded plug-in. Buffers and event storage are members, so the pointers handed to the plug-in
 * outlive each call.
 */
#include "hostkit/PluginHost.h"

#include "Version.h"
#include "platform/Text.h"

#include "hostkit/FileProblems.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace vantrel::host
{

using platform::trimmed;

namespace
{
// Process levels a host reports through audioMasterGetCurrentProcessLevel.
constexpr intptr_t kProcessLevelUser = 1;
constexpr intptr_t kProcessLevelRealtime = 2;
// audioMasterGetAutomationState: 1 means automation is off (we only play files).
constexpr intptr_t kAutomationOff = 1;
// audioMasterGetLanguage: 1 is English.
constexpr intptr_t kLanguageEnglish = 1;
// audioMasterWantMidi, from before 2.4; older instruments still ask for MIDI with it.
constexpr int32_t kDeprecatedWantMidi = 6;
// Room we give for the text opcodes: far more than the published limits, because many
// plug-ins write longer names than those limits allow.
constexpr size_t kTextRoom = 512;
// Steps of the search for a display text over the normalised range: enough to land on every
// entry of a list of up to a few hundred entries.
constexpr int kDisplaySearchSteps = 2000;

// The plug-in being created: its callback may come before we know its record.
thread_local PluginHost* tLoading = nullptr;

// Every host with a live plug-in, so the callback finds its host by the record it is given
// (a plug-in may call from its own threads, hence the lock).
std::mutex gHostsLock;
// Entries are added once the entry point has returned a valid record and removed in unload()
// before the library closes; the destructor's unload() keeps a destroyed host out of the list.
std::vector<PluginHost*> gHosts;

// Same length and same bytes after std::tolower on each; the unsigned char cast keeps bytes above
// 127 from reaching tolower as negative values, which is undefined.
bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// Copies at most room - 1 bytes and writes the terminator at the last byte, so a longer text is
// cut to the field rather than left unterminated; a null destination is ignored.
void copyText(void* destination, const char* text, size_t room)
{
    if (destination == nullptr)
    {
        return;
    }
    auto* out = static_cast<char*>(destination);
    std::strncpy(out, text, room - 1);
    out[room - 1] = '\0';
}
} // namespace

// Time information starts at 120 beats per minute in 4/4 at the default rate, so a plug-in asking
// for time before the caller sets it still reads usable values.
PluginHost::PluginHost()
{
    mTimeInfo.sampleRate = mSampleRate;
    mTimeInfo.tempo = 120.0;
    mTimeInfo.timeSigNumerator = 4;
    mTimeInfo.timeSigDenominator = 4;
}

// Releasing the plug-in here keeps a destroyed host out of gHosts, where hostCallback would
// otherwise still find it.
PluginHost::~PluginHost()
{
    unload();
}

bool PluginHost::load(const std::string& path)
{
    // Any earlier plug-in is closed first, so one host holds at most one plug-in.
    unload();
    mError.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
    {
        mError = "cannot load plug-in '" + path + "': " + whyNotReadable(path);
        return false;
    }
    // A bare file name would send the loader searching the system's library folders; the user
    // means the file in the current folder.
    const std::string absolutePath = std::filesystem::absolute(path, ec).string();
    // When absolute() fails, the path is tried as given.
    if (!mLibrary.open(ec ? path : absolutePath))
    {
        mError = "cannot load plug-in '" + path + "': " + mLibrary.error();
        return false;
    }
    // Kept for audioMasterGetDirectory, which hands the plug-in a pointer into this string.
    mDirectory = std::filesystem::absolute(path, ec).parent_path().string();

    // VSTPluginMain is the 2.4 entry name; main is the name older plug-ins export.
    void* entry = mLibrary.symbol("VSTPluginMain");
    if (entry == nullptr)
    {
        entry = mLibrary.symbol("main");
    }
    if (entry == nullptr)
    {
        mError =
            "'" + path + "' is not a VST 2.4 plug-in: it exports neither VSTPluginMain nor main";
        mLibrary.close();
        return false;
    }
    auto pluginMain = reinterpret_cast<VstPluginMainProc>(entry);
    // The record is unknown until the entry point returns, yet plug-ins may call back from inside
    // it; tLoading lets hostCallback route those calls here. Being thread_local, a load on another
    // thread cannot capture them.
    tLoading = this;
    AEffect* effect = pluginMain(&PluginHost::hostCallback);
    tLoading = nullptr;
    if (effect == nullptr)
    {
        mError = "plug-in '" + path +
                 "' failed to create an instance (its entry point returned nothing)";
        mLibrary.close();
        return false;
    }
    // Only a record carrying kEffectMagic is kept; any other return is refused before any call
    // through it.
    if (effect->magic != kEffectMagic)
    {
        mError = "'" + path +
                 "' is not a VST 2.4 plug-in: its entry point returned a record "
                 "without the VST magic number";
        mLibrary.close();
        return false;
    }
    mEffect = effect;
    {
        // Registered before effOpen, so callbacks made while opening are found by their record.
        std::lock_guard<std::mutex> lock(gHostsLock);
        gHosts.push_back(this);
    }
    dispatch(effOpen);
    // Set only after effOpen returns, so unload() sends effClose only to an opened plug-in.
    mOpened = true;
    // Sends the current rate and block size (44100 Hz and 512 frames until set otherwise) and
    // sizes the buffers, so process() works without a further call.
    setProcessing(mSampleRate, mBlockSize);
    return true;
}

void PluginHost::unload()
{
    // Order matters: stop processing, send effClose, forget the record and leave gHosts, and only
    // then close the library that holds the record's functions.
    if (mEffect != nullptr)
    {
        if (mResumed)
        {
            suspend();
        }
        if (mOpened)
        {
            dispatch(effClose); // the plug-in frees itself and its record
        }
        std::lock_guard<std::mutex> lock(gHostsLock);
        gHosts.erase(std::remove(gHosts.begin(), gHosts.end(), this), gHosts.end());
        // effClose frees the record, so the pointer must not be used again.
        mEffect = nullptr;
        mOpened = false;
    }
    mLibrary.close();
}

void PluginHost::setProcessing(double sampleRate, int32_t maxBlockSize)
{
    mSampleRate = sampleRate;
    // A block size of zero or less becomes 1, so each channel buffer holds at least one frame.
    mBlockSize = std::max<int32_t>(1, maxBlockSize);
    mTimeInfo.sampleRate = sampleRate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, mBlockSize);

    // Gives each channel a zeroed buffer of mBlockSize frames and records its data pointer; the
    // pointer arrays are what the plug-in receives. A negative channel count gives no channels.
    // Both precisions are sized, so useDoublePrecision() needs no new buffers.
    auto sizeChannels = [&](auto& store, auto& pointers, int32_t count)
    {
        store.assign(size_t(std::max<int32_t>(0, count)), {});
        pointers.clear();
        for (auto& channel : store)
        {
            channel.assign(size_t(mBlockSize), 0);
            pointers.push_back(channel.data());
        }
    };
    sizeChannels(mFloatInputs, mFloatInputPtrs, mEffect->numInputs);
    sizeChannels(mFloatOutputs, mFloatOutputPtrs, mEffect->numOutputs);
    sizeChannels(mDoubleInputs, mDoubleInputPtrs, mEffect->numInputs);
    sizeChannels(mDoubleOutputs, mDoubleOutputPtrs, mEffect->numOutputs);
}

void PluginHost::resume()
{
    if (!mResumed)
    {
        // The precision is sent while the plug-in is still suspended, before effMainsChanged
        // switches it on; a repeated resume() sends nothing.
        dispatch(effSetProcessPrecision, 0,
                 mUseDouble ? kVstProcessPrecision64 : kVstProcessPrecision32);
        dispatch(effMainsChanged, 0, 1);
        dispatch(effStartProcess);
        mResumed = true;
    }
}

void PluginHost::suspend()
{
    if (mResumed)
    {
        // The reverse of resume(): processing stops before the plug-in is switched off.
        dispatch(effStopProcess);
        dispatch(effMainsChanged, 0, 0);
        mResumed = false;
    }
}

bool PluginHost::canProcessDouble() const
{
    // Both the flag and the function pointer are required, so process() never calls a null
    // processDoubleReplacing.
    return (mEffect->flags & effFlagsCanDoubleReplacing) != 0 &&
           mEffect->processDoubleReplacing != nullptr;
}

void PluginHost::useDoublePrecision(bool useDouble)
{
    // A request for double on a plug-in that cannot do it falls back to 32-bit.
    mUseDouble = useDouble && canProcessDouble();
}

void PluginHost::sendEvents(const std::vector<MidiMessage>& events)
{
    // No call for an empty list; the storage from the previous call is left in place.
    if (events.empty())
    {
        return;
    }
    // Each MidiMessage becomes one VstMidiEvent; its offset is the frame within the next block.
    mEventStore.assign(events.size(), VstMidiEvent{});
    for (size_t i = 0; i < events.size(); ++i)
    {
        VstMidiEvent& event = mEventStore[i];
        event.type = kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        event.deltaFrames = events[i].offset;
        event.midiData[0] = static_cast<char>(events[i].status);
        event.midiData[1] = static_cast<char>(events[i].data1);
        event.midiData[2] = static_cast<char>(events[i].data2);
    }
    // VstEvents ends in a variable-length array of event pointers.
    const size_t header = offsetof(VstEvents, events);
    // One buffer holds the header and the pointer array: for 3 events it is offsetof(VstEvents,
    // events) plus 3 pointers. It is rebuilt on each call because reassigning mEventStore can move
    // the events the pointers name.
    mEventList.assign(header + events.size() * sizeof(VstEvent*), 0);
    auto* list = reinterpret_cast<VstEvents*>(mEventList.data());
    list->numEvents = static_cast<int32_t>(events.size());
    list->reserved = 0;
    auto* pointers = reinterpret_cast<VstEvent**>(mEventList.data() + header);
    for (size_t i = 0; i < events.size(); ++i)
    {
        pointers[i] = reinterpret_cast<VstEvent*>(&mEventStore[i]);
    }
    // Both buffers are members, so they stay valid after this call, while the plug-in may still
    // read them during the next block.
    dispatch(effProcessEvents, 0, 0, list);
}

void PluginHost::process(int32_t frames)
{
    // A request beyond the buffers is cut to mBlockSize (700 with a block of 512 renders 512) and
    // a negative one to 0.
    frames = std::clamp<int32_t>(frames, 0, mBlockSize);
    // While set, audioMasterGetCurrentProcessLevel answers realtime to callbacks made during
    // processing.
    mInProcess = true;
    if (mUseDouble)
    {
        // Only the frames about to be processed are cleared, which keeps the inputs silent for
        // this block.
        for (auto& channel : mDoubleInputs)
        {
            std::fill(channel.begin(), channel.begin() + frames, 0.0);
        }
        mEffect->processDoubleReplacing(mEffect, mDoubleInputPtrs.data(), mDoubleOutputPtrs.data(),
                                        frames);
    }
    else if (mEffect->processReplacing != nullptr)
    {
        for (auto& channel : mFloatInputs)
        {
            std::fill(channel.begin(), channel.begin() + frames, 0.0f);
        }
        mEffect->processReplacing(mEffect, mFloatInputPtrs.data(), mFloatOutputPtrs.data(), frames);
    }
    mInProcess = false;
}

intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Every dispatcher call passes through here; it reads mEffect, so a plug-in must be loaded.
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

std::string PluginHost::textOpcode(int32_t opcode, int32_t index)
{
    // Zeroed so a plug-in that writes nothing yields an empty string; the last byte is forced to
    // the terminator in case the plug-in filled the whole room.
    char text[kTextRoom] = {};
    dispatch(opcode, index, 0, text);
    text[kTextRoom - 1] = '\0';
    return text;
}

std::string PluginHost::effectName()
{
    return textOpcode(effGetEffectName, 0);
}
std::string PluginHost::vendorName()
{
    return textOpcode(effGetVendorString, 0);
}
std::string PluginHost::productName()
{
    return textOpcode(effGetProductString, 0);
}

intptr_t PluginHost::canDo(const char* what)
{
    // The const_cast only matches the dispatcher's pointer type.
    return dispatch(effCanDo, 0, 0, const_cast<char*>(what));
}

std::string PluginHost::parameterName(int32_t index)
{
    return textOpcode(effGetParamName, index);
}
std::string PluginHost::parameterLabel(int32_t index)
{
    return textOpcode(effGetParamLabel, index);
}
std::string PluginHost::parameterDisplay(int32_t index)
{
    return textOpcode(effGetParamDisplay, index);
}

float PluginHost::parameter(int32_t index)
{
    return mEffect->getParameter(mEffect, index);
}

void PluginHost::setParameter(int32_t index, float normalised)
{
    // Values are clamped before reaching the plug-in: 1.5 is sent as 1.0 and -0.2 as 0.0.
    mEffect->setParameter(mEffect, index, std::clamp(normalised, 0.0f, 1.0f));
}

// An exact match returns at once; otherwise the first caseless match wins. Searching 'cutoff'
// among 'Cutoff' (0) and 'cutoff' (1) gives 1; with only 'Cutoff' it gives 0. Both sides are
// trimmed, so ' Gain ' finds 'Gain'.
int32_t PluginHost::findParameter(const std::string& name)
{
    const std::string wanted = trimmed(name);
    int32_t caseless = -1;
    for (int32_t i = 0; i < parameterCount(); ++i)
    {
        const std::string candidate = trimmed(parameterName(i));
        if (candidate == wanted)
        {
            return i;
        }
        if (caseless < 0 && equalIgnoringCase(candidate, wanted))
        {
            caseless = i;
        }
    }
    return caseless;
}

bool PluginHost::setParameterByDisplay(int32_t index, const std::string& text)
{
    const std::string wanted = trimmed(text);
    const float previous = parameter(index);
    // Tries 2001 evenly spaced values from 0.0 to 1.0 (step 1000 gives 0.5) and stops at the first
    // whose display text matches; each try really sets the parameter, so the plug-in receives
    // every value on the way.
    for (int step = 0; step <= kDisplaySearchSteps; ++step)
    {
        const float normalised = static_cast<float>(step) / static_cast<float>(kDisplaySearchSteps);
        setParameter(index, normalised);
        if (equalIgnoringCase(trimmed(parameterDisplay(index)), wanted))
        {
            return true;
        }
    }
    // Without a match the value read before the search is restored.
    setParameter(index, previous);
    return false;
}

int32_t PluginHost::currentProgram()
{
    return static_cast<int32_t>(dispatch(effGetProgram));
}

void PluginHost::setProgram(int32_t index)
{
    // The program change is bracketed by the begin and end opcodes, so the plug-in sees it as one
    // change.
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, index);
    dispatch(effEndSetProgram);
}

std::string PluginHost::programName(int32_t index)
{
    char text[kTextRoom] = {};
    // A nonzero answer means the plug-in names programs by index.
    if (dispatch(effGetProgramNameIndexed, index, -1, text) != 0)
    {
        text[kTextRoom - 1] = '\0';
        return text;
    }
    // Older plug-ins only name the current program: visit the slot and come back.
    const int32_t current = currentProgram();
    if (index == current)
    {
        return textOpcode(effGetProgramName, 0);
    }
    // Switching changes the plug-in's current program, so the previous one is restored right after
    // reading the name.
    setProgram(index);
    std::string name = textOpcode(effGetProgramName, 0);
    setProgram(current);
    return name;
}

std::vector<uint8_t> PluginHost::chunk(bool bank)
{
    void* data = nullptr;
    // effGetChunk takes index 0 for the bank and 1 for the current program and points data at
    // memory the plug-in owns, so the bytes are copied out at once; a size of zero or less, or no
    // data, gives an empty vector.
    const intptr_t size = dispatch(effGetChunk, bank ? 0 : 1, 0, &data);
    if (size <= 0 || data == nullptr)
    {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool PluginHost::setChunk(bool bank, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> copy = data; // the plug-in may keep reading it during the call
    // Any nonzero answer counts as accepted.
    return dispatch(effSetChunk, bank ? 0 : 1, static_cast<intptr_t>(copy.size()), copy.data()) !=
           0;
}

intptr_t VST2_CALLBACK PluginHost::hostCallback(AEffect* effect, int32_t opcode, int32_t index,
                                                intptr_t value, void* ptr, float opt)
{
    // During load() the record is not yet in gHosts, so tLoading is the fallback; a record found
    // in the list replaces it.
    PluginHost* host = tLoading;
    if (effect != nullptr)
    {
        std::lock_guard<std::mutex> lock(gHostsLock);
        for (PluginHost* candidate : gHosts)
        {
            // Matched by record pointer, so several hosts in one process each receive their own
            // plug-in's calls.
            if (candidate->mEffect == effect)
            {
                host = candidate;
                break;
            }
        }
    }
    if (host == nullptr)
    {
        // A call we cannot place: answer only what needs no instance.
        return opcode == audioMasterVersion ? kVstVersion : 0;
    }
    return host->answer(opcode, index, value, ptr, opt);
}

// Replies to each request and logs what the plug-in reports; opcodes not handled below answer 0.
intptr_t PluginHost::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterAutomate:
        // Automations are kept with their parameter index and value, in the order reported.
        mLog.automations.push_back({index, opt});
        return 0;
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterCurrentId:
        return 0; // we load no shell plug-ins, so no sub-plug-in is being created
    case audioMasterIdle:
        return 0;
    case kDeprecatedWantMidi:
        return 1;
    case audioMasterGetTime:
        ++mLog.timeRequests;
        // The plug-in gets a pointer to our member, valid while this host lives; its contents are
        // whatever the caller set through timeInfo().
        return reinterpret_cast<intptr_t>(&mTimeInfo);
    case audioMasterProcessEvents:
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        if (list == nullptr)
        {
            return 0;
        }
        // Only MIDI events are logged; null entries and other event types are skipped, and the
        // list is still accepted with 1.
        for (int32_t i = 0; i < list->numEvents; ++i)
        {
            const VstEvent* event = list->events[i];
            if (event != nullptr && event->type == kVstMidiType)
            {
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
                MidiMessage message;
                message.offset = midi->deltaFrames;
                message.status = static_cast<uint8_t>(midi->midiData[0]);
                message.data1 = static_cast<uint8_t>(midi->midiData[1]);
                message.data2 = static_cast<uint8_t>(midi->midiData[2]);
                mLog.midiOut.push_back(message);
            }
        }
        return 1;
    }
    case audioMasterIOChanged:
        return 0;
    case audioMasterSizeWindow:
        return 0; // we show no editor
    case audioMasterGetSampleRate:
        // The rate is truncated to an integer: 44100.0 answers 44100.
        return static_cast<intptr_t>(mSampleRate);
    case audioMasterGetBlockSize:
        return mBlockSize;
    case audioMasterGetCurrentProcessLevel:
        // Realtime only while process() is inside the plug-in's processing call.
        return mInProcess ? kProcessLevelRealtime : kProcessLevelUser;
    case audioMasterGetAutomationState:
        return kAutomationOff;
    case audioMasterGetVendorString:
        // Copied within the interface's field limits, so a longer name is cut to fit.
        copyText(ptr, kVendor, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, kProduct, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return VANTREL_VERSION_NUMBER;
    case audioMasterCanDo:
    {
        if (ptr == nullptr)
        {
            return 0;
        }
        // Every query is logged, supported or not; the match below is exact and case-sensitive.
        const std::string what = static_cast<const char*>(ptr);
        mLog.canDoQueries.push_back(what);
        static const char* const kSupported[] = {
            "sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
            "receiveVstEvents", "receiveVstMidiEvent", "supplyIdle",
        };
        for (const char* supported : kSupported)
        {
            if (what == supported)
            {
                return 1;
            }
        }
        return 0;
    }
    case audioMasterGetLanguage:
        return kLanguageEnglish;
    case audioMasterGetDirectory:
        // Points into mDirectory, which keeps its text until a later load() replaces it.
        return reinterpret_cast<intptr_t>(mDirectory.c_str());
    case audioMasterUpdateDisplay:
        ++mLog.updateDisplayCount;
        return 1;
    case audioMasterBeginEdit:
        ++mLog.beginEditCount;
        return 1;
    case audioMasterEndEdit:
        ++mLog.endEditCount;
        return 1;
    default:
        (void)value;
        return 0;
    }
}

} // namespace vantrel::host
