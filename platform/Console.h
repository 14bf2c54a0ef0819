// The process's standard streams as a command-line tool sees them.
#pragma once

namespace platform
{

// [main thread] True when standard error is an interactive terminal (worth a progress bar).
bool isStandardErrorTerminal() noexcept;

// [main thread] Makes standard output write "\n" as it is, so a listing is byte-identical on
// every platform (the Windows C runtime would otherwise turn it into "\r\n").
void useBinaryStandardOutput() noexcept;

} // namespace platform
