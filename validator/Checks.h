// The validator's checks: each has a name, a strictness level (1 to 10; a run at level N runs
// every check of level N and below) and a body that drives one plug-in through Session.
#pragma once

#include "validator/CheckContext.h"

#include <string>
#include <vector>

namespace vantrel::host::validator
{

constexpr int kMinStrictness = 1;
constexpr int kMaxStrictness = 10;
constexpr int kDefaultStrictness = 5;
// From this level on the checks also take their longer and wider variants.
constexpr int kThoroughStrictness = 8;

struct Check
{
    const char* name;
    int strictness;
    const char* summary;
    void (*run)(CheckContext& context);
    // A check made of independent parts runs each in its own child, so a crash in one part
    // (one block size, say) does not hide what the others find.
    int parts = 1;
};

// [any thread] Every check, in the order a run takes them.
const std::vector<Check>& allChecks();
// [any thread] The check of that name, or nullptr.
const Check* findCheck(const std::string& name);

} // namespace vantrel::host::validator
