#pragma once
// One lock for the whole process, initialised on first use: instance creation holds it so two
// instances are never created at the same time.

namespace platform
{
class ProcessLock
{
  public:
    ProcessLock();
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
};
} // namespace platform
