#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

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

} // namespace platform
