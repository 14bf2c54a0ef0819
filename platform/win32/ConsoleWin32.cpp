/*
 * Windows console helpers: a check for whether standard error is a terminal, a switch of standard
 * output to binary mode, and a handler that deletes one chosen file when SIGINT or SIGTERM ends
 * the process.
 */
#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <csignal>
#include <cwchar>

#include "platform/win32/WideText.h"

namespace
{
wchar_t gInterruptPath[4096];
volatile std::sig_atomic_t gInterruptArmed = 0;

extern "C" void removeAndEnd(int signal)
{
    if (gInterruptArmed)
    {
        DeleteFileW(gInterruptPath);
    }
    // Restores the default action and raises the signal again, so the process still ends by this
    // signal once the file is gone.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

namespace platform
{

bool isStandardErrorTerminal() noexcept
{
    return _isatty(_fileno(stderr)) != 0;
}

void useBinaryStandardOutput() noexcept
{
    fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

void removeFileOnInterrupt(const std::string& path) noexcept
{
    // Disarmed first, so a signal that arrives while the path is being copied never deletes a
    // half-written name.
    gInterruptArmed = 0;
    if (path.empty())
    {
        return;
    }
    const std::wstring wide = ToWide(path);
    if (wide.size() >= sizeof gInterruptPath / sizeof gInterruptPath[0])
    {
        return;
    }
    std::wmemcpy(gInterruptPath, wide.c_str(), wide.size() + 1);
    gInterruptArmed = 1;
    std::signal(SIGINT, removeAndEnd);
    std::signal(SIGTERM, removeAndEnd);
}

} // namespace platform
