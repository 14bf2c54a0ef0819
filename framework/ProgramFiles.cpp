#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/IPlugBase.h"
#include "platform/FileIO.h"

// Program (.fxp) and bank (.fxb) files, and bank images held in memory. The headers are
// big-endian as VST 2.4 defines them; the chunk data inside is the framework's little-endian
// chunk. Every offset and length taken from a file is checked against the bytes present.

namespace
{
// Header sizes of the VST 2.4 file forms: magic, length, form, version, id, plug-in version,
// count (7 fields of 4 bytes), then a 28-byte name and the chunk length (.fxp), or the current
// program, 124 reserved bytes and the chunk length (.fxb).
constexpr int kProgramNameField = 28;
constexpr int kProgramParamsOffset = 56; // parameter list of an "FxCk" program
constexpr int kProgramChunkOffset = 60;  // chunk data of an "FPCh" program
constexpr int kBankReservedBytes = 124;
constexpr int kBankProgramsOffset = 156; // first "FxCk" block of an "FxBk" bank
constexpr int kBankChunkOffset = 160;    // chunk data of an "FBCh" bank
constexpr int kProgramFormatVersion = 1;
constexpr int kBankFormatVersion = 2;

void PutCode(std::vector<uint8_t>& out, const char* code)
{
    out.insert(out.end(), code, code + 4);
}

void PutInt32BE(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(bits >> 24));
    out.push_back(static_cast<uint8_t>(bits >> 16));
    out.push_back(static_cast<uint8_t>(bits >> 8));
    out.push_back(static_cast<uint8_t>(bits));
}

void PutFourCC(std::vector<uint8_t>& out, int32_t id)
{
    PutInt32BE(out, id);
}

bool HasCode(const std::vector<uint8_t>& bytes, size_t pos, const char* code)
{
    return bytes.size() >= pos + 4 && std::memcmp(bytes.data() + pos, code, 4) == 0;
}

// The int32 at pos, or the fallback when the file ends before it.
int32_t GetInt32BE(const std::vector<uint8_t>& bytes, size_t pos, int32_t fallback = 0)
{
    if (bytes.size() < pos + 4)
    {
        return fallback;
    }
    const uint32_t bits =
        (static_cast<uint32_t>(bytes[pos]) << 24) | (static_cast<uint32_t>(bytes[pos + 1]) << 16) |
        (static_cast<uint32_t>(bytes[pos + 2]) << 8) | static_cast<uint32_t>(bytes[pos + 3]);
    return static_cast<int32_t>(bits);
}

float GetFloatBE(const std::vector<uint8_t>& bytes, size_t pos)
{
    const auto bits = static_cast<uint32_t>(GetInt32BE(bytes, pos));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The 28-byte name field up to its first zero byte (fewer bytes when the file ends early).
std::string GetNameField(const std::vector<uint8_t>& bytes, size_t pos)
{
    std::string name;
    for (size_t i = pos; i < pos + kProgramNameField && i < bytes.size() && bytes[i] != 0; ++i)
    {
        name += static_cast<char>(bytes[i]);
    }
    return name;
}

// A slot name fitted into the name field: at most 27 bytes and a terminator, cut before a
// UTF-8 sequence that would not fit whole.
void PutNameField(std::vector<uint8_t>& out, const std::string& name)
{
    size_t length = std::min(name.size(), static_cast<size_t>(kProgramNameField - 1));
    if (length < name.size())
    {
        while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80)
        {
            --length;
        }
    }
    const size_t start = out.size();
    out.resize(start + kProgramNameField, 0);
    std::memcpy(out.data() + start, name.data(), length);
}

// The plug-in version as the file headers carry it: major * 10000 + minor * 100 + patch.
int32_t FileVersion(int vendorVersion)
{
    const int major = (vendorVersion >> 16) & 0xFFFF;
    const int minor = (vendorVersion >> 8) & 0xFF;
    const int patch = vendorVersion & 0xFF;
    return major * 10000 + minor * 100 + patch;
}

ByteChunk ChunkFrom(const std::vector<uint8_t>& bytes, size_t offset)
{
    ByteChunk chunk;
    if (bytes.size() > offset)
    {
        chunk.PutBytes(bytes.data() + offset, static_cast<int>(bytes.size() - offset));
    }
    return chunk;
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
    for (int i = 0; i < plug.NParams(); ++i)
    {
        values.push_back(plug.GetParam(i)->Value());
    }
    return values;
}

void RestoreValues(IPlugBase& plug, const std::vector<double>& values)
{
    for (int i = 0; i < plug.NParams() && i < static_cast<int>(values.size()); ++i)
    {
        plug.GetParam(i)->Set(values[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < plug.NParams(); ++i)
    {
        plug.OnParamChange(i);
    }
}

// Applies a parameter list of normalized float32 BE values from pos; values past the end of
// the file leave their parameters as they are.
void ApplyParameterList(IPlugBase& plug, const std::vector<uint8_t>& bytes, size_t pos)
{
    for (int i = 0; i < plug.NParams() && bytes.size() >= pos + 4; ++i, pos += 4)
    {
        plug.GetParam(i)->SetNormalized(static_cast<double>(GetFloatBE(bytes, pos)));
    }
    for (int i = 0; i < plug.NParams(); ++i)
    {
        plug.OnParamChange(i);
    }
}
} // namespace

bool IPlugBase::SaveProgramFile(const std::string& path)
{
    if (path.empty())
    {
        return false;
    }
    std::vector<uint8_t> file;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        ByteChunk chunk;
        PutChunkHeader(chunk);
        if (!WriteProgramState(chunk))
        {
            return false;
        }
        const ProgramSlot* slot = GetPreset(mCurrentPresetIdx);
        PutCode(file, "CcnK");
        PutInt32BE(file, kProgramChunkOffset + chunk.Size());
        PutCode(file, "FPCh");
        PutInt32BE(file, kProgramFormatVersion);
        PutFourCC(file, mConfig.uniqueID);
        PutInt32BE(file, FileVersion(mConfig.vendorVersion));
        PutInt32BE(file, NParams());
        PutNameField(file, slot ? slot->name : std::string());
        PutInt32BE(file, chunk.Size());
        file.insert(file.end(), chunk.Data(), chunk.Data() + chunk.Size());
    }
    return platform::WriteFileAtomically(path, file.data(), file.size());
}

bool IPlugBase::SaveBankFile(const std::string& path)
{
    if (path.empty())
    {
        return false;
    }
    std::vector<uint8_t> file;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        ByteChunk chunk;
        PutChunkHeader(chunk);
        if (!SerializePresets(chunk))
        {
            return false;
        }
        PutCode(file, "CcnK");
        PutInt32BE(file, kBankChunkOffset + chunk.Size());
        PutCode(file, "FBCh");
        PutInt32BE(file, kBankFormatVersion);
        PutFourCC(file, mConfig.uniqueID);
        PutInt32BE(file, FileVersion(mConfig.vendorVersion));
        PutInt32BE(file, NPrograms());
        PutInt32BE(file, mCurrentPresetIdx);
        file.resize(file.size() + kBankReservedBytes, 0);
        PutInt32BE(file, chunk.Size());
        file.insert(file.end(), chunk.Data(), chunk.Data() + chunk.Size());
    }
    return platform::WriteFileAtomically(path, file.data(), file.size());
}

bool IPlugBase::LoadProgramFile(const std::string& path)
{
    std::vector<uint8_t> file;
    if (path.empty() || !platform::ReadWholeFile(path, &file))
    {
        return false;
    }
    if (!HasCode(file, 0, "CcnK") || GetInt32BE(file, 12) != kProgramFormatVersion ||
        GetInt32BE(file, 16) != mConfig.uniqueID)
    {
        return false;
    }
    const bool hasChunk = HasCode(file, 8, "FPCh");
    if (!hasChunk && !HasCode(file, 8, "FxCk"))
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (hasChunk)
    {
        const std::vector<double> before = LiveValues(*this);
        const ByteChunk chunk = ChunkFrom(file, kProgramChunkOffset);
        int version = 0;
        const int start = ReadChunkHeader(chunk, 0, &version);
        if (ReadProgramState(chunk, start) < 0)
        {
            // A record cut short would leave a parameter at a value nobody stored.
            RestoreValues(*this, before);
            return false;
        }
    }
    else
    {
        ApplyParameterList(*this, file, kProgramParamsOffset);
    }
    const std::string name = GetNameField(file, 28);
    ModifyCurrentPreset(name.c_str());
    RecallProgramSlot(mCurrentPresetIdx);
    InformHostOfProgramChange();
    return true;
}

bool IPlugBase::LoadBankFile(const std::string& path)
{
    std::vector<uint8_t> file;
    if (path.empty() || !platform::ReadWholeFile(path, &file))
    {
        return false;
    }
    if (!HasCode(file, 0, "CcnK") || GetInt32BE(file, 16) != mConfig.uniqueID)
    {
        return false;
    }
    const bool hasChunk = HasCode(file, 8, "FBCh");
    if (!hasChunk && !HasCode(file, 8, "FxBk"))
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const Snapshot before{mPresets, mCurrentPresetIdx, LiveValues(*this)};
    auto refuse = [&]()
    {
        mPresets = before.slots;
        mCurrentPresetIdx = before.current;
        RestoreValues(*this, before.values);
        OnProgramChange();
        return false;
    };
    if (hasChunk)
    {
        const ByteChunk chunk = ChunkFrom(file, kBankChunkOffset);
        int version = 0;
        const int start = ReadChunkHeader(chunk, 0, &version);
        if (UnserializePresets(chunk, start) < 0)
        {
            return refuse();
        }
    }
    else
    {
        // Each program block: the 56-byte program header, then one float per parameter.
        const int count = std::min<int32_t>(GetInt32BE(file, 24), NPrograms());
        const size_t blockSize = kProgramParamsOffset + 4 * static_cast<size_t>(NParams());
        for (int k = 0; k < count; ++k)
        {
            const size_t block = kBankProgramsOffset + static_cast<size_t>(k) * blockSize;
            if (!HasCode(file, block, "CcnK") || !HasCode(file, block + 8, "FxCk") ||
                GetInt32BE(file, block + 12) != kProgramFormatVersion ||
                GetInt32BE(file, block + 24, -1) != NParams())
            {
                return refuse();
            }
            RecallProgramSlot(k);
            ApplyParameterList(*this, file, block + kProgramParamsOffset);
            ModifyCurrentPreset(GetNameField(file, block + 28).c_str());
        }
        RecallProgramSlot(GetInt32BE(file, 28));
    }
    InformHostOfProgramChange();
    return true;
}

bool IPlugBase::LoadBankImage(const uint8_t* bytes, int size)
{
    if (!bytes || size <= 0)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ByteChunk image;
    image.PutBytes(bytes, size);
    // The image's header is not examined: the chunk data starts where a bank file's does.
    ByteChunk chunk;
    if (image.Size() > kBankChunkOffset)
    {
        chunk.PutBytes(image.Data() + kBankChunkOffset, image.Size() - kBankChunkOffset);
    }
    int version = 0;
    const int start = ReadChunkHeader(chunk, 0, &version);
    const int end = UnserializePresets(chunk, start);
    InformHostOfProgramChange();
    return end >= 0;
}
