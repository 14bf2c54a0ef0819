// A WAV writer of our own, for builds that have no libsndfile (the Windows build): 16- and
// 24-bit PCM, 32- and 64-bit IEEE float, little-endian whatever the machine. Like the libsndfile
// writer, it writes under a temporary name in the target's folder and renames the file into
// place only when it is complete.
#pragma once

#include "host/WavFile.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel::host
{

class OwnWavWriter
{
  public:
    OwnWavWriter() = default;
    ~OwnWavWriter(); // removes the temporary file unless commit() succeeded
    OwnWavWriter(const OwnWavWriter&) = delete;
    OwnWavWriter& operator=(const OwnWavWriter&) = delete;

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
