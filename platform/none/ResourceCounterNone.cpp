// Builds without interposition (other systems, sanitizer builds): the allocation check says
// why it cannot run instead of reporting zeros it never measured.
#include "platform/ResourceCounter.h"

namespace platform
{

bool resourceCountingAvailable() noexcept
{
    return false;
}

const char* resourceCountingUnavailableReason() noexcept
{
    return "this build of vantrel-render cannot count allocations and locks (sanitizer builds "
           "and non-Linux systems leave malloc and the mutex functions to their own runtime)";
}

bool prepareResourceCounting() noexcept
{
    return false;
}

void startCounting() noexcept {}

ResourceCounts stopCounting() noexcept
{
    return {};
}

} // namespace platform
