#include "framework/standalone/MidiByteReader.h"

namespace standalone
{
int channelMessageLength(uint8_t status) noexcept
{
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte; every other channel message two.
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

void MidiByteReader::reset() noexcept
{
    mRunningStatus = 0;
    mHeld = 0;
    mInSystem = false;
}

bool MidiByteReader::step(uint8_t byte, MidiMessage& msg) noexcept
{
    if (byte >= 0xF8)
    {
        // Real-time bytes may fall anywhere, even inside another message, and change nothing.
        return false;
    }
    if (byte >= 0xF0)
    {
        // System exclusive and system common: skipped whole, and they end the running status.
        // An end of exclusive (0xF7) closes what it ends; the data of the others is skipped up
        // to the next status byte.
        mRunningStatus = 0;
        mHeld = 0;
        mInSystem = byte != 0xF7;
        return false;
    }
    if (byte >= 0x80)
    {
        mRunningStatus = byte;
        mHeld = 0;
        mInSystem = false;
        return false;
    }
    if (mInSystem || mRunningStatus == 0)
    {
        // Data with no channel status to belong to.
        return false;
    }
    mData[mHeld++] = byte;
    if (mHeld < channelMessageLength(mRunningStatus))
    {
        return false;
    }
    msg.status = mRunningStatus;
    msg.data1 = mData[0];
    msg.data2 = mHeld > 1 ? mData[1] : 0;
    mHeld = 0;
    return true;
}
} // namespace standalone
