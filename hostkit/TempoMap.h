// The musical time of a MIDI file (its ticks, tempo changes and time signatures) laid onto
// samples at one sample rate: where each event falls, and what the host's transport shows at
// any sample.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::host
{

struct TempoChange
{
    int64_t tick = 0;
    double microsecondsPerQuarter = 500000.0; // the file format's default, 120 beats a minute
};

struct MeterChange
{
    int64_t tick = 0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

// Where the transport stands at one sample.
struct MusicalPosition
{
    double ppq = 0.0;     // quarter notes from the start
    double tempo = 120.0; // beats (quarters) a minute
    double barStartPpq = 0.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

class TempoMap
{
  public:
    // Changes need not be sorted; the file's defaults (120 beats a minute, 4/4) hold until
    // the first change.
    TempoMap(int32_t ticksPerQuarter, std::vector<TempoChange> tempos,
             std::vector<MeterChange> meters, double sampleRate);

    double tickToSeconds(int64_t tick) const;
    // The sample an event at this tick plays on (the nearest one).
    int64_t tickToSample(int64_t tick) const;
    // The time of a musical position in quarter notes (which need not fall on a tick), and
    // the nearest sample to it; positions before 0 count as 0.
    double ppqToSeconds(double ppq) const;
    int64_t ppqToSample(double ppq) const;
    MusicalPosition positionAt(int64_t sample) const;

  private:
    struct Segment
    {
        int64_t tick;
        double seconds;
        double microsecondsPerQuarter;
    };
    struct Meter
    {
        double ppq;
        int32_t numerator;
        int32_t denominator;
    };
    int32_t mTicksPerQuarter;
    double mSampleRate;
    std::vector<Segment> mSegments;
    std::vector<Meter> mMeters;
};

} // namespace vantrel::host
