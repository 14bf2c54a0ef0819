/*
 * Writes a WAV file in three steps that must come in order: open, any number of writes, then
 * commit. open writes a header with zero sizes into a hidden temporary file. Each write encodes
 * the frames interleaved into one buffer, appends it and counts the data bytes against a 4 GiB
 * limit. commit pads odd data, rewrites the header with the final sizes over the old one (header()
 * gives the same length whatever the size) and renames the file into place. discard, used on every
 * failure and by the destructor, closes the stream and deletes the temporary file.
 */
#include "hostkit/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace vantrel::host
{

namespace
{
// Format tags of the WAV "fmt " chunk.
constexpr uint16_t kFormatPcm = 1;
// Float formats are written with format tag 3, which adds the extension field and a "fact" chunk
// to the header.
constexpr uint16_t kFormatIeeeFloat = 3;
// "fmt " body: 16 bytes for PCM; float adds the 2-byte extension size (0), and then needs a
// "fact" chunk holding the frame count.
constexpr uint32_t kPcmFormatBody = 16;
constexpr uint32_t kFloatFormatBody = 18;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kFactBody = 4;
constexpr uint32_t kRiffHeader = 12; // "RIFF", size, "WAVE"
// Sizes are 32-bit fields: RIFF files end at 4 GiB.
constexpr uint64_t kMaxRiffSize = 0xFFFFFFFFu;
// Integer samples are formed as libsndfile forms them, so a PCM render is the same bytes on
// every platform: the sample is rounded at 32-bit resolution (full scale 2^31, clipped), and
// the top 16 or 24 bits are kept.
constexpr double kFullScale32 = 2147483648.0;
// Example: 0.5 is 2^30 at 32 bits; shifted right by 16 it gives 16384 as the 16-bit sample.
constexpr int kPcm16Shift = 16;
constexpr int kPcm24Shift = 8;
constexpr size_t kBitsPerByte = 8;

// Both helpers write little-endian, lowest byte first, whatever the machine's byte order.
void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Only the low `count` bytes are kept, lowest first: count 3 of 0x00123456 gives 56 34 12.
void putBytes(std::vector<uint8_t>& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
    {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void putTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

bool isFloat(SampleFormat format)
{
    return format == SampleFormat::Float32 || format == SampleFormat::Float64;
}

uint32_t bytesPerSample(SampleFormat format)
{
    switch (format)
    {
    case SampleFormat::Pcm16:
        return 2;
    case SampleFormat::Pcm24:
        return 3;
    case SampleFormat::Float32:
        return 4;
    case SampleFormat::Float64:
        return 8;
    }
    // Reached only by a value outside the four enumerators.
    return 4;
}

// Everything before the samples, with the three sizes that depend on the data filled in.
std::vector<uint8_t> header(SampleFormat format, int32_t channels, int32_t sampleRate,
                            uint64_t dataBytes)
{
    const uint32_t sampleBytes = bytesPerSample(format);
    const uint32_t blockAlign = sampleBytes * uint32_t(channels);
    const bool floating = isFloat(format);
    const uint32_t formatBody = floating ? kFloatFormatBody : kPcmFormatBody;
    // The header length never depends on dataBytes: 12 + 8 + 16 + 8 = 44 bytes for PCM and 12 + 8
    // + 18 + 12 + 8 = 58 for float.
    const uint32_t headerSize = kRiffHeader + kChunkHeader + formatBody +
                                (floating ? kChunkHeader + kFactBody : 0) + kChunkHeader;
    const uint64_t padding = dataBytes % 2; // chunks are padded to an even length
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    // The RIFF size leaves out the 8 bytes of "RIFF" and the size itself but includes the pad
    // byte: PCM with 1001 data bytes gives 44 − 8 + 1001 + 1 = 1038.
    put32(out, static_cast<uint32_t>(headerSize - kChunkHeader + dataBytes + padding));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, formatBody);
    put16(out, floating ? kFormatIeeeFloat : kFormatPcm);
    put16(out, uint32_t(channels));
    put32(out, uint32_t(sampleRate));
    put32(out, uint32_t(sampleRate) * blockAlign);
    put16(out, blockAlign);
    put16(out, static_cast<uint32_t>(sampleBytes * kBitsPerByte));
    if (floating)
    {
        put16(out, 0); // no extension
        putTag(out, "fact");
        put32(out, kFactBody);
        // The fact chunk holds the frame count: 4800 bytes of stereo Float32 (block 8) gives 600.
        put32(out, static_cast<uint32_t>(dataBytes / blockAlign));
    }
    putTag(out, "data");
    // The data size excludes the pad byte.
    put32(out, static_cast<uint32_t>(dataBytes));
    return out;
}

// NaN becomes 0, and values at or beyond full scale clip: 1.0 scales to 2^31 and becomes
// INT32_MAX, while −1.0 becomes INT32_MIN exactly.
int32_t toInteger32(double sample)
{
    if (std::isnan(sample))
    {
        return 0;
    }
    const double scaled = sample * kFullScale32;
    if (scaled >= double(INT32_MAX))
    {
        return INT32_MAX;
    }
    if (scaled <= double(INT32_MIN))
    {
        return INT32_MIN;
    }
    return static_cast<int32_t>(std::lrint(scaled));
}
} // namespace

WavWriter::~WavWriter()
{
    discard();
}

bool WavWriter::open(const std::string& path, int32_t channels, int32_t sampleRate,
                     SampleFormat format, std::string& error)
{
    // Reopening first drops any unfinished temporary file from an earlier open.
    discard();
    mPath = path;
    mChannels = channels;
    mFormat = format;
    mBytesPerSample = bytesPerSample(format);
    mDataBytes = 0;
    // This check comes before header() because header() divides by the block size, which is zero
    // for zero channels.
    if (channels < 1 || sampleRate < 1)
    {
        error = "cannot write '" + path + "': it needs at least one channel and a sample rate";
        return false;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
    {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    const std::vector<uint8_t> provisional = header(format, channels, sampleRate, 0);
    // The limit keeps the whole file, header included, within the 32-bit RIFF size.
    mDataLimit = kMaxRiffSize - provisional.size();

    mTemporaryPath = temporaryNameFor(path);
    mStream.open(std::filesystem::path(mTemporaryPath), std::ios::binary | std::ios::trunc);
    if (!mStream)
    {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        mTemporaryPath.clear();
        return false;
    }
    mStream.write(reinterpret_cast<const char*>(provisional.data()),
                  static_cast<std::streamsize>(provisional.size()));
    if (!mStream)
    {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        discard();
        return false;
    }
    // The sample rate is kept only after a successful open; commit writes it into the final
    // header.
    mSampleRate = sampleRate;
    return true;
}

void WavWriter::encode(double sample)
{
    switch (mFormat)
    {
    case SampleFormat::Pcm16:
        putBytes(mBuffer, static_cast<uint32_t>(toInteger32(sample) >> kPcm16Shift), 2);
        break;
    case SampleFormat::Pcm24:
        putBytes(mBuffer, static_cast<uint32_t>(toInteger32(sample) >> kPcm24Shift), 3);
        break;
    case SampleFormat::Float32:
    {
        // The bit pattern is copied, not converted, so putBytes writes the IEEE bytes in
        // little-endian order.
        const auto single = static_cast<float>(sample);
        uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof(bits));
        putBytes(mBuffer, bits, 4);
        break;
    }
    case SampleFormat::Float64:
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &sample, sizeof(bits));
        putBytes(mBuffer, bits, 8);
        break;
    }
    }
}

template <typename Sample>
bool WavWriter::writeFrames(const Sample* const* channels, int32_t frames, std::string& error)
{
    if (!mStream.is_open())
    {
        error = "cannot write '" + mPath + "': the file is not open";
        return false;
    }
    // The size is checked before encoding. Negative frame counts count as none, and the
    // subtraction cannot overflow because mDataBytes never passes mDataLimit.
    const uint64_t bytes =
        uint64_t(std::max<int32_t>(0, frames)) * uint64_t(mChannels) * mBytesPerSample;
    if (bytes > mDataLimit - mDataBytes)
    {
        error = "cannot write '" + mPath + "': a WAV file cannot hold more than 4 GiB";
        return false;
    }
    mBuffer.clear();
    // Samples go frame by frame, each channel in turn. `channels` must hold mChannels arrays of at
    // least `frames` samples.
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        for (int32_t channel = 0; channel < mChannels; ++channel)
        {
            encode(static_cast<double>(channels[channel][frame]));
        }
    }
    mStream.write(reinterpret_cast<const char*>(mBuffer.data()),
                  static_cast<std::streamsize>(mBuffer.size()));
    if (!mStream)
    {
        error = "cannot write '" + mPath + "': " + std::strerror(errno);
        return false;
    }
    // The count grows only after a successful write, so a refused block leaves the header sizes
    // unchanged.
    mDataBytes += bytes;
    return true;
}

bool WavWriter::write(const float* const* channels, int32_t frames, std::string& error)
{
    return writeFrames(channels, frames, error);
}

bool WavWriter::write(const double* const* channels, int32_t frames, std::string& error)
{
    return writeFrames(channels, frames, error);
}

bool WavWriter::commit(std::string& error)
{
    if (!mStream.is_open())
    {
        error = "cannot write '" + mPath + "': the file is not open";
        return false;
    }
    // The pad byte matches the padding counted in the RIFF size.
    if (mDataBytes % 2 != 0)
    {
        mStream.put('\0');
    }
    const std::vector<uint8_t> complete = header(mFormat, mChannels, mSampleRate, mDataBytes);
    // The final header has the provisional one's length, so it covers exactly the same bytes.
    mStream.seekp(0);
    mStream.write(reinterpret_cast<const char*>(complete.data()),
                  static_cast<std::streamsize>(complete.size()));
    mStream.close();
    // Checking after close also catches failures of the pad, seek and header writes above.
    if (mStream.fail())
    {
        error = "cannot finish '" + mPath + "': " + std::strerror(errno);
        discard();
        return false;
    }
    std::error_code ec;
    // The temporary file is in the target's folder, so the rename replaces the target in a single
    // step.
    std::filesystem::rename(mTemporaryPath, mPath, ec);
    if (ec)
    {
        error = "cannot write '" + mPath + "': " + ec.message();
        discard();
        return false;
    }
    // Clearing the name leaves nothing for the destructor's discard to delete. With the stream
    // closed, any later write or commit reports that the file is not open.
    mTemporaryPath.clear();
    return true;
}

void WavWriter::discard()
{
    if (mStream.is_open())
    {
        mStream.close();
    }
    // Resetting the stream's error flags lets a later open use it again.
    mStream.clear();
    if (!mTemporaryPath.empty())
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing, and the failure is
        // ignored.
        std::filesystem::remove(mTemporaryPath, ec);
        mTemporaryPath.clear();
    }
}

} // namespace vantrel::host
