// What the commands share: the processing context's defaults and bounds, and the MIDI status
// bytes they send.
#pragma once

#include <cstdint>

namespace vantrel::host
{

constexpr int64_t kDefaultRate = 48000;
constexpr int64_t kDefaultBlock = 512;
// Bounds that keep the numbers meaningful: sndfile stores the rate as an integer, and a block
// beyond a million frames is a typing error rather than a wish.
constexpr int64_t kMaxRate = 1000000;
constexpr int64_t kMaxBlock = 1 << 20;

constexpr uint8_t kStatusKind = 0xF0;
constexpr uint8_t kChannelBits = 0x0F;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;

} // namespace vantrel::host
