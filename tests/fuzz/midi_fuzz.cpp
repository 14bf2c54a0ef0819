// Standard MIDI Files, as vantrel-render reads them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hostkit/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vantrel::host::Song song;
    std::string problem;
    if (vantrel::host::parseStandardMidiFile(data, size, song, problem))
    {
        // A file that reads gives events in play order, none past the song's end.
        int64_t last = 0;
        for (const auto& event : song.events)
        {
            if (event.tick < last || event.tick > song.lengthTicks)
            {
                std::abort();
            }
            last = event.tick;
        }
    }
    else if (problem.empty())
    {
        std::abort(); // a refusal always says why
    }
    return 0;
}
