#include "platform/QuitRequest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace
{
// The self-pipe: a handler writes one byte (the code), the main thread polls the other end.
// Both ends are non-blocking, so a flood of signals never blocks a handler; a full pipe
// already holds a request.
int gPipe[2] = {-1, -1};

extern "C" void noteQuitSignal(int signal)
{
    platform::requestQuit(signal);
}

bool makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
} // namespace

namespace platform
{
bool catchQuitSignals()
{
    if (gPipe[0] < 0)
    {
        int ends[2] = {-1, -1};
        if (pipe(ends) != 0)
        {
            return false;
        }
        if (!makeNonBlocking(ends[0]) || !makeNonBlocking(ends[1]))
        {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        gPipe[0] = ends[0];
        gPipe[1] = ends[1];
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction action = {};
        action.sa_handler = noteQuitSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0)
        {
            return false;
        }
    }
    return true;
}

void requestQuit(int code) noexcept
{
    if (gPipe[1] < 0)
    {
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(code);
    ssize_t written = write(gPipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

int waitForQuitRequest(int timeoutMs) noexcept
{
    if (gPipe[0] < 0)
    {
        return 0;
    }
    pollfd fd{};
    fd.fd = gPipe[0];
    fd.events = POLLIN;
    if (poll(&fd, 1, timeoutMs) <= 0)
    {
        return 0;
    }
    unsigned char byte = 0;
    return read(gPipe[0], &byte, 1) == 1 ? static_cast<int>(byte) : 0;
}
} // namespace platform
