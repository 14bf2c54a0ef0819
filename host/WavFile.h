// A WAV file written under a temporary name in the target's folder and renamed into place
// only when complete, so a failed render never leaves a half-written file behind.
#pragma once

#include <cstdint>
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

    // [main thread] Creates the temporary file next to `path`.
    bool open(const std::string& path, int32_t channels, int32_t sampleRate, SampleFormat format,
              std::string& error);
    // [main thread] Appends frames given as one array per channel.
    bool write(const float* const* channels, int32_t frames, std::string& error);
    bool write(const double* const* channels, int32_t frames, std::string& error);
    // [main thread] Finishes the file and moves it to its name.
    bool commit(std::string& error);
    // The hidden name the file is written under until commit(); empty when none.
    std::string temporaryPath() const;

  private:
    bool writeInterleaved(int32_t frames, std::string& error);
    void discard();

    void* mFile = nullptr; // SNDFILE*
    std::string mPath;
    std::string mTemporaryPath;
    int32_t mChannels = 0;
    std::vector<double> mInterleaved;
};

} // namespace vantrel::host
