// WAV files as vantrel-render writes them on every system: 16- and 24-bit PCM, 32- and 64-bit
// IEEE float, little-endian whatever the machine. A file is written under a temporary name in
// the target's folder and renamed into place only when complete, so a failed render never
// leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel::host
{

enum class SampleFormat
{
    Pcm16,
    Pcm24,
    Float32,
    Float64
};

// "pcm16", "pcm24", "float32", "float64".
bool parseSampleFormat(const std::string& text, SampleFormat& format);

// A hidden name beside `target`, unique to this writer, under which a file is written before
// it is renamed into place.
std::string temporaryNameFor(const std::string& target);

class WavWriter
{
  public:
    WavWriter() = default;
    ~WavWriter(); // removes the temporary file unless commit() succeeded
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // [main thread] Creates the temporary file next to `path` and writes a provisional header.
    bool open(const std::string& path, int32_t channels, int32_t sampleRate, SampleFormat format,
              std::string& error);
    // [main thread] Appends frames given as one array per channel. Integer formats clip
    // samples beyond full scale instead of wrapping them round.
    bool write(const float* const* channels, int32_t frames, std::string& error);
    bool write(const double* const* channels, int32_t frames, std::string& error);
    // [main thread] Writes the final sizes into the header and moves the file to its name.
    bool commit(std::string& error);
    // The hidden name the file is written under until commit(); empty when none.
    const std::string& temporaryPath() const { return mTemporaryPath; }

  private:
    template <typename Sample>
    bool writeFrames(const Sample* const* channels, int32_t frames, std::string& error);
    void encode(double sample);
    void discard();

    std::ofstream mStream;
    std::string mPath;
    std::string mTemporaryPath;
    SampleFormat mFormat = SampleFormat::Float32;
    int32_t mChannels = 0;
    int32_t mSampleRate = 0;
    uint32_t mBytesPerSample = 0;
    uint64_t mDataBytes = 0;
    uint64_t mDataLimit = 0;
    std::vector<uint8_t> mBuffer;
};

} // namespace vantrel::host
