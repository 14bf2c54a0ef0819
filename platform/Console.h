// The process's standard streams as a command-line tool sees them.
#pragma once

#include <string>

namespace platform
{

// [main thread] True when standard error is an interactive terminal (worth a progress bar).
bool isStandardErrorTerminal() noexcept;

// [main thread] Makes standard output write "\n" as it is, so a listing is byte-identical on
// every platform (the Windows C runtime would otherwise turn it into "\r\n").
void useBinaryStandardOutput() noexcept;

// [main thread] While set, an interrupt (Ctrl+C, SIGINT) or a termination request (SIGTERM)
// removes this file, then ends the process as the signal would have: a command stopped halfway
// leaves no half-written file behind. One file at a time; an empty path disarms.
void removeFileOnInterrupt(const std::string& path) noexcept;

} // namespace platform
