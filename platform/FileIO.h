#pragma once
// Whole-file reading and writing for program, bank, tuning and settings files. A write never
// destroys the file that was there: the bytes go to a temporary file in the same folder, which
// then replaces the old file in one step.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
// Files larger than this are refused: nothing we read comes near it, and sizes stay within the
// int range of the byte buffers.
constexpr size_t kMaxFileSize = size_t{1} << 30;

// [any thread] The whole file; false when it cannot be opened or read, is not a regular file
// (a FIFO or a device is never waited on), or exceeds maxSize.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out,
                   size_t maxSize = kMaxFileSize);
// [any thread] Writes the bytes to a temporary file beside path and renames it over path.
// On failure the old file (if any) is untouched and no temporary file is left. A path that is
// a symbolic link (or a chain of them) is written through: the file it points at is replaced
// (or created, for a dangling link) and the link is kept.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);
} // namespace platform
