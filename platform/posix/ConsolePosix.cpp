#include "platform/Console.h"

#include <unistd.h>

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

} // namespace platform
