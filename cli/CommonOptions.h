// Options several commands take alike, as entries for their option tables: the processing
// context, the file format, the precision and --set.
#pragma once

#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/OptionTable.h"
#include "hostkit/WavWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel::host
{

// --rate HZ and --block N, from 1 to kMaxRate and kMaxBlock.
Option rateOption(int64_t& rate);
Option blockOption(int64_t& block);
Option blockOption(std::function<void(int64_t)> store);
// --format F: the WAV file's sample format.
Option formatOption(SampleFormat& format);
// --double and --float.
std::vector<Option> precisionOptions(Precision& precision);
// --set's value: one more choice for the list (its help differs from command to command).
OptionValue parameterChoice(std::vector<ParameterChoice>& choices);

} // namespace vantrel::host
