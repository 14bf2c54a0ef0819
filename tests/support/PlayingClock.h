#pragma once
// The host's transport as the tests report it: playing at a tempo from a musical position.

#include "modulation/HostTime.h"

namespace playing
{
// Playing at tempo quarter notes a minute, beats into the song, at that beat's sample, with
// the tempo and the musical position marked valid.
inline HostTime At(double tempo, double beats, double sampleRate)
{
    HostTime time;
    time.tempo = tempo;
    time.tempoValid = true;
    time.musicalPosition = beats;
    time.musicalPositionValid = true;
    time.samplePosition = beats * 60.0 / tempo * sampleRate;
    time.playing = true;
    return time;
}

// The clock most tests play to: 120 BPM from the song's start.
inline HostTime From120BpmStart()
{
    return At(120.0, 0.0, 44100.0);
}
} // namespace playing
