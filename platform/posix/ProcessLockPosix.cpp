/*
 * Each ProcessLock locks one process-wide mutex on construction and unlocks it on destruction.
 */
#include "platform/ProcessLock.h"

#include <pthread.h>

namespace platform
{
namespace
{
pthread_mutex_t gProcessMutex = PTHREAD_MUTEX_INITIALIZER;
}

ProcessLock::ProcessLock()
{
    pthread_mutex_lock(&gProcessMutex);
}
ProcessLock::~ProcessLock()
{
    pthread_mutex_unlock(&gProcessMutex);
}
} // namespace platform
