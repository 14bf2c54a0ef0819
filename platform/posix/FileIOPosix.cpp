#include "platform/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform
{
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, size_t maxSize)
{
    if (path.empty() || !out)
    {
        return false;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        return false;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > maxSize)
    {
        close(fd);
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0 || bytes.size() + static_cast<size_t>(got) > maxSize)
        {
            close(fd);
            return false;
        }
        if (got == 0)
        {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(fd);
    *out = std::move(bytes);
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || (!data && size > 0))
    {
        return false;
    }
    // mkstemp's pattern: the six X are replaced by a unique suffix.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        return false;
    }
    // Keep the old file's permissions; a new file gets the usual rw-r--r--.
    struct stat st
    {
    };
    const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (ok && written < size)
    {
        const ssize_t put = write(fd, bytes + written, size - written);
        if (put < 0 && errno == EINTR)
        {
            continue;
        }
        if (put <= 0)
        {
            ok = false;
            break;
        }
        written += static_cast<size_t>(put);
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        unlink(temporary.c_str());
    }
    return ok;
}
} // namespace platform
