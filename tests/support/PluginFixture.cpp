/*
 * Hosts a VST 2.4 plug-in for tests. Load opens the library once per path with dlopen, calls
 * VSTPluginMain with HostRecorder::Callback, ties the record to the instance's recorder through
 * its user field, and then sends effOpen. While the record is still being built it has no user
 * field, so callbacks go to the recorder parked in gCreating by SetRecorderForCreation. Later
 * parameter, MIDI and audio calls go straight through the record's dispatcher and function
 * pointers. MIDI waits in a queue until SendEvents, which runs before each ProcessBlock, and
 * Render cuts a long render into blocks.
 */
#include "support/PluginFixture.h"

#include "instrument/ParameterTable.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace vtest
{
namespace
{
// Answers callbacks that arrive before a record's user field is set. Load sets it just before
// VSTPluginMain and clears it just after, and every instance shares this one variable.
HostRecorder* gCreating = nullptr;

using EntryPoint = AEffect* (*)(audioMasterCallback);

// Puts a variable back as it was before ScopedConfigHome: the saved value if it existed, otherwise
// removed, so a variable that was unset does not come back as an empty string.
void SetOrUnset(const char* name, bool had, const std::string& value)
{
    if (had)
    {
        setenv(name, value.c_str(), 1);
    }
    else
    {
        unsetenv(name);
    }
}
} // namespace

ScopedConfigHome::ScopedConfigHome()
{
    // mkdtemp replaces the trailing XXXXXX with a unique name in place, so it needs a writable,
    // null-terminated buffer; that is why the pattern is copied into a vector.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
    {
        // The test is marked failed but goes on, and mPath stays empty, so the destructor removes
        // no folder.
        ADD_FAILURE() << "cannot create a temporary folder";
        return;
    }
    mPath = buffer.data();
    // The old values are saved before being overwritten so the destructor can restore them, and
    // the flags tell an unset variable apart from an empty one.
    if (const char* v = std::getenv("XDG_CONFIG_HOME"))
    {
        mHadXdg = true;
        mOldXdg = v;
    }
    if (const char* v = std::getenv("HOME"))
    {
        mHadHome = true;
        mOldHome = v;
    }
    const std::string config = mPath + "/config";
    std::filesystem::create_directories(config);
    // HOME becomes the folder itself and XDG_CONFIG_HOME its config subfolder, for example
    // /tmp/vantrel-test-abc123 and /tmp/vantrel-test-abc123/config.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("HOME", mPath.c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome()
{
    SetOrUnset("XDG_CONFIG_HOME", mHadXdg, mOldXdg);
    SetOrUnset("HOME", mHadHome, mOldHome);
    if (!mPath.empty())
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(mPath, ignored);
    }
}

intptr_t VST2_CALLBACK HostRecorder::Callback(AEffect* effect, int32_t opcode, int32_t index,
                                              intptr_t value, void* ptr, float opt)
{
    // Bind sets the user field only once the record exists, so calls made from inside
    // VSTPluginMain find no user and fall back to gCreating.
    HostRecorder* host =
        effect && effect->user ? static_cast<HostRecorder*>(effect->user) : gCreating;
    // Answered before the recorder check, so it works even with no recorder; 2400 is the VST 2.4
    // version number.
    if (opcode == audioMasterVersion)
    {
        return 2400;
    }
    if (!host)
    {
        return 0;
    }
    switch (opcode)
    {
    case audioMasterAutomate:
        // An automate call is recorded twice: as a value in automations and as an entry in edits,
        // so tests can check where it falls between begin-edit and end-edit.
        host->automations.push_back({index, opt});
        host->edits.push_back({opcode, index});
        return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        host->edits.push_back({opcode, index});
        return 1;
    case audioMasterGetTime:
        ++host->timeQueries;
        // Queries are counted either way. The answer is the address of the recorder's own time
        // record, and 0 tells the plug-in that no time is available.
        return host->answerTime ? reinterpret_cast<intptr_t>(&host->time) : 0;
    case audioMasterProcessEvents:
    {
        const auto* events = static_cast<const VstEvents*>(ptr);
        // A null list gives no events, and only MIDI-type events are kept.
        for (int32_t i = 0; events && i < events->numEvents; ++i)
        {
            const VstEvent* event = events->events[i];
            if (event && event->type == kVstMidiType)
            {
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
                // midiData holds chars, so each byte is cast to uint8_t; that way a status such as
                // 0x90 comes out as 144, not as a negative number.
                host->midiOut.push_back({midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0]),
                                         static_cast<uint8_t>(midi->midiData[1]),
                                         static_cast<uint8_t>(midi->midiData[2])});
            }
        }
        return 1;
    }
    case audioMasterSizeWindow:
        host->sizeRequests.push_back({index, static_cast<int>(value)});
        // Requests are recorded even when refused, and agreeToResize decides the answer.
        return host->agreeToResize ? 1 : 0;
    default:
        return 0;
    }
}

std::unique_ptr<PluginInstance> PluginInstance::Load(const std::string& path)
{
    std::string library = path;
    if (const char* fromEnvironment = std::getenv("VANTREL_PLUGIN_PATH"))
    {
        library = fromEnvironment;
    }
    // Kept loaded for the whole process: instances come and go, the library stays.
    static std::map<std::string, void*> loaded;
    // The cache is keyed by the final path, so loading the same library again reuses its handle. A
    // failed dlopen leaves a null entry, which is tried again on the next Load.
    void*& handle = loaded[library];
    if (!handle)
    {
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
    {
        // dlerror is read right after the failing dlopen, so its message describes this failure.
        ADD_FAILURE() << "cannot load " << library << ": " << dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
    if (!entry)
    {
        ADD_FAILURE() << "no VSTPluginMain in " << library;
        return nullptr;
    }
    auto instance = std::make_unique<PluginInstance>();
    // The recorder is parked before the entry point runs because the plug-in may call back while
    // building its record. It is cleared right afterwards so that later callbacks without a user
    // field get no recorder.
    SetRecorderForCreation(instance->mHost.get());
    AEffect* effect = entry(&HostRecorder::Callback);
    SetRecorderForCreation(nullptr);
    // The magic number is checked before any other field is used. On this path the instance is
    // destroyed with mEffect still null, so its destructor dispatches nothing.
    if (!effect || effect->magic != kEffectMagic)
    {
        ADD_FAILURE() << "VSTPluginMain gave no plug-in record";
        return nullptr;
    }
    // From here on, callbacks find this instance's recorder through the user field, so the
    // callbacks made during effOpen are recorded.
    instance->Bind(effect, true);
    instance->Dispatch(effOpen);
    return instance;
}

// The recorder lives on the heap so that its address, stored in the user field and in gCreating,
// never changes.
PluginInstance::PluginInstance() : mHost(std::make_unique<HostRecorder>()) {}

PluginInstance::~PluginInstance()
{
    // The plug-in is suspended (effMainsChanged 0) before effClose. Records bound with
    // closeOnDestruction false are left untouched.
    if (mEffect && mClose)
    {
        Dispatch(effMainsChanged, 0, 0);
        mEffect->dispatcher(mEffect, effClose, 0, 0, nullptr, 0.0f);
    }
}

void PluginInstance::Bind(AEffect* effect, bool closeOnDestruction)
{
    mEffect = effect;
    mClose = closeOnDestruction;
    // This overwrites the user field, so a record bound twice answers to the last recorder.
    effect->user = mHost.get();
}

void PluginInstance::SetRecorderForCreation(HostRecorder* recorder)
{
    gCreating = recorder;
}

intptr_t PluginInstance::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt)
{
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

void PluginInstance::Start(double sampleRate, int blockSize)
{
    // The sample rate travels in opt and the block size in value. Both are sent before
    // effMainsChanged 1, which resumes the plug-in.
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    Dispatch(effSetBlockSize, 0, blockSize);
    Dispatch(effMainsChanged, 0, 1);
}

void PluginInstance::SetParameter(int index, float normalized)
{
    mEffect->setParameter(mEffect, index, normalized);
}

float PluginInstance::GetParameter(int index)
{
    return mEffect->getParameter(mEffect, index);
}

bool PluginInstance::SetParameterText(int index, const std::string& text)
{
    // The dispatcher takes a non-const char pointer, so the text is copied. The result is true
    // only when the plug-in answers exactly 1.
    std::string copy = text;
    return Dispatch(effString2Parameter, index, 0, copy.data()) == 1;
}

bool PluginInstance::SetParameterValue(int index, double value)
{
    char text[64];
    // %.17g writes enough digits for the double to read back exactly: 0.1 becomes
    // 0.10000000000000001, while 1 stays 1.
    std::snprintf(text, sizeof text, "%.17g", value);
    return SetParameterText(index, text);
}

void PluginInstance::SetPlainPatch()
{
    struct Setting
    {
        int index;
        double value;
    };
    static const Setting kPlain[] = {
        {kFinal, 0.25},
        {kDirect, 0.0},
        {kPanFinal, 0.5},
        {kPanDirect, 0.5},
        {kKbdBalance, 0.5},
        {kPitchBendRange, 0.0},
        {kWaveform, 1.0},
        {kFine, 0.0},
        {kCoarse, 0.0},
        {kOctave, 1.0},
        {kFmMod, 0.0},
        {kCutoff, 1.0},
        {kPeak, 0.0},
        {kCutoffBalance, 0.0},
        {kExpand, 0.0},
        {kCutoffMod, 0.0},
        {kEnvAttack, 0.0},
        {kEnvDecay, 0.0},
        {kEnvSustain, 1.0},
        {kEnvRelease, 0.0},
        {kEnvHold, 0.0},
        {kEnvAttackSource, 0.0},
        {kEnvReleaseSource, 0.0},
        {kResIntensity, 0.0},
        {kAmMod, 0.0},
        {kEnsemble, 0.0},
        {kVca1Geg, 0.0},
        {kVca1Source, 0.0},
        {kVca2Vp1, 0.0},
        {kVca2Source, 0.0},
        {kGegTrigger, 0.0},
        {kGegSource, 0.0},
        {kOverRelease, 0.0},
        {kResMix, -1.0},
    };
    // Each setting is checked, so a refused text names its parameter in the failure message.
    for (const Setting& s : kPlain)
    {
        EXPECT_TRUE(SetParameterValue(s.index, s.value)) << "parameter " << s.index;
    }
    // The per-note parameters from kTuneC to kTuneB are zeroed without checking the answer.
    for (int note = kTuneC; note <= kTuneB; ++note)
    {
        SetParameterValue(note, 0.0);
    }
}

std::string PluginInstance::ParameterDisplay(int index)
{
    // The buffer is zeroed so that a plug-in which writes nothing gives an empty string.
    char text[256] = {};
    Dispatch(effGetParamDisplay, index, 0, text);
    return text;
}

void PluginInstance::Midi(int offset, uint8_t status, uint8_t data1, uint8_t data2)
{
    // Nothing is sent here. offset is the frame within the next block, and the message waits in
    // mPending until SendEvents.
    mPending.push_back({offset, status, data1, data2});
}

void PluginInstance::SendEvents()
{
    if (mPending.empty())
    {
        return;
    }
    const std::size_t count = mPending.size();
    // The storage lives in members and is reused, so it survives past this call and allocates only
    // when more events are queued than before.
    mEventRecords.assign(count, VstMidiEvent{});
    // The buffer holds the VstEvents header plus one pointer per event; for example, 3 events take
    // sizeof(VstEvents) plus 3 pointer sizes.
    mEventList.assign(sizeof(VstEvents) + count * sizeof(VstEvent*), 0);
    auto* list = reinterpret_cast<VstEvents*>(mEventList.data());
    list->numEvents = static_cast<int32_t>(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        VstMidiEvent& e = mEventRecords[i];
        e.type = kVstMidiType;
        e.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        e.deltaFrames = mPending[i].offset;
        e.midiData[0] = static_cast<char>(mPending[i].status);
        e.midiData[1] = static_cast<char>(mPending[i].data1);
        e.midiData[2] = static_cast<char>(mPending[i].data2);
        list->events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    // The queue is emptied before dispatch, so each message is sent exactly once.
    mPending.clear();
    Dispatch(effProcessEvents, 0, 0, list);
}

void PluginInstance::ProcessBlock(int frames, double* outLeft, double* outRight,
                                  const double* inLeft, const double* inRight)
{
    SendEvents();
    const auto n = static_cast<std::size_t>(frames);
    if (mSilence.size() < n)
    {
        mSilence.assign(n, 0.0);
    }
    // The interface takes non-const input pointers; the plug-in only reads them.
    for (int c = 0; c < 2; ++c)
    {
        const double* source = c == 0 ? inLeft : inRight;
        auto& scratch = mInScratch[c];
        // Scratch buffers only ever grow, so a steady block size allocates nothing after the first
        // block.
        if (scratch.size() < n)
        {
            scratch.assign(n, 0.0);
        }
        // The input is copied into scratch buffers that the fixture owns, so the caller's const
        // data is never passed on as writable. A null input becomes zeros for this block's frames.
        if (source)
        {
            std::copy(source, source + frames, scratch.begin());
        }
        else
        {
            std::fill(scratch.begin(), scratch.begin() + frames, 0.0);
        }
    }
    double* inputs[2] = {mInScratch[0].data(), mInScratch[1].data()};
    double* outputs[2] = {outLeft, outRight};
    // The plug-in replaces the output, writing frames samples straight into the caller's two
    // buffers.
    mEffect->processDoubleReplacing(mEffect, inputs, outputs, frames);
}

StereoBuffer PluginInstance::Render(int frames, const std::vector<int>& blockSizes,
                                    const std::vector<double>* inLeft,
                                    const std::vector<double>* inRight)
{
    StereoBuffer out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0);
    out.right.assign(static_cast<std::size_t>(frames), 0.0);
    std::size_t which = 0;
    for (int done = 0; done < frames;)
    {
        // Sizes repeat in a cycle, a size below 1 is raised to 1 so the loop always moves forward,
        // and the last block is cut to what remains. For example, sizes {100, 300} over 500 frames
        // give blocks of 100, 300 and 100.
        const int size =
            std::min(std::max(blockSizes[which % blockSizes.size()], 1), frames - done);
        ++which;
        // The input pointers move forward with done, so each block reads the positions it writes,
        // and the input vectors must hold at least frames samples. Any queued MIDI goes with the
        // first block, since ProcessBlock sends events first.
        ProcessBlock(size, out.left.data() + done, out.right.data() + done,
                     inLeft ? inLeft->data() + done : nullptr,
                     inRight ? inRight->data() + done : nullptr);
        done += size;
    }
    return out;
}

} // namespace vtest
