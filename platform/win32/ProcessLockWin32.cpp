/*
 * Holds one process-wide exclusive lock from each ProcessLock's construction until its
 * destruction.
 */
#include "platform/ProcessLock.h"

#include <windows.h>

namespace platform
{
namespace
{
SRWLOCK gProcessLock = SRWLOCK_INIT;
}

ProcessLock::ProcessLock()
{
    AcquireSRWLockExclusive(&gProcessLock);
}
ProcessLock::~ProcessLock()
{
    ReleaseSRWLockExclusive(&gProcessLock);
}
} // namespace platform
