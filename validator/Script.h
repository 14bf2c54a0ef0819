// Timed MIDI scripts and block patterns shared by the audio checks.
#pragma once

#include "validator/Session.h"

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host::validator
{

struct TimedEvent
{
    int64_t frame; // from the start of the script
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// Block sizes in turn; 0 in a fixed pattern means the prepared maximum. The varying pattern
// mixes tiny, odd and full blocks, as hosts with automation or loop points do.
struct BlockPattern
{
    std::vector<int32_t> sizes;
    int32_t largest() const;
    std::string describe() const;
};
BlockPattern fixedBlocks(int32_t size);
BlockPattern varyingBlocks();

// Adds a chord on (or off) at `frame`.
void addChord(std::vector<TimedEvent>& script, int64_t frame, bool on);

// [main thread] Plays `totalFrames` through the session in the pattern's blocks, each event
// sent with the block it falls in. Calls `betweenBlocks` (may be empty) before every block
// with the block's first frame. False at the first bad output.
template <typename BetweenBlocks>
bool playScript(Session& session, std::vector<TimedEvent> script, int64_t totalFrames,
                const BlockPattern& pattern, const std::string& where,
                BetweenBlocks&& betweenBlocks);
bool playScript(Session& session, const std::vector<TimedEvent>& script, int64_t totalFrames,
                const BlockPattern& pattern, const std::string& where);

// Frames in `seconds` at the session's rate.
int64_t framesOf(const Session& session, double seconds);

template <typename BetweenBlocks>
bool playScript(Session& session, std::vector<TimedEvent> script, int64_t totalFrames,
                const BlockPattern& pattern, const std::string& where,
                BetweenBlocks&& betweenBlocks)
{
    std::stable_sort(script.begin(), script.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    size_t nextEvent = 0;
    size_t nextSize = 0;
    int64_t position = 0;
    while (position < totalFrames)
    {
        int32_t size = pattern.sizes[nextSize];
        nextSize = (nextSize + 1) % pattern.sizes.size();
        const auto frames = static_cast<int32_t>(std::min<int64_t>(size, totalFrames - position));
        betweenBlocks(position);
        while (nextEvent < script.size() && script[nextEvent].frame < position + frames)
        {
            const TimedEvent& event = script[nextEvent++];
            session.queue(static_cast<int32_t>(std::max<int64_t>(0, event.frame - position)),
                          event.status, event.data1, event.data2);
        }
        if (!session.render(frames, where))
        {
            return false;
        }
        position += frames;
    }
    return true;
}

} // namespace vantrel::host::validator
