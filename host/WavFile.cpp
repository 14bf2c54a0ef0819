/*
 * Writes WAV audio through libsndfile into a temporary file and moves it onto the requested path
 * only in commit(). open() must come first. Each write() interleaves per-channel arrays into the
 * reused mInterleaved buffer of doubles, and libsndfile converts them to the chosen sample format.
 * discard() closes the handle and deletes the temporary file; it runs on reopen, on a failed
 * commit and in the destructor.
 */
#include "host/WavFile.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

namespace vantrel::host
{

namespace
{
// mFile holds the SNDFILE* as void*; this casts it back for each libsndfile call.
SNDFILE* handle(void* file)
{
    return static_cast<SNDFILE*>(file);
}
} // namespace

WavWriter::~WavWriter()
{
    discard();
}

bool WavWriter::open(const std::string& path, int32_t channels, int32_t sampleRate,
                     SampleFormat format, std::string& error)
{
    // Reopening a writer first closes any earlier file and removes its unfinished temporary file.
    discard();
    mPath = path;
    mChannels = channels;
    std::error_code ec;
    // With the error_code overload a missing path gives false, so a new target passes and only an
    // existing folder is refused.
    if (std::filesystem::is_directory(path, ec))
    {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    mTemporaryPath = temporaryNameFor(path);

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    switch (format)
    {
    case SampleFormat::Pcm16:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case SampleFormat::Pcm24:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        break;
    case SampleFormat::Float32:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case SampleFormat::Float64:
        info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
        break;
    }
    // Only the temporary name is opened; whatever already sits at `path` is untouched until
    // commit() renames over it.
    SNDFILE* file = sf_open(mTemporaryPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        // No handle exists after a failed open, so the null handle asks libsndfile for the error
        // of that open.
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        // Cleared so that discard() does not remove a file this writer never created.
        mTemporaryPath.clear();
        return false;
    }
    mFile = file;
    // Integer formats clip overs instead of wrapping them round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The float formats' peak chunk carries the time of writing: without it, the same render
    // gives the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool WavWriter::writeInterleaved(int32_t frames, std::string& error)
{
    // Counts whole frames, so any short write, such as a full disk, is reported.
    const sf_count_t written = sf_writef_double(handle(mFile), mInterleaved.data(), frames);
    if (written != frames)
    {
        error = "cannot write '" + mPath + "': " + sf_strerror(handle(mFile));
        return false;
    }
    return true;
}

bool WavWriter::write(const float* const* channels, int32_t frames, std::string& error)
{
    // Sample (frame, channel) lands at frame * channels + channel: with 2 channels, frame 3's
    // right sample is index 7, giving L0 R0 L1 R1 and so on.
    mInterleaved.resize(size_t(frames) * size_t(mChannels));
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        for (int32_t channel = 0; channel < mChannels; ++channel)
        {
            mInterleaved[size_t(frame) * size_t(mChannels) + size_t(channel)] =
                channels[channel][frame];
        }
    }
    return writeInterleaved(frames, error);
}

bool WavWriter::write(const double* const* channels, int32_t frames, std::string& error)
{
    mInterleaved.resize(size_t(frames) * size_t(mChannels));
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        for (int32_t channel = 0; channel < mChannels; ++channel)
        {
            mInterleaved[size_t(frame) * size_t(mChannels) + size_t(channel)] =
                channels[channel][frame];
        }
    }
    return writeInterleaved(frames, error);
}

bool WavWriter::commit(std::string& error)
{
    if (mFile == nullptr)
    {
        error = "cannot write '" + mPath + "': the file is not open";
        return false;
    }
    // Closing finishes the header's sizes, so it has to complete before the rename makes the file
    // visible.
    const int closed = sf_close(handle(mFile));
    // Cleared at once so discard() never closes the same handle twice.
    mFile = nullptr;
    if (closed != 0)
    {
        error = "cannot finish '" + mPath + "': " + sf_error_number(closed);
        discard();
        return false;
    }
    std::error_code ec;
    // Replaces any existing file at mPath.
    std::filesystem::rename(mTemporaryPath, mPath, ec);
    if (ec)
    {
        error = "cannot write '" + mPath + "': " + ec.message();
        discard();
        return false;
    }
    // Cleared so the destructor's discard() leaves the renamed file in place.
    mTemporaryPath.clear();
    return true;
}

std::string WavWriter::temporaryPath() const
{
    return mTemporaryPath;
}

// Each step checks its own state first, so repeated calls do nothing more.
void WavWriter::discard()
{
    if (mFile != nullptr)
    {
        sf_close(handle(mFile));
        mFile = nullptr;
    }
    if (!mTemporaryPath.empty())
    {
        std::error_code ec;
        std::filesystem::remove(mTemporaryPath, ec);
        mTemporaryPath.clear();
    }
}

} // namespace vantrel::host
