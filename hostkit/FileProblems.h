// What is wrong with a file, in words fit for a message: why it cannot be opened, and what
// its first bytes are when they are not what was expected.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::host
{

// Why `path` cannot be read as a file ("no such file or directory", "too many levels of
// symbolic links", "it is a folder", ...); empty when it is a regular file.
std::string whyNotReadable(const std::string& path);

// Bytes of a file quoted for a message, nothing raw (the one formatter, shared by every layer).
using platform::quotedBytes;

} // namespace vantrel::host
