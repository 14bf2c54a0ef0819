#pragma once
// The host's transport as the binding reads it once per block. Fields keep these defaults
// whenever the host does not say otherwise.

struct HostTimeInfo
{
    double tempo = 120.0;
    double samplePos = -1.0;
    double ppqPos = -1.0;     // musical position in quarter notes
    double lastBarPos = -1.0; // musical position of the current bar's start
    double cycleStart = -1.0;
    double cycleEnd = -1.0;
    int numerator = 4;
    int denominator = 4;
    bool transportIsRunning = false;
};
