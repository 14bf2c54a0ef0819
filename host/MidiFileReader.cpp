// The render command reads MIDI files with our own bounded reader on every system. libsmf,
// against which that reader is tested, reads past the end of its buffer on a truncated file
// and reports damaged files as read; a render must refuse such files instead.
#include "host/MidiFile.h"
#include "host/OwnMidiFile.h"

namespace vantrel::host
{

bool readMidiFile(const std::string& path, Song& song, std::string& error)
{
    return readOwnMidiFile(path, song, error);
}

} // namespace vantrel::host
