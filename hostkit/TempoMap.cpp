/*
 * Lays a MIDI file's musical time onto seconds and samples by cutting the timeline into tempo
 * segments. Each segment holds its start tick, the seconds already elapsed at that tick and its
 * tempo, so a conversion finds its segment by binary search and adds a linear part. Meter changes
 * form a second list keyed by quarter-note position. positionAt works the other way: sample to
 * seconds, seconds to a segment (giving position and tempo), then position to a meter and a bar
 * start.
 */
#include "hostkit/TempoMap.h"

#include <algorithm>
#include <cmath>

namespace vantrel::host
{

namespace
{
constexpr double kMicrosecondsPerSecond = 1.0e6;
constexpr double kMicrosecondsPerMinute = 60.0e6;
// A bar holds numerator notes of 1/denominator, that is numerator · 4 / denominator quarters.
constexpr double kQuartersPerWholeNote = 4.0;
// Rounding slack when a position lands on a bar line or a meter change: far below one tick.
constexpr double kPpqSlack = 1.0e-9;
} // namespace

TempoMap::TempoMap(int32_t ticksPerQuarter, std::vector<TempoChange> tempos,
                   std::vector<MeterChange> meters, double sampleRate)
    : mTicksPerQuarter(std::max<int32_t>(1, ticksPerQuarter)), mSampleRate(sampleRate)
{
    // A stable sort keeps the file's order among changes on one tick, so the later one in the file
    // replaces the earlier one below.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // The default tempo holds from tick 0; a change at tick 0, or at a negative tick clamped to 0,
    // overwrites it instead of adding a segment.
    mSegments.push_back({0, 0.0, TempoChange{}.microsecondsPerQuarter});
    for (const TempoChange& change : tempos)
    {
        // Tempos of zero or less are dropped; positionAt divides by this value.
        if (change.microsecondsPerQuarter <= 0.0)
        {
            continue;
        }
        const Segment& last = mSegments.back();
        const int64_t tick = std::max<int64_t>(0, change.tick);
        if (tick == last.tick)
        {
            // Several changes on one tick: the last one holds.
            mSegments.back().microsecondsPerQuarter = change.microsecondsPerQuarter;
            continue;
        }
        // The tick is past the last segment's start, so tickToSeconds finds that last segment and
        // gives the time of the boundary. Example: 480 ticks a quarter, default tempo, change at
        // tick 960: 960 · 500000 / (480 · 1e6) = 1.0 s.
        mSegments.push_back({tick, tickToSeconds(tick), change.microsecondsPerQuarter});
    }

    std::stable_sort(meters.begin(), meters.end(),
                     [](const MeterChange& a, const MeterChange& b) { return a.tick < b.tick; });
    // 4/4 holds from position 0 until the first meter change; a change at tick 0 replaces it.
    mMeters.push_back({0.0, 4, 4});
    for (const MeterChange& change : meters)
    {
        if (change.numerator <= 0 || change.denominator <= 0)
        {
            continue;
        }
        const double ppq = static_cast<double>(std::max<int64_t>(0, change.tick)) /
                           static_cast<double>(mTicksPerQuarter);
        // Equal ticks always give equal positions here, so a second change on one tick replaces
        // the first.
        if (ppq == mMeters.back().ppq)
        {
            mMeters.back() = {ppq, change.numerator, change.denominator};
        }
        else
        {
            mMeters.push_back({ppq, change.numerator, change.denominator});
        }
    }
}

double TempoMap::tickToSeconds(int64_t tick) const
{
    auto segment = std::upper_bound(mSegments.begin(), mSegments.end(), tick,
                                    [](int64_t t, const Segment& s) { return t < s.tick; });
    --segment; // the first segment starts at tick 0, so one always precedes
    // Example: segment at tick 960 and 1.0 s at 250000 µs a quarter, tick 1440 at 480 ticks a
    // quarter: 1.0 + 480 · 250000 / (480 · 1e6) = 1.25 s.
    return segment->seconds + static_cast<double>(tick - segment->tick) *
                                  segment->microsecondsPerQuarter /
                                  (static_cast<double>(mTicksPerQuarter) * kMicrosecondsPerSecond);
}

int64_t TempoMap::tickToSample(int64_t tick) const
{
    return std::llround(tickToSeconds(tick) * mSampleRate);
}

double TempoMap::ppqToSeconds(double ppq) const
{
    ppq = std::max(0.0, ppq);
    const double ticksPerQuarter = static_cast<double>(mTicksPerQuarter);
    // Segment starts are turned into quarter notes, so a position between two ticks still finds
    // its segment.
    auto segment = std::upper_bound(mSegments.begin(), mSegments.end(), ppq,
                                    [ticksPerQuarter](double p, const Segment& s)
                                    { return p < static_cast<double>(s.tick) / ticksPerQuarter; });
    --segment; // the first segment starts at position 0
    const double segmentPpq = static_cast<double>(segment->tick) / ticksPerQuarter;
    return segment->seconds +
           (ppq - segmentPpq) * segment->microsecondsPerQuarter / kMicrosecondsPerSecond;
}

int64_t TempoMap::ppqToSample(double ppq) const
{
    return std::llround(ppqToSeconds(ppq) * mSampleRate);
}

MusicalPosition TempoMap::positionAt(int64_t sample) const
{
    // Samples before 0 count as 0.
    const double seconds = static_cast<double>(std::max<int64_t>(0, sample)) / mSampleRate;
    // The segment start times rise strictly because ticks rise and tempos are positive, so this
    // search on seconds is ordered.
    auto segment = std::upper_bound(mSegments.begin(), mSegments.end(), seconds,
                                    [](double s, const Segment& seg) { return s < seg.seconds; });
    --segment;
    MusicalPosition position;
    position.ppq =
        static_cast<double>(segment->tick) / static_cast<double>(mTicksPerQuarter) +
        (seconds - segment->seconds) * kMicrosecondsPerSecond / segment->microsecondsPerQuarter;
    // 500000 µs a quarter gives 60e6 / 500000 = 120 beats a minute.
    position.tempo = kMicrosecondsPerMinute / segment->microsecondsPerQuarter;

    // The slack lets a position that rounding left just short of a meter change count as past it.
    auto meter = std::upper_bound(mMeters.begin(), mMeters.end(), position.ppq + kPpqSlack,
                                  [](double p, const Meter& m) { return p < m.ppq; });
    --meter;
    // The bar length is given in quarter notes: 6/8 gives 6 · 4 / 8 = 3.
    const double barLength = static_cast<double>(meter->numerator) * kQuartersPerWholeNote /
                             static_cast<double>(meter->denominator);
    position.barStartPpq =
        meter->ppq + std::floor((position.ppq - meter->ppq) / barLength + kPpqSlack) * barLength;
    position.numerator = meter->numerator;
    position.denominator = meter->denominator;
    return position;
}

} // namespace vantrel::host
