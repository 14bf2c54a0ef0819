/*
 * Implements the format-independent plug-in base: parameter storage, change routing, program slots
 * and host chunks. Every change passes through ParamChanged, which looks up the source's route to
 * decide whether the host, the learn step and the editor hear of it; the change hook runs for
 * every source. Slots keep states as serialised records, so recall, bank reading and chunk reading
 * all go through WriteProgramState and ReadProgramState. SetParameter, SetParameterValue, recall
 * and the chunk calls take the recursive instance lock, so the hooks they reach may take it again.
 */
#include "framework/IPlugBase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/Utf8Text.h"

IPlugBase::IPlugBase(const IPlugConfig& config) : mConfig(config)
{
    // One parameter object per configured parameter, left for the product to Init. Each slot
    // starts uninitialised and named "empty"; negative counts give empty tables.
    mParams.reserve(static_cast<size_t>(std::max(config.nParams, 0)));
    for (int i = 0; i < config.nParams; ++i)
    {
        mParams.push_back(std::make_unique<IParam>());
    }
    mPresets.resize(static_cast<size_t>(std::max(config.nPrograms, 0)));
}

IPlugBase::~IPlugBase() = default;

void IPlugBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
    (void)inputs;
    // The default block writes silence to two outputs and skips a null channel, so outputs must
    // hold at least two pointers.
    for (int c = 0; c < 2; ++c)
    {
        if (outputs[c])
        {
            std::fill(outputs[c], outputs[c] + nFrames, 0.0);
        }
    }
}

void IPlugBase::InformHostOfParamChange(int paramIdx, double normalized)
{
    // Each host service does nothing while no host is attached.
    if (mHost)
    {
        mHost->Automate(paramIdx, normalized);
    }
}

void IPlugBase::BeginInformHostOfParamChange(int paramIdx)
{
    if (mHost)
    {
        mHost->BeginEdit(paramIdx);
    }
}

void IPlugBase::EndInformHostOfParamChange(int paramIdx)
{
    if (mHost)
    {
        mHost->EndEdit(paramIdx);
    }
}

void IPlugBase::InformHostOfProgramChange()
{
    if (mHost)
    {
        mHost->ProgramsChanged();
    }
}

bool IPlugBase::ResizeEditor(int width, int height)
{
    return mHost && mHost->ResizeEditor(width, height);
}

const std::string& IPlugBase::HostVendor()
{
    // A function-static empty string, so the returned reference stays valid without a host.
    static const std::string kNone;
    return mHost ? mHost->Vendor() : kNone;
}

void IPlugBase::AdoptHost(std::unique_ptr<IPlugHost> host)
{
    // Every call goes through the raw pointer; the unique_ptr only keeps the adopted host alive
    // until another is adopted or the plug-in is destroyed.
    mHost = host.get();
    mOwnedHost = std::move(host);
}

IParam* IPlugBase::GetParam(int paramIdx)
{
    if (paramIdx < 0 || paramIdx >= NParams())
    {
        return nullptr;
    }
    return mParams[static_cast<size_t>(paramIdx)].get();
}

const IParam* IPlugBase::GetParam(int paramIdx) const
{
    if (paramIdx < 0 || paramIdx >= NParams())
    {
        return nullptr;
    }
    return mParams[static_cast<size_t>(paramIdx)].get();
}

namespace
{
// Who hears of a change, per source (ParamSource order): the host's automation, the learn
// step, the editor's controls. The panel shows its own edits already; program, chunk, file and
// activation changes reach the editor all at once (RedrawParamControls) and the host through
// its own program notifications.
constexpr ParamRoute kParamRoutes[] = {
    //  automate learn  editor
    {false, true, true},  // Host
    {true, true, false},  // Editor
    {true, true, true},   // MidiLearn
    {true, true, false},  // ProgramInit
    {false, true, false}, // ProgramRecall
    {true, true, false},  // Tuning
    {false, true, false}, // Chunk
    {false, true, false}, // File
    {false, true, false}, // Activation
};
// RouteOf indexes the table by the enum's value, so a new source without its row stops the build.
static_assert(sizeof kParamRoutes / sizeof kParamRoutes[0] ==
                  static_cast<size_t>(ParamSource::Activation) + 1,
              "one route per source");
} // namespace

const ParamRoute& RouteOf(ParamSource source)
{
    // No bounds check: source must be one of the enum's values.
    return kParamRoutes[static_cast<size_t>(source)];
}

void IPlugBase::SetParameter(int paramIdx, double normalized, ParamSource source)
{
    // The store and all its notifications run under one taking of the lock, so changes from two
    // threads cannot interleave their notifications.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (IParam* param = GetParam(paramIdx))
    {
        param->SetNormalized(normalized);
        ParamChanged(paramIdx, source);
    }
}

void IPlugBase::SetParameterValue(int paramIdx, double value, ParamSource source)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (IParam* param = GetParam(paramIdx))
    {
        param->Set(value);
        ParamChanged(paramIdx, source);
    }
}

void IPlugBase::ParamChanged(int paramIdx, ParamSource source)
{
    const IParam* param = GetParam(paramIdx);
    if (!param)
    {
        return;
    }
    // Order: host automation with the normalised value, the learn step, the change hook (for every
    // source), then the editor. For example, a Host change is not automated back but moves the
    // panel's control, while an Editor change is automated but not echoed to the panel.
    const ParamRoute& route = RouteOf(source);
    if (route.automate)
    {
        InformHostOfParamChange(paramIdx, param->GetNormalized());
    }
    if (route.learn)
    {
        OnParamLearn(paramIdx);
    }
    OnParamChange(paramIdx);
    if (route.editor && mEditor)
    {
        mEditor->SetParameterFromPlug(paramIdx, param->GetNormalized());
    }
}

void IPlugBase::AttachEditor(IPlugEditor* editor)
{
    // reset deletes any previous editor; the graphics pointer follows the new one, or becomes
    // null.
    mEditor.reset(editor);
    mGraphics = editor ? editor->Graphics() : nullptr;
    // The controls' first values are the parameters' values now; a double-click returns there.
    RedrawParamControls();
    if (mEditor)
    {
        mEditor->ApplyPendingValues();
    }
}

void IPlugBase::RedrawParamControls()
{
    if (!mEditor)
    {
        return;
    }
    // Every value is pushed, changed or not; this is how program, chunk and file loads reach the
    // panel.
    for (int i = 0; i < NParams(); ++i)
    {
        mEditor->SetParameterFromPlug(i, mParams[static_cast<size_t>(i)]->GetNormalized());
    }
}

ProgramSlot* IPlugBase::GetPreset(int idx)
{
    if (idx < 0 || idx >= NPrograms())
    {
        return nullptr;
    }
    return &mPresets[static_cast<size_t>(idx)];
}

const ProgramSlot* IPlugBase::GetPreset(int idx) const
{
    if (idx < 0 || idx >= NPrograms())
    {
        return nullptr;
    }
    return &mPresets[static_cast<size_t>(idx)];
}

void IPlugBase::SetPresetName(int idx, const std::string& name)
{
    if (ProgramSlot* slot = GetPreset(idx))
    {
        // An index outside the slots is ignored.
        slot->name = Utf8Prefix(name, ProgramSlot::kMaxNameLength);
    }
}

bool IPlugBase::SerializeParams(ByteChunk& chunk)
{
    // Eight bytes per parameter. The result is false only when the chunk is still empty
    // afterwards, as with no parameters and an empty chunk.
    for (const auto& param : mParams)
    {
        chunk.PutDouble(param->Value());
    }
    return chunk.Size() > 0;
}

int IPlugBase::UnserializeParams(const ByteChunk& chunk, int startPos)
{
    int pos = startPos;
    // At the first value that runs past the end, that parameter is set to 0.0, which Set then
    // clamps into its range. Later ones keep their values, and -1 is returned. All parameters are
    // then announced under the current state source, so a chunk and a recall reach different
    // listeners.
    for (int i = 0; i < NParams() && pos >= 0; ++i)
    {
        double v = 0.0;
        const int next = chunk.GetDouble(&v, pos);
        mParams[static_cast<size_t>(i)]->Set(next < 0 ? 0.0 : v);
        pos = next;
    }
    for (int i = 0; i < NParams(); ++i)
    {
        ParamChanged(i, mStateSource);
    }
    return pos;
}

bool IPlugBase::SerializePresets(ByteChunk& chunk)
{
    bool ok = true;
    // Per slot: the name as length and bytes, a 1 or 0 byte, and for an initialised slot its
    // stored record copied as is.
    for (const auto& slot : mPresets)
    {
        chunk.PutStr(slot.name);
        const uint8_t initialized = slot.initialized ? 1 : 0;
        chunk.PutBytes(&initialized, 1);
        if (slot.initialized)
        {
            chunk.PutChunk(slot.state);
            ok = ok && chunk.Size() > 0;
        }
    }
    return ok && chunk.Size() > 0;
}

int IPlugBase::UnserializePresets(const ByteChunk& chunk, int startPos)
{
    int pos = startPos;
    // A truncated bank ends with -1 at its first short field. Earlier slots stay updated and later
    // slots stay untouched.
    for (int i = 0; i < NPrograms() && pos >= 0; ++i)
    {
        ProgramSlot& slot = mPresets[static_cast<size_t>(i)];
        std::string name;
        pos = chunk.GetStr(&name, pos);
        if (pos < 0)
        {
            break;
        }
        // A name ends at its first NUL, as a host reading it as C text sees it: the panel,
        // the menus and the host then show the same name.
        name.resize(std::min(name.find('\0'), name.size()));
        slot.name = Utf8Prefix(name, ProgramSlot::kMaxNameLength);
        uint8_t initialized = 0;
        pos = chunk.GetBytes(&initialized, 1, pos);
        if (pos < 0)
        {
            break;
        }
        if (!initialized)
        {
            // The slot keeps its old record but no longer counts as holding one.
            slot.initialized = false;
            continue;
        }
        // The record goes through the live parameters: ReadProgramState applies it, and the slot
        // keeps what WriteProgramState then produces.
        pos = ReadProgramState(chunk, pos);
        if (pos > 0)
        {
            // A bank read leaves every record in the current format.
            slot.initialized = true;
            slot.state.Clear();
            WriteProgramState(slot.state);
        }
    }
    // The loop left the live parameters at the last record read; recalling the current slot
    // restores its values and calls OnProgramChange.
    RecallProgramSlot(mCurrentPresetIdx);
    return pos;
}

void IPlugBase::ModifyCurrentPreset(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The slot is marked initialised whatever WriteProgramState returns; a null or empty name
    // keeps the old name.
    ProgramSlot* slot = GetPreset(mCurrentPresetIdx);
    if (!slot)
    {
        return;
    }
    slot->state.Clear();
    WriteProgramState(slot->state);
    slot->initialized = true;
    if (name && *name)
    {
        SetPresetName(mCurrentPresetIdx, name);
    }
}

bool IPlugBase::RecallProgramSlot(int idx)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Whatever source was active, values this recall applies are announced as ProgramRecall, and
    // the earlier source returns when the function leaves.
    ScopedStateSource source(*this, ParamSource::ProgramRecall);
    ProgramSlot* slot = GetPreset(idx);
    if (!slot)
    {
        return false;
    }
    bool ok = false;
    if (slot->initialized)
    {
        ok = ReadProgramState(slot->state, 0) > 0;
    }
    else
    {
        // The number is one more than the count of names containing "user preset": with two such
        // names, the slot becomes "user preset 3". Digits are collected least significant first,
        // then copied back reversed. The slot stores the live state rather than loading one.
        int count = 0;
        for (const auto& other : mPresets)
        {
            if (other.name.find("user preset") != std::string::npos)
            {
                ++count;
            }
        }
        // "user preset N", formed by hand: the recall may run on the audio thread (a MIDI
        // program change), and the name fits a string's own room.
        char name[32] = "user preset ";
        size_t length = std::strlen(name);
        char digits[12];
        int digitCount = 0;
        for (int n = count + 1; n > 0 && digitCount < 11; n /= 10)
        {
            digits[digitCount++] = static_cast<char>('0' + n % 10);
        }
        while (digitCount > 0)
        {
            name[length++] = digits[--digitCount];
        }
        slot->initialized = true;
        slot->name.assign(name, length);
        slot->state.Clear();
        ok = WriteProgramState(slot->state);
    }
    // Only success makes the slot current. After a failed read the index stays, but with the
    // default reader, values read before the failure remain applied.
    if (ok)
    {
        mCurrentPresetIdx = idx;
        OnProgramChange();
    }
    return ok;
}

void IPlugBase::FillEmptySlots(const char* name)
{
    // Every empty slot gets the same given name and the same live state.
    for (auto& slot : mPresets)
    {
        if (!slot.initialized)
        {
            slot.initialized = true;
            slot.name = name;
            slot.state.Clear();
            WriteProgramState(slot.state);
        }
    }
}

void IPlugBase::PutChunkHeader(ByteChunk& chunk)
{
    // Four magic bytes and the version: kChunkHeaderSize bytes.
    chunk.PutBytes("tffp", 4);
    chunk.PutInt32(kChunkVersion);
}

int IPlugBase::ReadChunkHeader(const ByteChunk& chunk, int pos, int* version)
{
    *version = 0;
    // A missing or short header is no error: version 0 and the same position come back, so
    // header-less data is read as a bare record.
    if (pos >= 0 && chunk.Size() - pos >= kChunkHeaderSize &&
        std::memcmp(chunk.Data() + pos, "tffp", 4) == 0)
    {
        int32_t v = 0;
        chunk.GetInt32(&v, pos + 4);
        *version = v;
        return pos + kChunkHeaderSize;
    }
    return pos;
}

bool IPlugBase::HostNeedsProgramChunksOnly()
{
    // Two vendor texts, compared with the lower-cased vendor, pick hosts whose every chunk is
    // handled as a program chunk.
    const std::string& vendor = HostVendor();
    return vendor == "native instruments" || vendor == "juce vst host";
}

int IPlugBase::GetHostChunk(bool isProgram, const uint8_t** data)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // A program chunk holds the header, the live state and the current slot's name. For a bank,
    // the live state is first stored into the current slot. The returned pointer is into a member
    // buffer that the next get or set overwrites.
    if (isProgram || HostNeedsProgramChunksOnly())
    {
        mProgramChunk.Clear();
        PutChunkHeader(mProgramChunk);
        if (!WriteProgramState(mProgramChunk))
        {
            return 0;
        }
        const ProgramSlot* slot = GetPreset(mCurrentPresetIdx);
        mProgramChunk.PutStr(slot ? slot->name : std::string());
        *data = mProgramChunk.Data();
        return mProgramChunk.Size();
    }
    ModifyCurrentPreset();
    mBankChunk.Clear();
    PutChunkHeader(mBankChunk);
    if (!SerializePresets(mBankChunk))
    {
        return 0;
    }
    *data = mBankChunk.Data();
    return mBankChunk.Size();
}

bool IPlugBase::SetHostChunk(const void* data, int size, bool isProgram)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Null, empty or oversized data is refused before anything is touched.
    if (!data || size <= 0 || size > mConfig.maxChunkSize)
    {
        return false;
    }
    ScopedStateSource source(*this, ParamSource::Chunk);
    // All or nothing, as with files: a refused chunk leaves the slots, the current program and
    // the live values as they were.
    const std::vector<ProgramSlot> slots = mPresets;
    const int current = mCurrentPresetIdx;
    std::vector<double> values;
    values.reserve(mParams.size());
    for (const auto& param : mParams)
    {
        values.push_back(param->Value());
    }
    if (ReadHostChunk(data, size, isProgram))
    {
        return true;
    }
    // The copies are put back and every parameter is announced as a Chunk change, so listeners see
    // the restored values after the partial read reported others.
    mPresets = slots;
    mCurrentPresetIdx = current;
    for (size_t i = 0; i < mParams.size(); ++i)
    {
        mParams[i]->Set(values[i]);
    }
    for (int i = 0; i < NParams(); ++i)
    {
        ParamChanged(i, ParamSource::Chunk);
    }
    OnProgramChange();
    return false;
}

bool IPlugBase::ReadHostChunk(const void* data, int size, bool isProgram)
{
    // The data is copied into a ByteChunk so every read is bounded. A bank is read only for a bank
    // request from an ordinary host with a current header version; anything else reads one record
    // and an optional name.
    const bool programsOnly = HostNeedsProgramChunksOnly();
    ByteChunk& buffer = (isProgram || programsOnly) ? mProgramChunk : mBankChunk;
    buffer.Clear();
    buffer.PutBytes(data, size);
    int version = 0;
    const int start = ReadChunkHeader(buffer, 0, &version);
    int pos = -1;
    if (!isProgram && !programsOnly && version >= kChunkVersion)
    {
        pos = UnserializePresets(buffer, start);
    }
    else
    {
        pos = ReadProgramState(buffer, start);
        // Bytes left after the record are read as the program's name. A record that fills the data
        // is stored under the slot's old name; a name that fails to read leaves pos at -1.
        if (pos >= 0 && pos < buffer.Size())
        {
            std::string name;
            pos = buffer.GetStr(&name, pos);
            if (pos >= 0)
            {
                ModifyCurrentPreset(name.c_str());
            }
        }
        else if (pos >= 0)
        {
            ModifyCurrentPreset();
        }
        // Leftover bytes or a failed read mean the data was not one program. It is read again as a
        // bank when its header version allows; otherwise the program reading's position decides.
        if (programsOnly && pos != buffer.Size())
        {
            // Such a host may hand back a bank it stored earlier under a program request.
            mBankChunk.Clear();
            mBankChunk.PutBytes(data, size);
            const int bankStart = ReadChunkHeader(mBankChunk, 0, &version);
            if (version >= kChunkVersion)
            {
                pos = UnserializePresets(mBankChunk, bankStart);
            }
            // Without a bank to fall back on, a program reading that failed fails the call.
            if (pos < 0)
            {
                return false;
            }
            RedrawParamControls();
            return true;
        }
    }
    if (pos < 0)
    {
        return false;
    }
    RedrawParamControls();
    return true;
}
