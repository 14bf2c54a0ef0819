/*
 * Saves and loads program and bank files, and loads bank images from memory, by moving state
 * between the instance and a vst2::PresetFile record. A save builds the framework chunk under the
 * instance lock, fills the record, then encodes and writes it atomically after the lock is
 * released. A load parses and checks the file before locking, marks every change as coming from a
 * file, and on a refused chunk or program list puts back what it captured beforehand. A load that
 * succeeds ends by telling the host the program changed.
 */
#include <algorithm>
#include <vector>

#include "framework/IPlugBase.h"
#include "platform/FileIO.h"
#include "vst2/PresetFile.h"

// Program (.fxp) and bank (.fxb) files, and bank images held in memory, through the one
// codec of the file forms. The chunk data inside is the framework's little-endian chunk, taken
// from its offset to the end of the file; the declared chunk length is not relied on.

namespace
{
// The plug-in version as the file headers carry it: major * 10000 + minor * 100 + patch.
int32_t FileVersion(int vendorVersion)
{
    // Major takes bits 16 to 31, minor bits 8 to 15 and patch bits 0 to 7: 0x00010203 gives 1, 2
    // and 3, so 1 * 10000 + 2 * 100 + 3 = 10203.
    const int major = (vendorVersion >> 16) & 0xFFFF;
    const int minor = (vendorVersion >> 8) & 0xFF;
    const int patch = vendorVersion & 0xFF;
    return major * 10000 + minor * 100 + patch;
}

ByteChunk ChunkFrom(const std::vector<uint8_t>& bytes)
{
    ByteChunk chunk;
    // An empty vector gives an empty chunk without handing PutBytes a data pointer that may be
    // null.
    if (!bytes.empty())
    {
        chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
    return chunk;
}

bool ReadPresetFile(const std::string& path, vst2::PresetFile* file)
{
    std::vector<uint8_t> bytes;
    std::string problem;
    // An empty path, an unreadable file or a failed parse each give false; the codec's problem
    // text is dropped.
    return !path.empty() && platform::ReadWholeFile(path, &bytes) &&
           vst2::parsePresetFile(bytes.data(), bytes.size(), *file, problem);
}

// What a refused file must leave as it found: the slots, the current program, the live values.
struct Snapshot
{
    std::vector<ProgramSlot> slots;
    int current = 0;
    std::vector<double> values;
};

std::vector<double> LiveValues(const IPlugBase& plug)
{
    std::vector<double> values;
    // Values are gathered in index order, the order RestoreValues sets them back in.
    for (int i = 0; i < plug.NParams(); ++i)
    {
        values.push_back(plug.GetParam(i)->Value());
    }
    return values;
}

void RestoreValues(IPlugBase& plug, const std::vector<double>& values)
{
    // Sets only up to the shorter of the two lengths; parameters beyond that keep their current
    // values.
    for (int i = 0; i < plug.NParams() && i < static_cast<int>(values.size()); ++i)
    {
        plug.GetParam(i)->Set(values[static_cast<size_t>(i)]);
    }
    // Notifications come only after every value is in place, so a hook that reads other parameters
    // sees the complete restored set; every parameter is notified, including any that were not
    // set.
    for (int i = 0; i < plug.NParams(); ++i)
    {
        plug.ParamChanged(i, ParamSource::File);
    }
}

// Applies a parameter list of normalized values; parameters past the list's end keep their
// values.
void ApplyParameterList(IPlugBase& plug, const std::vector<float>& values)
{
    for (int i = 0; i < plug.NParams() && static_cast<size_t>(i) < values.size(); ++i)
    {
        plug.GetParam(i)->SetNormalized(static_cast<double>(values[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < plug.NParams(); ++i)
    {
        plug.ParamChanged(i, ParamSource::File);
    }
}
} // namespace

bool IPlugBase::SaveProgramFile(const std::string& path)
{
    if (path.empty())
    {
        return false;
    }
    vst2::PresetFile file;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        ByteChunk chunk;
        PutChunkHeader(chunk);
        if (!WriteProgramState(chunk))
        {
            return false;
        }
        // GetPreset may give null, in which case the file carries an empty name.
        const ProgramSlot* slot = GetPreset(mCurrentPresetIdx);
        file.kind = vst2::PresetKind::ProgramChunk;
        file.uniqueId = mConfig.uniqueID;
        file.pluginVersion = FileVersion(mConfig.vendorVersion);
        // For a program file the count is the number of parameters; a bank file carries the number
        // of programs instead.
        file.count = NParams();
        file.name = slot ? slot->name : std::string();
        file.chunk.assign(chunk.Data(), chunk.Data() + chunk.Size());
    }
    // The encoding and the disk write happen after the lock is released, so the instance lock is
    // not held during file I/O.
    const std::vector<uint8_t> bytes = vst2::encodePresetFile(file);
    return platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool IPlugBase::SaveBankFile(const std::string& path)
{
    if (path.empty())
    {
        return false;
    }
    vst2::PresetFile file;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        ByteChunk chunk;
        PutChunkHeader(chunk);
        if (!SerializePresets(chunk))
        {
            return false;
        }
        file.kind = vst2::PresetKind::BankChunk;
        file.uniqueId = mConfig.uniqueID;
        file.pluginVersion = FileVersion(mConfig.vendorVersion);
        file.count = NPrograms();
        file.currentProgram = mCurrentPresetIdx;
        file.chunk.assign(chunk.Data(), chunk.Data() + chunk.Size());
    }
    const std::vector<uint8_t> bytes = vst2::encodePresetFile(file);
    return platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool IPlugBase::LoadProgramFile(const std::string& path)
{
    vst2::PresetFile file;
    // Banks, other program format versions and other plug-ins' files are refused before the lock
    // is taken, so nothing changes for them.
    if (!ReadPresetFile(path, &file) || file.isBank() ||
        file.formatVersion != vst2::kProgramFormatVersion || file.uniqueId != mConfig.uniqueID)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ScopedStateSource source(*this, ParamSource::File);
    if (file.hasChunk())
    {
        const std::vector<double> before = LiveValues(*this);
        const ByteChunk chunk = ChunkFrom(file.chunk);
        int version = 0;
        const int start = ReadChunkHeader(chunk, 0, &version);
        // A negative offset from ReadProgramState means the stored record could not be read.
        if (ReadProgramState(chunk, start) < 0)
        {
            // A record cut short would leave a parameter at a value nobody stored.
            RestoreValues(*this, before);
            return false;
        }
    }
    else
    {
        // Without a chunk, only the first program entry's values are applied.
        ApplyParameterList(*this, file.programs.front().values);
    }
    // The file's name is given to the current preset, and then the current slot is recalled before
    // the host is told.
    ModifyCurrentPreset(file.name.c_str());
    RecallProgramSlot(mCurrentPresetIdx);
    InformHostOfProgramChange();
    return true;
}

bool IPlugBase::LoadBankFile(const std::string& path)
{
    vst2::PresetFile file;
    if (!ReadPresetFile(path, &file) || !file.isBank() || file.uniqueId != mConfig.uniqueID)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ScopedStateSource source(*this, ParamSource::File);
    // The snapshot is taken before anything is touched; refuse puts back the slots, the current
    // index and the live values, then calls OnProgramChange.
    const Snapshot before{mPresets, mCurrentPresetIdx, LiveValues(*this)};
    auto refuse = [&]()
    {
        mPresets = before.slots;
        mCurrentPresetIdx = before.current;
        RestoreValues(*this, before.values);
        OnProgramChange();
        return false;
    };
    if (file.hasChunk())
    {
        const ByteChunk chunk = ChunkFrom(file.chunk);
        int version = 0;
        const int start = ReadChunkHeader(chunk, 0, &version);
        if (UnserializePresets(chunk, start) < 0)
        {
            return refuse();
        }
    }
    else
    {
        // Only the slots present in both the file and the plug-in are loaded: a 128-program file
        // fills the first 32 slots of a 32-program plug-in, and an 8-program file leaves slots 8
        // onward unchanged.
        const int count = std::min<int32_t>(file.count, NPrograms());
        for (int k = 0; k < count; ++k)
        {
            // A file whose declared count exceeds the program entries actually present is refused
            // as a whole.
            if (static_cast<size_t>(k) >= file.programs.size())
            {
                return refuse();
            }
            const vst2::PresetProgram& program = file.programs[static_cast<size_t>(k)];
            // Each program must match the format version and the exact parameter count, or the
            // whole bank is refused.
            if (program.formatVersion != vst2::kProgramFormatVersion ||
                program.parameterCount != NParams())
            {
                return refuse();
            }
            // Slot k is made current so that ApplyParameterList and ModifyCurrentPreset act on it.
            RecallProgramSlot(k);
            ApplyParameterList(*this, program.values);
            ModifyCurrentPreset(program.name.c_str());
        }
        // The file's current program is selected only after every slot has been filled.
        RecallProgramSlot(file.currentProgram);
    }
    InformHostOfProgramChange();
    return true;
}

// Unlike LoadBankFile, this takes no snapshot and tells the host of a program change whether or
// not the presets parse; the return value reports whether they did.
bool IPlugBase::LoadBankImage(const uint8_t* bytes, int size)
{
    if (!bytes || size <= 0)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ScopedStateSource source(*this, ParamSource::File);
    ByteChunk image;
    image.PutBytes(bytes, size);
    // The image's header is not examined: the chunk data starts where a bank file's does.
    ByteChunk chunk;
    constexpr int kChunkOffset = static_cast<int>(vst2::kBankChunkOffset);
    // An image no longer than the offset leaves the chunk empty, and ReadChunkHeader and
    // UnserializePresets then see no data.
    if (image.Size() > kChunkOffset)
    {
        chunk.PutBytes(image.Data() + kChunkOffset, image.Size() - kChunkOffset);
    }
    int version = 0;
    const int start = ReadChunkHeader(chunk, 0, &version);
    const int end = UnserializePresets(chunk, start);
    InformHostOfProgramChange();
    return end >= 0;
}
