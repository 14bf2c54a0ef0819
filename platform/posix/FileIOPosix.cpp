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

namespace
{
// The file a path finally names: a symbolic link is followed, link after link, to the file it
// points at, which may not exist yet (a dangling link names the file to create). Empty for a
// chain too long to be anything but a loop, or a link that cannot be read.
std::string LinkTarget(const std::string& path)
{
    // The system's own limit on links followed in one path lookup.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop)
    {
        struct stat st
        {
        };
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        {
            return current;
        }
        std::string target(4096, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
        {
            return {};
        }
        target.resize(static_cast<size_t>(length));
        if (target[0] != '/')
        {
            // Relative to the folder holding the link.
            const size_t slash = current.find_last_of('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                     target;
        }
        current = target;
    }
    return {};
}
} // namespace

bool WriteFileAtomically(const std::string& linkOrPath, const void* data, size_t size)
{
    if (linkOrPath.empty() || (!data && size > 0))
    {
        return false;
    }
    // A file kept elsewhere behind a link (a dotfiles folder) is written where it lies, and the
    // link stays: the new file is made beside the target and replaces it.
    const std::string path = LinkTarget(linkOrPath);
    if (path.empty())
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
