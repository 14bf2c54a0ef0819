#include "synth/EventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
MidiMessage At(int offset, int tag)
{
    MidiMessage msg;
    msg.offset = offset;
    msg.status = 0x90;
    msg.data1 = static_cast<uint8_t>(tag);
    return msg;
}

// The tags of every message the queue gives up, in the order it gives them.
std::vector<int> DrainAll(EventQueue& queue)
{
    std::vector<int> tags;
    for (const MidiMessage* next = queue.Peek(); next; next = queue.Peek())
    {
        tags.push_back(next->data1);
        queue.Consume();
    }
    return tags;
}
} // namespace

// Messages leave in time order whatever order they came in; those of one offset leave in the
// order they came, also when they came in several lists.
TEST(EventQueue, TimeOrderWithArrivalOrderWithinAnOffset)
{
    EventQueue queue;
    queue.Resize(512);
    const int offsets[] = {9, 3, 7, 3, 0, 9, 3};
    for (int i = 0; i < 7; ++i)
    {
        queue.Add(At(offsets[i], i));
    }
    queue.Add(At(3, 7));
    queue.Add(At(1, 8));
    EXPECT_EQ(DrainAll(queue), (std::vector<int>{4, 8, 1, 3, 6, 7, 2, 0, 5}));
}

// Messages beyond the next period stay, moved a period earlier, and meet later arrivals in
// time order.
TEST(EventQueue, CarriedMessagesKeepTheirPlace)
{
    EventQueue queue;
    queue.Resize(512);
    queue.Add(At(100, 0));
    queue.Add(At(10, 1));
    queue.Add(At(60, 2));
    ASSERT_EQ(queue.Peek()->data1, 1);
    queue.Consume();
    queue.EndDrain(44); // offsets 16 and 56 are left
    queue.Add(At(56, 3));
    queue.Add(At(20, 4));
    EXPECT_EQ(DrainAll(queue), (std::vector<int>{2, 4, 0, 3}));
}

// The room made at reset is all there is: a flood keeps the earliest arrivals, drops the rest
// and never grows the queue on the audio thread.
TEST(EventQueue, AFloodIsCutAtTheRoomMadeAtReset)
{
    EventQueue queue;
    queue.Resize(512);
    const int room = queue.Capacity();
    for (int i = 0; i < 5 * room; ++i)
    {
        queue.Add(At(5 * room - i, i % 128));
    }
    EXPECT_EQ(queue.Capacity(), room);
    EXPECT_EQ(queue.Count(), room);
    int last = -1;
    for (const MidiMessage* next = queue.Peek(); next; next = queue.Peek())
    {
        EXPECT_GE(next->offset, last);
        last = next->offset;
        queue.Consume();
    }
    // The earliest arrivals: offsets counting down from 5 * room.
    EXPECT_EQ(last, 5 * room);
}
