#pragma once
// One short MIDI message as a binding hands it to the plug-in, the event queue keeps it and a
// host sends it.

#include <cstdint>

struct MidiMessage
{
    int32_t offset = 0; // sample offset, relative to the start of the host block it came with
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t reserved = 0;

    int Channel() const { return status & 0x0F; }
    int Kind() const { return status & 0xF0; }
};
static_assert(sizeof(MidiMessage) == 8, "the queue stores 8-byte records");
