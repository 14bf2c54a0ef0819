// A Standard MIDI File reduced to what a player needs: channel messages in time order and
// the tempo and time-signature changes, all in ticks.
#pragma once

#include "host/TempoMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

struct SongEvent
{
    int64_t tick = 0;
    uint8_t bytes[3] = {0, 0, 0};
};

struct Song
{
    int32_t ticksPerQuarter = 0;
    std::vector<SongEvent> events; // in play order
    std::vector<TempoChange> tempos;
    std::vector<MeterChange> meters;
    int64_t lengthTicks = 0;   // where the last track ends
    int32_t skippedEvents = 0; // system exclusive and other messages we do not pass on
};

// [main thread] False with a message when the file is missing or not a readable MIDI file.
bool readMidiFile(const std::string& path, Song& song, std::string& error);

} // namespace vantrel::host
