// What the commands share: the processing context's defaults and bounds, the precision they
// process in, and the MIDI status bytes they send (from the one list of them).
#pragma once

#include "midi/MidiStatus.h"

#include <cstdint>

namespace vantrel::host
{

constexpr int64_t kDefaultRate = 48000;
constexpr int64_t kDefaultBlock = 512;
// Bounds that keep the numbers meaningful: sndfile stores the rate as an integer, and a block
// beyond a million frames is a typing error rather than a wish.
constexpr int64_t kMaxRate = 1000000;
constexpr int64_t kMaxBlock = 1 << 20;

enum class Precision
{
    Automatic, // double when the plug-in offers it, else single
    Single,
    Double
};

using midi::kChannelBits;
using midi::kControlChange;
using midi::kNoteOff;
using midi::kNoteOn;
using midi::kStatusKind;

} // namespace vantrel::host
