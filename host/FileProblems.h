// What is wrong with a file, in words fit for a message: why it cannot be opened, and what
// its first bytes are when they are not what was expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::host
{

// Why `path` cannot be read as a file ("no such file or directory", "too many levels of
// symbolic links", "it is a folder", ...); empty when it is a regular file.
std::string whyNotReadable(const std::string& path);

// Up to `limit` bytes in double quotes, printable ASCII as it is and every other byte as \xNN,
// with "..." after the quotes when there were more: nothing a file holds reaches the terminal
// raw.
std::string quotedBytes(const uint8_t* data, size_t size, size_t limit = 16);

} // namespace vantrel::host
