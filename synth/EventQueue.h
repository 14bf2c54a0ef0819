#pragma once
// MIDI messages waiting for the control period in which they fall, given up in order of their
// sample offset, those of one offset in order of arrival. Room is made at reset; the audio
// thread never allocates, and a flood beyond that room is cut.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "midi/MidiMessage.h"

class EventQueue
{
  public:
    static constexpr int kInitialCapacity = 1024;
    static constexpr int kBlockRounding = 512;

    EventQueue() { mEntries.resize(kInitialCapacity); }

    // [any thread, instance lock]
    int Count() const noexcept { return mCount - mRead; }
    int Capacity() const noexcept { return static_cast<int>(mEntries.size()); }
    bool Empty() const noexcept { return mRead >= mCount; }

    // [any thread, instance lock] Room for a host block rounded up to a multiple of 512
    // messages, never below the initial room nor below what is held.
    void Resize(int blockSize)
    {
        Compact();
        int room =
            ((std::max(blockSize, 1) + kBlockRounding - 1) / kBlockRounding) * kBlockRounding;
        room = std::max({room, kInitialCapacity, mCount});
        mEntries.resize(static_cast<size_t>(room));
    }

    // [any thread, instance lock]
    void Clear() noexcept
    {
        mRead = 0;
        mCount = 0;
        mSorted = true;
    }

    // [audio thread] Appends in constant time; a host that sends its list out of time order
    // costs one sort before the next drain. A message that finds no room is dropped.
    void Add(const MidiMessage& msg) noexcept
    {
        if (mCount >= Capacity())
        {
            if (mRead == 0)
            {
                return;
            }
            Compact();
        }
        if (mCount > mRead && mEntries[static_cast<size_t>(mCount - 1)].msg.offset > msg.offset)
        {
            mSorted = false;
        }
        mEntries[static_cast<size_t>(mCount)] = {msg, mArrival++};
        ++mCount;
    }

    // [audio thread] The first unconsumed message, or nullptr.
    const MidiMessage* Peek() noexcept
    {
        if (mRead >= mCount)
        {
            return nullptr;
        }
        if (!mSorted)
        {
            // Offset first, arrival second: a strict order, so the unstable sort (which needs
            // no memory of its own) keeps equal offsets in arrival order.
            std::sort(mEntries.begin() + mRead, mEntries.begin() + mCount,
                      [](const Entry& a, const Entry& b) {
                          return a.msg.offset != b.msg.offset ? a.msg.offset < b.msg.offset
                                                              : a.arrival < b.arrival;
                      });
            mSorted = true;
        }
        return &mEntries[static_cast<size_t>(mRead)].msg;
    }
    // [audio thread]
    void Consume() noexcept { ++mRead; }

    // [audio thread] After a drain: consumed messages leave, the rest move P samples earlier.
    void EndDrain(int period) noexcept
    {
        Compact();
        for (int i = 0; i < mCount; ++i)
        {
            mEntries[static_cast<size_t>(i)].msg.offset -= period;
        }
    }

  private:
    struct Entry
    {
        MidiMessage msg;
        uint32_t arrival = 0;
    };

    // Consumed entries leave; the arrival numbers restart from those that stay, so they never
    // wrap while messages wait.
    void Compact() noexcept
    {
        if (mRead > 0)
        {
            std::copy(mEntries.begin() + mRead, mEntries.begin() + mCount, mEntries.begin());
            mCount -= mRead;
            mRead = 0;
        }
        if (mSorted)
        {
            for (int i = 0; i < mCount; ++i)
            {
                mEntries[static_cast<size_t>(i)].arrival = static_cast<uint32_t>(i);
            }
            mArrival = static_cast<uint32_t>(mCount);
        }
    }

    std::vector<Entry> mEntries;
    int mRead = 0;
    int mCount = 0;
    uint32_t mArrival = 0;
    bool mSorted = true;
};
