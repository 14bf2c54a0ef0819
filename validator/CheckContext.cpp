/*
 * Implements CheckContext: each check gets a random generator seeded from the run's seed mixed
 * with a hash of its name and part, so every part of every check draws its own sequence, and the
 * same sequence again when rerun alone. Findings go straight to the sink, and fail also keeps the
 * count that failures() reports.
 */
#include "validator/CheckContext.h"

#include "validator/Checks.h"

#include <utility>

namespace vantrel::host::validator
{

namespace
{
// FNV-1a over the name: a stable, portable mix (std::hash may differ between libraries).
uint64_t nameHash(const std::string& name)
{
    constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t hash = kOffsetBasis;
    for (char c : name)
    {
        // XOR before multiplying is the FNV-1a order; the cast to unsigned char makes bytes above
        // 127 hash the same whether char is signed or not.
        hash = (hash ^ static_cast<unsigned char>(c)) * kPrime;
    }
    return hash;
}
} // namespace

// Part 2 of "audio-processing" hashes "audio-processing#2", so parts of one check do not share a
// sequence.
CheckContext::CheckContext(std::string pluginPath, int strictness, uint64_t seed,
                           const std::string& name, MessageSink sink, int part)
    : mPluginPath(std::move(pluginPath)), mStrictness(strictness), mSeed(seed), mPart(part),
      mRandom(seed ^ nameHash(name + "#" + std::to_string(part))), mSink(std::move(sink))
{
}

bool CheckContext::thorough() const
{
    return mStrictness >= kThoroughStrictness;
}

double CheckContext::uniform(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(mRandom);
}

int32_t CheckContext::pick(int32_t low, int32_t high)
{
    return std::uniform_int_distribution<int32_t>(low, high)(mRandom);
}

void CheckContext::fail(const std::string& text)
{
    ++mFailures;
    mSink(MessageKind::Failure, text);
}

void CheckContext::note(const std::string& text)
{
    mSink(MessageKind::Note, text);
}

void CheckContext::skip(const std::string& text)
{
    mSink(MessageKind::Skip, text);
}

void CheckContext::stage(const std::string& text)
{
    mSink(MessageKind::Stage, text);
}

} // namespace vantrel::host::validator
