#pragma once
// The keys currently held, with their velocities, in key order. A fixed table of the 128 MIDI
// keys: entering and removing keys never allocates.

#include <array>
#include <cstdint>

class HeldKeyMap
{
  public:
    static constexpr int kKeys = 128;

    int Size() const noexcept { return mCount; }
    bool Contains(int key) const noexcept
    {
        return Valid(key) && mVelocity[static_cast<size_t>(key)] > 0;
    }
    int Velocity(int key) const noexcept
    {
        return Valid(key) ? mVelocity[static_cast<size_t>(key)] : 0;
    }

    void Set(int key, int velocity) noexcept
    {
        if (!Valid(key) || velocity <= 0)
        {
            return;
        }
        if (mVelocity[static_cast<size_t>(key)] == 0)
        {
            ++mCount;
        }
        mVelocity[static_cast<size_t>(key)] = static_cast<uint8_t>(velocity > 127 ? 127 : velocity);
    }
    void Remove(int key) noexcept
    {
        if (Contains(key))
        {
            mVelocity[static_cast<size_t>(key)] = 0;
            --mCount;
        }
    }
    void Clear() noexcept
    {
        mVelocity.fill(0);
        mCount = 0;
    }

  private:
    static bool Valid(int key) noexcept { return key >= 0 && key < kKeys; }
    std::array<uint8_t, kKeys> mVelocity{};
    int mCount = 0;
};
