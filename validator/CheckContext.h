// What a running check is given: the plug-in, the strictness, its own random sequence, and
// the channel for its findings.
#pragma once

#include "platform/Isolation.h"
#include "platform/ResourceCounter.h"

#include <cstdint>
#include <random>
#include <string>

namespace vantrel::host::validator
{

// The child-process runner lives with the other system services.
using platform::IsolatedOutcome;
using platform::isolationInChildProcess;
using platform::Message;
using platform::MessageKind;
using platform::MessageSink;
using platform::runIsolated;
// And the counter of a plug-in's allocations and locks.
using platform::prepareResourceCounting;
using platform::resourceCountingAvailable;
using platform::resourceCountingUnavailableReason;
using platform::ResourceCounts;
using platform::startCounting;
using platform::stopCounting;

class CheckContext
{
  public:
    // [main thread] The random sequence depends on the seed and the check's name only, so
    // "--check NAME --seed N" replays the same run as the full one did.
    CheckContext(std::string pluginPath, int strictness, uint64_t seed, const std::string& name,
                 MessageSink sink, int part = 0);

    const std::string& pluginPath() const { return mPluginPath; }
    int strictness() const { return mStrictness; }
    // True from the level where checks take their longer and wider variants.
    bool thorough() const;
    uint64_t seed() const { return mSeed; }
    // Which part of a check made of parts this run is (0 for the others).
    int part() const { return mPart; }
    std::mt19937_64& random() { return mRandom; }

    // Uniform in [low, high).
    double uniform(double low, double high);
    // Uniform in [low, high].
    int32_t pick(int32_t low, int32_t high);

    // Findings. A check may report any number of failures; the first ones are printed in full.
    void fail(const std::string& text);
    void note(const std::string& text);
    void skip(const std::string& text);
    // Where the check is, so a crash report can say what it was doing.
    void stage(const std::string& text);

    int failures() const { return mFailures; }

  private:
    std::string mPluginPath;
    int mStrictness;
    uint64_t mSeed;
    int mPart;
    std::mt19937_64 mRandom;
    MessageSink mSink;
    int mFailures = 0;
};

} // namespace vantrel::host::validator
