#pragma once
// MIDI messages waiting for the control period in which they fall, kept in order of their
// sample offset. Room is made at reset, so the audio thread never allocates in normal use.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "vst2/MidiMessage.h"

class EventQueue
{
  public:
    static constexpr int kInitialCapacity = 1024;
    static constexpr int kBlockRounding = 512;

    EventQueue() { mMessages.resize(kInitialCapacity); }

    int Count() const { return mCount - mRead; }
    int Capacity() const { return static_cast<int>(mMessages.size()); }
    int GrowthStep() const { return mGrowthStep; }
    bool Empty() const { return mRead >= mCount; }

    // [any thread, instance lock] Room for a host block rounded up to a multiple of 512
    // messages, never below what is held; that size becomes the growth step.
    void Resize(int blockSize)
    {
        Compact();
        int room =
            ((std::max(blockSize, 1) + kBlockRounding - 1) / kBlockRounding) * kBlockRounding;
        room = std::max(room, mCount);
        mMessages.resize(static_cast<size_t>(room));
        mGrowthStep = room;
    }

    void Clear()
    {
        mRead = 0;
        mCount = 0;
    }

    // [audio thread] Insertion sort from the end: equal offsets keep their order of arrival.
    // A message that finds no room and no memory is dropped.
    void Add(const MidiMessage& msg) noexcept
    {
        if (mCount >= Capacity())
        {
            Compact();
            if (mCount >= Capacity() && !Grow())
            {
                return;
            }
        }
        int pos = mCount;
        while (pos > mRead && mMessages[static_cast<size_t>(pos - 1)].offset > msg.offset)
        {
            mMessages[static_cast<size_t>(pos)] = mMessages[static_cast<size_t>(pos - 1)];
            --pos;
        }
        mMessages[static_cast<size_t>(pos)] = msg;
        ++mCount;
    }

    // [audio thread] The first unconsumed message, or nullptr.
    const MidiMessage* Peek() const noexcept
    {
        return mRead < mCount ? &mMessages[static_cast<size_t>(mRead)] : nullptr;
    }
    void Consume() noexcept { ++mRead; }

    // [audio thread] After a drain: consumed messages leave, the rest move P samples earlier.
    void EndDrain(int period) noexcept
    {
        Compact();
        for (int i = 0; i < mCount; ++i)
        {
            mMessages[static_cast<size_t>(i)].offset -= period;
        }
    }

  private:
    void Compact() noexcept
    {
        if (mRead == 0)
        {
            return;
        }
        const int left = mCount - mRead;
        if (left > 0)
        {
            std::memmove(mMessages.data(), mMessages.data() + mRead,
                         static_cast<size_t>(left) * sizeof(MidiMessage));
        }
        mCount = left;
        mRead = 0;
    }

    bool Grow() noexcept
    {
        try
        {
            mMessages.resize(mMessages.size() + static_cast<size_t>(mGrowthStep));
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }

    std::vector<MidiMessage> mMessages;
    int mRead = 0;
    int mCount = 0;
    int mGrowthStep = kInitialCapacity;
};
