#include "platform/Console.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace
{
// Set before the handlers may run, so the handler only reads prepared memory.
char gInterruptPath[4096];
volatile std::sig_atomic_t gInterruptArmed = 0;
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM};

extern "C" void removeAndEnd(int signal)
{
    // Only async-signal-safe calls: unlink, then the signal again with its default action
    // (SA_RESETHAND restored it), delivered when this handler returns.
    if (gInterruptArmed)
    {
        unlink(gInterruptPath);
    }
    raise(signal);
}
} // namespace

namespace platform
{

bool isStandardErrorTerminal() noexcept
{
    return isatty(STDERR_FILENO) == 1;
}

void useBinaryStandardOutput() noexcept
{
    // POSIX streams never translate line ends.
}

void removeFileOnInterrupt(const std::string& path) noexcept
{
    gInterruptArmed = 0;
    if (path.empty() || path.size() >= sizeof gInterruptPath)
    {
        return;
    }
    std::memcpy(gInterruptPath, path.c_str(), path.size() + 1);
    gInterruptArmed = 1;
    for (const int signal : kInterruptSignals)
    {
        struct sigaction action = {};
        struct sigaction previous = {};
        sigaction(signal, nullptr, &previous);
        // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
        if (previous.sa_handler == SIG_IGN)
        {
            continue;
        }
        action.sa_handler = removeAndEnd;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace platform
