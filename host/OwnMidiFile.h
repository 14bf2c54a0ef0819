// A Standard MIDI File reader of our own, every length checked against the data.
// It gives the same Song as the libsmf reader: channel messages of all tracks merged in time
// order (on one tick, lower track numbers first), tempo and time-signature changes, the tick
// of the last end-of-track and the count of system messages left out. Every length in the file
// is checked against the bytes that are really there; a damaged file is refused, never played
// shortened.
#pragma once

#include "host/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::host
{

// Files above this size are refused: a song of that size is a wrong file, and the limit keeps
// the event list within memory.
constexpr size_t kMaxMidiFileSize = size_t{32} << 20;

// [any thread] Parses the bytes of a whole file. False with the reason in `problem`.
bool parseStandardMidiFile(const uint8_t* data, size_t size, Song& song, std::string& problem);

// [main thread] Reads the file at `path`; false with a message naming the file.
bool readOwnMidiFile(const std::string& path, Song& song, std::string& error);

} // namespace vantrel::host
