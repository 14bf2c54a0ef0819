/*
 * Builds the block patterns and chord events for the timed MIDI scripts that the audio checks play
 * through a Session, and converts seconds to frames at the session's rate. The non-template
 * playScript forwards to the template in Script.h with a callback that does nothing.
 */
#include "validator/Script.h"

namespace vantrel::host::validator
{

namespace
{
constexpr uint8_t kChordKeys[] = {48, 60, 64, 67, 72};
constexpr uint8_t kVelocity = 100;
// Sizes of the varying pattern: one sample, primes, powers of two and odd sizes up to 1024.
constexpr int32_t kVaryingSizes[] = {512, 1, 7, 1024, 64, 3, 250, 999, 32, 128, 2, 1021};
} // namespace

int32_t BlockPattern::largest() const
{
    // Starting at 1 means the result is at least 1, even for an empty pattern or one holding only
    // 0.
    int32_t most = 1;
    for (int32_t size : sizes)
    {
        most = std::max(most, size);
    }
    return most;
}

std::string BlockPattern::describe() const
{
    // Only the number of sizes decides the text, so any multi-size pattern is described with the
    // range of kVaryingSizes.
    return sizes.size() == 1 ? "blocks of " + std::to_string(sizes.front())
                             : std::string("varying blocks (1 to 1024)");
}

BlockPattern fixedBlocks(int32_t size)
{
    return BlockPattern{{size}};
}

BlockPattern varyingBlocks()
{
    return BlockPattern{std::vector<int32_t>(std::begin(kVaryingSizes), std::end(kVaryingSizes))};
}

void addChord(std::vector<TimedEvent>& script, int64_t frame, bool on)
{
    for (uint8_t key : kChordKeys)
    {
        // A note-off carries velocity 0.
        script.push_back({frame, on ? kNoteOn : kNoteOff, key, on ? kVelocity : uint8_t(0)});
    }
}

bool playScript(Session& session, const std::vector<TimedEvent>& script, int64_t totalFrames,
                const BlockPattern& pattern, const std::string& where)
{
    return playScript(session, script, totalFrames, pattern, where, [](int64_t) {});
}

int64_t framesOf(const Session& session, double seconds)
{
    // Truncates toward zero. For example, 0.5 s at 44100 Hz gives 22050 frames.
    return static_cast<int64_t>(seconds * session.sampleRate());
}

} // namespace vantrel::host::validator
