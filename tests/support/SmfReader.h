// libsmf's reading of a Standard MIDI File, as a Song: the oracle our own reader is checked
// against.
#pragma once

#include "hostkit/MidiFile.h"

#include <string>

namespace vantrel::host
{

// [main thread] False with a message when libsmf cannot read the file.
bool readMidiFileWithSmf(const std::string& path, Song& song, std::string& error);

} // namespace vantrel::host
