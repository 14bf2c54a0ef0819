// The render command's WAV interface (WavFile.h) served by our own writer, in builds without
// libsndfile (the Windows build). WavWriter keeps its OwnWavWriter behind the opaque handle
// that the libsndfile build uses for its SNDFILE.
#include "host/OwnWavFile.h"
#include "host/WavFile.h"

namespace vantrel::host
{

namespace
{
OwnWavWriter* writer(void* handle)
{
    return static_cast<OwnWavWriter*>(handle);
}
} // namespace

WavWriter::~WavWriter()
{
    discard();
}

bool WavWriter::open(const std::string& path, int32_t channels, int32_t sampleRate,
                     SampleFormat format, std::string& error)
{
    discard();
    mFile = new OwnWavWriter;
    return writer(mFile)->open(path, channels, sampleRate, format, error);
}

bool WavWriter::write(const float* const* channels, int32_t frames, std::string& error)
{
    if (mFile == nullptr)
    {
        error = "cannot write: the file is not open";
        return false;
    }
    return writer(mFile)->write(channels, frames, error);
}

bool WavWriter::write(const double* const* channels, int32_t frames, std::string& error)
{
    if (mFile == nullptr)
    {
        error = "cannot write: the file is not open";
        return false;
    }
    return writer(mFile)->write(channels, frames, error);
}

bool WavWriter::commit(std::string& error)
{
    if (mFile == nullptr)
    {
        error = "cannot write: the file is not open";
        return false;
    }
    const bool committed = writer(mFile)->commit(error);
    discard();
    return committed;
}

std::string WavWriter::temporaryPath() const
{
    return mFile != nullptr ? writer(mFile)->temporaryPath() : std::string();
}

void WavWriter::discard()
{
    delete writer(mFile); // an uncommitted writer removes its temporary file
    mFile = nullptr;
}

} // namespace vantrel::host
