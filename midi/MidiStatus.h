// MIDI status bytes as every host and file delivers them: the kind in the high nibble, the
// channel in the low one, and data bytes of seven bits.
#pragma once

#include <cstdint>

namespace midi
{

constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kStatusKind = 0xF0;
constexpr uint8_t kChannelBits = 0x0F;
constexpr uint8_t kDataBits = 0x7F;

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kPolyPressure = 0xA0;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr uint8_t kSystem = 0xF0;

} // namespace midi
