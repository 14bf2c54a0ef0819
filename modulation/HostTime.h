// The host's time information for one block, as plain values.
#pragma once

// What the host reported about its transport for the current block. The instrument fills it
// once per block from the framework's HostTimeInfo, which the plug-in binding has read with
// the format's own validity rules (so it marks every value valid); a caller that has the raw
// report sets the flags itself. A block for which the host answers nothing keeps the defaults
// below. accepted() turns it into the values the tempo clock works with.
struct HostTime
{
    // Defaults for a host that reports nothing: 120 BPM, no position, 4/4, stopped.
    static constexpr double kDefaultTempo = 120.0;

    double tempo = kDefaultTempo;  // beats (quarter notes) per minute
    double samplePosition = -1.0;  // samples since the song start
    double musicalPosition = -1.0; // quarter notes since the song start
    double barStart = -1.0;        // musical position of the current bar's start
    double cycleStart = -1.0;      // loop start, quarter notes
    double cycleEnd = -1.0;        // loop end, quarter notes
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool playing = false;

    // Which of the values above the host reported. With none of the five flags set the host
    // told us nothing usable and the defaults stand, sample position and transport included.
    bool tempoValid = false;
    bool musicalPositionValid = false; // covers the musical position
    bool barStartValid = false;
    bool cycleValid = false;
    bool timeSignatureValid = false;

    // The values to work with: the defaults, overridden by what the host reported and marked
    // valid and in range (a musical position or bar start at or after 0, a tempo above 0, a
    // loop with both ends at or after 0, a time signature with both parts above 0); the sample
    // position and the transport are taken whenever any flag is set. [any thread]
    HostTime accepted() const noexcept
    {
        HostTime out;
        if (!(tempoValid || musicalPositionValid || barStartValid || cycleValid ||
              timeSignatureValid))
        {
            return out;
        }
        out.samplePosition = samplePosition;
        out.playing = playing;
        if (musicalPositionValid && musicalPosition >= 0.0)
        {
            out.musicalPosition = musicalPosition;
            out.musicalPositionValid = true;
        }
        if (barStartValid && barStart >= 0.0)
        {
            out.barStart = barStart;
            out.barStartValid = true;
        }
        if (tempoValid && tempo > 0.0)
        {
            out.tempo = tempo;
            out.tempoValid = true;
        }
        if (cycleValid && cycleStart >= 0.0 && cycleEnd >= 0.0)
        {
            out.cycleStart = cycleStart;
            out.cycleEnd = cycleEnd;
            out.cycleValid = true;
        }
        if (timeSignatureValid && timeSigNumerator > 0 && timeSigDenominator > 0)
        {
            out.timeSigNumerator = timeSigNumerator;
            out.timeSigDenominator = timeSigDenominator;
            out.timeSignatureValid = true;
        }
        return out;
    }
};
