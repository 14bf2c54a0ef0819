// What both WAV writers share: the format names and the temporary name beside the target.
#include "hostkit/WavWriter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

namespace vantrel::host
{

bool parseSampleFormat(const std::string& text, SampleFormat& format)
{
    struct Named
    {
        const char* name;
        SampleFormat format;
    };
    static const Named kFormats[] = {{"pcm16", SampleFormat::Pcm16},
                                     {"pcm24", SampleFormat::Pcm24},
                                     {"float32", SampleFormat::Float32},
                                     {"float64", SampleFormat::Float64}};
    for (const Named& named : kFormats)
    {
        if (text == named.name)
        {
            format = named.format;
            return true;
        }
    }
    return false;
}

std::string temporaryNameFor(const std::string& target)
{
    const std::filesystem::path path(target);
    std::random_device device;
    std::mt19937_64 generator(
        device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "%016llx", static_cast<unsigned long long>(generator()));
    // Hidden, in the same folder, so the final rename never crosses file systems.
    return (path.parent_path() / ("." + path.filename().string() + "." + suffix + ".part"))
        .string();
}

} // namespace vantrel::host
