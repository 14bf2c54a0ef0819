// The VST 2.4 dispatcher: every opcode a host sends, answered under the instance lock. The
// processing callbacks and the construction of the plug-in record are in IPlugVST.cpp, the
// editor's opcodes in IPlugVSTEditor.cpp, the event intake in IPlugVSTEvents.cpp.
#include "framework/vst2/IPlugVST.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/Utf8Text.h"

namespace
{
// effVendorSpecific's content scale: index 'PreS', value 'AeCs' (four characters as one
// big-endian number, as hosts send them), the scale factor in opt.
constexpr int32_t kContentScaleIndex = 0x50726553;
constexpr intptr_t kContentScaleValue = 0x41654373;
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

void CopyText(void* ptr, const std::string& text, size_t room = kHostTextRoom)
{
    Utf8CopyToHost(ptr, room, text);
}

} // namespace

intptr_t IPlugVST::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (IsEditorOpcode(opcode))
    {
        return DispatchEditor(opcode, ptr);
    }
    std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
    switch (opcode)
    {
    case effOpen:
    case effClose:
        return 0;
    case effSetProgram:
        if (value >= 0 && value < mPlug.NPrograms())
        {
            mPlug.ModifyCurrentPreset();
            mPlug.RecallProgramSlot(static_cast<int>(value));
        }
        return 0;
    case effGetProgram:
        return mPlug.GetCurrentPresetIdx();
    case effSetProgramName:
        if (ptr)
        {
            const std::string name = Utf8FromHost(static_cast<const char*>(ptr), kHostTextRoom);
            mPlug.ModifyCurrentPreset(name.c_str());
            mPlug.OnProgramListChange();
        }
        return 0;
    case effGetProgramName:
        if (const ProgramSlot* slot = mPlug.GetPreset(mPlug.GetCurrentPresetIdx()))
        {
            CopyText(ptr, slot->name, kProgramNameRoom);
        }
        return 0;
    case effGetProgramNameIndexed:
        if (const ProgramSlot* slot = mPlug.GetPreset(index))
        {
            CopyText(ptr, slot->name, kProgramNameRoom);
            return slot->name.empty() ? 0 : 1;
        }
        return 0;
    case effGetParamLabel:
        if (const IParam* param = mPlug.GetParam(index))
        {
            CopyText(ptr, param->Label());
        }
        return 0;
    case effGetParamDisplay:
        if (const IParam* param = mPlug.GetParam(index))
        {
            CopyText(ptr, param->DisplayText());
        }
        return 0;
    case effGetParamName:
        if (const IParam* param = mPlug.GetParam(index))
        {
            CopyText(ptr, param->Name());
        }
        return 0;
    case effCanBeAutomated:
        return mPlug.GetParam(index) ? 1 : 0;
    case effString2Parameter:
    {
        IParam* param = mPlug.GetParam(index);
        if (!param)
        {
            return 0;
        }
        if (!ptr)
        {
            return 1; // the host only asks whether texts are accepted
        }
        double v = 0.0;
        if (!param->MapDisplayText(static_cast<const char*>(ptr), &v))
        {
            return 0;
        }
        // The panel shows it too, as for a value set through setParameter.
        mPlug.SetParameterValue(index, v, ParamSource::Host);
        return 1;
    }
    case effSetSampleRate:
        // Not a number, infinite, zero, negative or absurdly high: refused, the rate stays.
        if (std::isfinite(opt) && opt >= kMinSampleRate && opt <= kMaxSampleRate)
        {
            mPlug.SetSampleRate(static_cast<double>(opt));
            mPlug.Reset();
        }
        return 0;
    case effSetBlockSize:
        if (value > 0 && value <= (1 << 20))
        {
            mPlug.SetBlockSize(static_cast<int>(value));
            SizeBuffers(static_cast<int>(value));
            mPlug.Reset();
        }
        return 0;
    case effMainsChanged:
        if (value)
        {
            mPlug.SetActive(true);
            mPlug.OnActivate(true);
        }
        else
        {
            mPlug.SetActive(false);
            mPlug.OnActivate(false);
            mPlug.Reset();
        }
        return 0;
    case effGetChunk:
    {
        if (!ptr)
        {
            return 0;
        }
        const uint8_t* data = nullptr;
        const int size = mPlug.GetHostChunk(index != 0, &data);
        *static_cast<void**>(ptr) = size > 0 ? const_cast<uint8_t*>(data) : nullptr;
        return size;
    }
    case effSetChunk:
        // Far beyond any state this plug-in writes: refused before a byte is read.
        if (!ptr || value <= 0 || value > mConfig.maxChunkSize)
        {
            return 0;
        }
        return mPlug.SetHostChunk(ptr, static_cast<int>(value), index != 0) ? 1 : 0;
    case effProcessEvents:
        if (!ptr)
        {
            return 0;
        }
        TakeEvents(*static_cast<const VstEvents*>(ptr));
        return static_cast<const VstEvents*>(ptr)->numEvents > 0 ? 1 : 0;
    case effGetInputProperties:
    case effGetOutputProperties:
    {
        const int channels =
            opcode == effGetInputProperties ? mAEffect.numInputs : mAEffect.numOutputs;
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
        return ((v >> 16) & 0xFFFF) * 10000 + ((v >> 8) & 0xFF) * 100 + (v & 0xFF);
    }
    case effCanDo:
    {
        const char* what = static_cast<const char*>(ptr);
        if (!what)
        {
            return 0;
        }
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
    case effVendorSpecific:
        // The content scale some hosts send for the plug-in's window ('PreS' 'AeCs', the
        // factor in opt): editors that can draw larger take the size that fits it.
        if (index == kContentScaleIndex && value == kContentScaleValue && std::isfinite(opt) &&
            opt > 0.0f)
        {
            mPlug.OnHostContentScale(static_cast<double>(opt));
            return 1;
        }
        return 0;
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
