#pragma once
// JACK delivers MIDI as raw bytes with their frame. This turns them into the short messages the
// plug-in takes, as a MIDI cable's receiver would: running status (data bytes that continue the
// last channel message) is honoured across events, system exclusive and system common
// messages are passed over, and real-time bytes (clock, start, stop) are ignored wherever they
// fall, without ending the running status.

#include <cstddef>
#include <cstdint>

#include "midi/MidiMessage.h"

namespace standalone
{
class MidiByteReader
{
  public:
    // [audio thread] Reads one event's bytes; every complete channel message goes to take with
    // the given offset. Allocates nothing.
    template <typename Take>
    void read(const uint8_t* bytes, size_t size, int32_t offset, Take&& take) noexcept
    {
        for (size_t i = 0; i < size; ++i)
        {
            MidiMessage msg;
            if (step(bytes[i], msg))
            {
                msg.offset = offset;
                take(msg);
            }
        }
    }

    // [audio thread] Forgets the running status and any message half read (a new connection,
    // a cycle whose events were lost).
    void reset() noexcept;

  private:
    // One byte; true when it completes a channel message, given in msg.
    bool step(uint8_t byte, MidiMessage& msg) noexcept;

    uint8_t mRunningStatus = 0; // 0: none
    uint8_t mData[2] = {0, 0};
    int mHeld = 0;          // data bytes of the current message read so far
    bool mInSystem = false; // inside system exclusive or a system common message
};

// The data bytes a channel message of this status carries (1 or 2).
int channelMessageLength(uint8_t status) noexcept;
} // namespace standalone
