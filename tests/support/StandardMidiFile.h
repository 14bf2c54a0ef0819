// Builds small Standard MIDI Files in memory for tests that play songs through vantrel-render.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vtest
{

// One event of a track: its tick and its bytes (a channel message or a meta event).
struct TimedMidiEvent
{
    int64_t tick;
    std::vector<uint8_t> bytes;
};

// A format-0 file with one track holding these events (sorted by tick, ties kept in order)
// and an end of track at endTick, or right after the last event when endTick comes earlier.
inline std::vector<uint8_t> StandardMidiFile(int ticksPerQuarter,
                                             std::vector<TimedMidiEvent> events, int64_t endTick)
{
    auto putVariableLength = [](std::vector<uint8_t>& out, uint64_t value)
    {
        uint8_t bytes[10];
        int count = 0;
        do
        {
            bytes[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 0)
        {
            --count;
            out.push_back(static_cast<uint8_t>(bytes[count] | (count > 0 ? 0x80 : 0)));
        }
    };
    auto putBigEndian = [](std::vector<uint8_t>& out, uint32_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
        {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidiEvent& a, const TimedMidiEvent& b)
                     { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    int64_t lastTick = 0;
    for (const TimedMidiEvent& event : events)
    {
        putVariableLength(track, static_cast<uint64_t>(event.tick - lastTick));
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
        lastTick = event.tick;
    }
    putVariableLength(track, static_cast<uint64_t>(std::max<int64_t>(0, endTick - lastTick)));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2); // format 0
    putBigEndian(file, 1, 2); // one track
    putBigEndian(file, static_cast<uint32_t>(ticksPerQuarter), 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// The meta event setting the tempo in microseconds per quarter note.
inline std::vector<uint8_t> TempoEvent(uint32_t microsecondsPerQuarter)
{
    return {0xFF,
            0x51,
            0x03,
            static_cast<uint8_t>(microsecondsPerQuarter >> 16),
            static_cast<uint8_t>(microsecondsPerQuarter >> 8),
            static_cast<uint8_t>(microsecondsPerQuarter)};
}

} // namespace vtest
