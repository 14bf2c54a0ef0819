/*
 * Binds an IPlugBase to the VST2 AEffect interface. The host calls static functions that recover
 * the binding from the AEffect through its magic number and object pointer, then forward to
 * members. The plug-in owns the binding, and effClose deletes the plug-in, and the binding with
 * it. Processing holds the plug-in's recursive mutex, copies inputs into double scratch buffers,
 * and cuts host blocks into slices no longer than the buffer capacity. The offset of each slice is
 * recorded so that GetTime can move the host's position on. Every call to the host goes through
 * CallHost, which answers 0 when there is no host.
 */
#include "framework/vst2/IPlugVST.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/FloatingPoint.h"

IPlugVST* IPlugVST::FromEffect(AEffect* effect)
{
    // The magic check turns a pointer that is not one of these AEffects into null, and every
    // callback treats null as a refusal.
    return effect && effect->magic == kEffectMagic ? static_cast<IPlugVST*>(effect->object)
                                                   : nullptr;
}

AEffect* IPlugVST::Attach(audioMasterCallback host, IPlugBase& plug)
{
    // The raw pointer stays valid after the move, because the plug-in now owns the binding and
    // keeps it alive.
    auto binding = std::make_unique<IPlugVST>(host, plug);
    IPlugVST* made = binding.get();
    plug.AdoptHost(std::move(binding));
    return made->GetAEffect();
}

AEffect* IPlugVST::Create(audioMasterCallback host, IPlugBase& plug)
{
    // Empty program slots are named before the binding reads the configuration. Raising the count
    // to 1 afterwards means the host never sees zero programs.
    plug.FillEmptySlots("Empty");
    AEffect* effect = Attach(host, plug);
    FromEffect(effect)->EnsureProgramCount(1);
    return effect;
}

IPlugVST::IPlugVST(audioMasterCallback host, IPlugBase& plug)
    : mPlug(plug), mConfig(plug.Config()), mHost(host)
{
    const IPlugConfig& config = mConfig;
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
    // Reads pairs such as "1-1 2-2" and keeps the largest input count and the largest output
    // count, here 2 and 2. Spaces separate the pairs, and the first other non-digit after a pair
    // stops the scan.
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
        if (*p && (*p < '0' || *p > '9'))
        {
            break;
        }
    }
    // Channels beyond what any host offers mean a mistyped configuration; a plug-in gets at
    // most this many of each.
    constexpr int kMaxChannels = 32;
    mAEffect.numInputs = std::min(maxIn, kMaxChannels);
    mAEffect.numOutputs = std::min(maxOut, kMaxChannels);
    // The scratch vectors get their channel count here, before SizeBuffers gives each of them its
    // length; in the other order SizeBuffers would find no channels to fill.
    mInScratch.resize(static_cast<size_t>(mAEffect.numInputs));
    mOutScratch.resize(static_cast<size_t>(mAEffect.numOutputs));
    mIn.resize(mInScratch.size());
    mOut.resize(mOutScratch.size());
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
    mAEffect.initialDelay = config.latency;
    mAEffect.ioRatio = 1.0f;
    mAEffect.object = this;
    mAEffect.uniqueID = config.uniqueID;
    mAEffect.version = config.vendorVersion;
    // One preallocated event is reused by every SendMidi, so sending allocates nothing and carries
    // a single message per call.
    mOutEvents.numEvents = 1;
    mOutEvents.events[0] = reinterpret_cast<VstEvent*>(&mOutEvent);
    SizeBuffers(mPlug.GetBlockSize());
}

IPlugVST::~IPlugVST() = default;

void IPlugVST::SetEditorRect(int width, int height)
{
    mEditorRect.top = 0;
    mEditorRect.left = 0;
    // The size is stored as 16-bit coordinates. Setting a size is also what marks the plug-in as
    // having an editor.
    mEditorRect.bottom = static_cast<int16_t>(height);
    mEditorRect.right = static_cast<int16_t>(width);
    mAEffect.flags |= effFlagsHasEditor;
}

void IPlugVST::EnsureProgramCount(int atLeast)
{
    // Only raises the count and never lowers it.
    mAEffect.numPrograms = std::max(mAEffect.numPrograms, atLeast);
}

intptr_t IPlugVST::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return mHost ? mHost(&mAEffect, opcode, index, value, ptr, opt) : 0;
}

void IPlugVST::Automate(int paramIdx, double normalized)
{
    CallHost(audioMasterAutomate, paramIdx, 0, nullptr, static_cast<float>(normalized));
}

void IPlugVST::BeginEdit(int paramIdx)
{
    CallHost(audioMasterBeginEdit, paramIdx);
}

void IPlugVST::EndEdit(int paramIdx)
{
    CallHost(audioMasterEndEdit, paramIdx);
}

void IPlugVST::ProgramsChanged()
{
    CallHost(audioMasterUpdateDisplay);
}

bool IPlugVST::ResizeEditor(int width, int height)
{
    // True only when the host answers exactly 1; a host that does not support resizing answers
    // otherwise.
    return CallHost(audioMasterSizeWindow, width, height) == 1;
}

bool IPlugVST::SendMidi(const MidiMessage& msg) noexcept
{
    mOutEvent = VstMidiEvent{};
    mOutEvent.type = kVstMidiType;
    mOutEvent.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    mOutEvent.deltaFrames = msg.offset;
    mOutEvent.midiData[0] = static_cast<char>(msg.status);
    mOutEvent.midiData[1] = static_cast<char>(msg.data1);
    mOutEvent.midiData[2] = static_cast<char>(msg.data2);
    // True only when the host acknowledges with 1.
    return CallHost(audioMasterProcessEvents, 0, 0, &mOutEvents) == 1;
}

void IPlugVST::GetTime(HostTimeInfo& info) noexcept
{
    // Reset first, so that every return below leaves the defaults in the fields the host did not
    // report.
    info = HostTimeInfo{};
    const intptr_t wanted =
        kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
    const auto* time =
        reinterpret_cast<const VstTimeInfo*>(CallHost(audioMasterGetTime, 0, wanted));
    if (!time)
    {
        return;
    }
    const int32_t flags = time->flags;
    // When the host reports none of the fields that were asked for, even the sample position and
    // the running state stay at their defaults.
    if (!(flags & wanted))
    {
        return;
    }
    info.samplePos = time->samplePos;
    // Each field is copied only when its flag is set and its value is in range; other fields keep
    // their defaults.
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
        // The beat position moves by frames ÷ rate × tempo ÷ 60. For example, 1024 frames at 48000
        // Hz and 120 BPM add about 0.0427 quarter notes.
        if (info.ppqPos >= 0.0 && mPlug.GetSampleRate() > 0.0)
        {
            info.ppqPos += frames / mPlug.GetSampleRate() * info.tempo / 60.0;
        }
    }
}

const std::string& IPlugVST::Vendor()
{
    // The host is asked once; later calls, including those after an empty answer, return the
    // cached lowercase text.
    if (!mHostVendorAsked)
    {
        mHostVendorAsked = true;
        char text[256] = {};
        CallHost(audioMasterGetVendorString, 0, 0, text);
        // Terminates the string even when the host fills all 256 bytes.
        text[sizeof text - 1] = '\0';
        mHostVendorText = text;
        for (char& c : mHostVendorText)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return mHostVendorText;
}

void IPlugVST::SizeBuffers(int blockSize)
{
    // Hosts sometimes process more than they announced; keep a floor so slicing stays rare.
    const int capacity = std::max(blockSize, 1024);
    if (capacity == mCapacity)
    {
        return;
    }
    mCapacity = capacity;
    for (std::vector<double>& scratch : mInScratch)
    {
        scratch.assign(static_cast<size_t>(capacity), 0.0);
    }
    for (std::vector<double>& scratch : mOutScratch)
    {
        scratch.assign(static_cast<size_t>(capacity), 0.0);
    }
    mSilence.assign(static_cast<size_t>(capacity), 0.0);
    mDiscard.assign(static_cast<size_t>(capacity), 0.0);
}

void IPlugVST::ProcessDouble(double** inputs, double** outputs, int32_t nFrames)
{
    if (nFrames <= 0 || !outputs)
    {
        return;
    }
    // Parameter changes and processing share this mutex, so no slice runs while GetParameterProc
    // or another holder of the lock reads or writes the plug-in.
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    platform::ScopedFlushDenormals flush;
    const int capacity = mCapacity;
    for (int done = 0; done < nFrames;)
    {
        // A block of 2500 frames with capacity 1024 runs as slices of 1024, 1024 and 452, with
        // slice offsets 0, 1024 and 2048.
        const int n = std::min(nFrames - done, capacity);
        for (size_t c = 0; c < mIn.size(); ++c)
        {
            // The input is copied first, as on the single-precision path: a host may hand the
            // same buffers for input and output.
            if (inputs && inputs[c])
            {
                std::copy(inputs[c] + done, inputs[c] + done + n, mInScratch[c].begin());
                mIn[c] = mInScratch[c].data();
            }
            else
            {
                // A missing input channel reads silence instead of a null pointer.
                mIn[c] = mSilence.data();
            }
        }
        for (size_t c = 0; c < mOut.size(); ++c)
        {
            // Outputs are written straight into the host's buffers at the slice offset; a missing
            // output channel writes into a discard buffer.
            mOut[c] = outputs[c] ? outputs[c] + done : mDiscard.data();
        }
        mSliceOffset = done;
        mPlug.ProcessDoubleReplacing(mIn.data(), mOut.data(), n);
        done += n;
    }
    // Reset so that a GetTime call outside processing is not shifted.
    mSliceOffset = 0;
}

void IPlugVST::ProcessFloat(float** inputs, float** outputs, int32_t nFrames)
{
    if (nFrames <= 0 || !outputs)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    platform::ScopedFlushDenormals flush;
    for (int done = 0; done < nFrames;)
    {
        const int n = std::min(nFrames - done, mCapacity);
        for (size_t c = 0; c < mIn.size(); ++c)
        {
            if (inputs && inputs[c])
            {
                for (int i = 0; i < n; ++i)
                {
                    mInScratch[c][static_cast<size_t>(i)] = inputs[c][done + i];
                }
                mIn[c] = mInScratch[c].data();
            }
            else
            {
                mIn[c] = mSilence.data();
            }
        }
        for (size_t c = 0; c < mOut.size(); ++c)
        {
            // Single-precision output is rendered into double scratch buffers and then narrowed
            // into the host's buffers below.
            mOut[c] = mOutScratch[c].data();
        }
        mSliceOffset = done;
        mPlug.ProcessDoubleReplacing(mIn.data(), mOut.data(), n);
        for (size_t c = 0; c < mOut.size(); ++c)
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
        // The return value needs nothing from the binding, which is gone once the plug-in has been
        // deleted.
        if (opcode == effClose)
        {
            // The plug-in owns its binding: both go.
            delete &plug->Plug();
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
            // Marked as coming from the host, so the plug-in can tell these changes from its own
            // edits.
            plug->Plug().SetParameter(index, static_cast<double>(value), ParamSource::Host);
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
        std::lock_guard<std::recursive_mutex> lock(plug->Plug().Mutex());
        const IParam* param = plug->Plug().GetParam(index);
        // An index that names no parameter reads as 0.
        return param ? static_cast<float>(param->GetNormalized()) : 0.0f;
    }
    catch (...)
    {
        return 0.0f;
    }
}
