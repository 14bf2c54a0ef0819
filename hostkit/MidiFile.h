// A Standard MIDI File reduced to what a player needs: channel messages in time order and
// the tempo and time-signature changes, all in ticks.
#pragma once

#include "hostkit/TempoMap.h"

#include <cstddef>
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

// Files above this size are refused: a song of that size is a wrong file, and the limit keeps
// the event list within memory.
constexpr size_t kMaxMidiFileSize = size_t{32} << 20;

// [any thread] Parses the bytes of a whole file, every length checked against the data; a
// damaged file is refused, never played shortened. Channel messages of all tracks are merged
// in time order (on one tick, lower track numbers first). False with the reason in `problem`.
bool parseStandardMidiFile(const uint8_t* data, size_t size, Song& song, std::string& problem);

// [main thread] Reads the file at `path`; false with a message naming the file when it is
// missing or not a readable MIDI file.
bool readMidiFile(const std::string& path, Song& song, std::string& error);

} // namespace vantrel::host
