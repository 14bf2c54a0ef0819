#pragma once
// What `render` is asked to do: its options, read from the command line.

#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/ProgramOptions.h"
#include "hostkit/WavWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::host
{

inline constexpr double kDefaultTailSeconds = 2.0;
// One hour is longer than any song, and already 1.4 GB of 32-bit stereo at 48 kHz; the option
// raises it to at most ten days.
inline constexpr double kDefaultMaxLengthSeconds = 3600.0;

struct RenderOptions
{
    std::string plugin;
    std::string midiPath;
    std::string outputPath;
    int64_t rate = kDefaultRate;
    std::vector<int32_t> blockPattern{static_cast<int32_t>(kDefaultBlock)};
    ProgramSelection programs;
    std::vector<ParameterChoice> choices;
    double tailSeconds = kDefaultTailSeconds;
    double maxLengthSeconds = kDefaultMaxLengthSeconds;
    SampleFormat format = SampleFormat::Float32;
    Precision precision = Precision::Automatic;
    // Transport: where it starts, whether it runs, and the cycle it goes round.
    double startBeat = 0.0;
    bool stopped = false;
    bool looping = false;
    double loopStartBeat = 0.0;
    double loopEndBeat = 0.0;
};

// [main thread] Reads the arguments after `render`: nothing to go on, otherwise the status to
// leave with (after the help, or a mistake reported).
std::optional<int> parseRenderOptions(const std::vector<std::string>& arguments,
                                      RenderOptions& options);

} // namespace vantrel::host
