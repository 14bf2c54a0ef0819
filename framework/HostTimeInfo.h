#pragma once
// The host's transport as the binding reads it once per block, from its format's own report
// (VST 2.4's time info, LV2's time position, JACK's transport). The binding applies its
// format's validity rules: a value the host does not give keeps its default below, and none is
// left out of range, so the instrument takes every value here as reported.

struct HostTimeInfo
{
    double tempo = 120.0;     // quarter notes per minute
    double samplePos = -1.0;  // samples since the song start
    double ppqPos = -1.0;     // musical position in quarter notes
    double lastBarPos = -1.0; // musical position of the current bar's start
    double cycleStart = -1.0;
    double cycleEnd = -1.0;
    int numerator = 4;
    int denominator = 4;
    bool transportIsRunning = false;
};
