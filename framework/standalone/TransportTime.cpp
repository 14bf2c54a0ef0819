/*
 * Turns a JACK transport position into the plug-in's host time. The musical fields are filled only
 * when JACK reports a complete and sensible bar and beat position; otherwise the default
 * HostTimeInfo comes back unchanged.
 */
#include "framework/standalone/TransportTime.h"

#include <cmath>

namespace standalone
{
HostTimeInfo hostTimeFrom(const platform::jack::TransportPosition& position) noexcept
{
    HostTimeInfo info;
    // Any missing or non-positive field, or a tempo that is not finite, means no usable position;
    // even the frame and the rolling state then stay at their defaults.
    const bool usable = position.hasBarBeat && position.bar >= 1 && position.beat >= 1 &&
                        position.beatsPerBar > 0.0 && position.beatType > 0.0 &&
                        std::isfinite(position.beatsPerMinute) && position.beatsPerMinute > 0.0;
    if (!usable)
    {
        return info;
    }
    // Quarter notes per JACK beat: 1 in 4/4, 0.5 in 6/8, 2 in 3/2.
    const double quarters = 4.0 / position.beatType;
    const double tickFraction = position.ticksPerBeat > 0.0 && position.tick >= 0
                                    ? static_cast<double>(position.tick) / position.ticksPerBeat
                                    : 0.0;
    const double barStartBeats = static_cast<double>(position.bar - 1) * position.beatsPerBar;
    const double beatsInBar = static_cast<double>(position.beat - 1) + tickFraction;
    // A JACK tempo counts its own beats, so in 6/8 a tempo of 120 eighth notes becomes 60 quarter
    // notes per minute.
    info.tempo = position.beatsPerMinute * quarters;
    info.samplePos = static_cast<double>(position.frame);
    info.lastBarPos = barStartBeats * quarters;
    // In 6/8 at bar 3, beat 4, tick 0: quarters 0.5, barStartBeats 12 and beatsInBar 3, so
    // lastBarPos is 6 and ppqPos is 7.5.
    info.ppqPos = (barStartBeats + beatsInBar) * quarters;
    info.numerator = static_cast<int>(std::lround(position.beatsPerBar));
    info.denominator = static_cast<int>(std::lround(position.beatType));
    info.transportIsRunning = position.rolling;
    return info;
}
} // namespace standalone
