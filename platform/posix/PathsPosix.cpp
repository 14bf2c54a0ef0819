#include "platform/Paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/FileIO.h"

namespace platform
{
namespace
{
// The user-dirs file holds a dozen short lines.
constexpr size_t kMaxUserDirsSize = size_t{1} << 16;

std::string WithSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
    {
        folder += '/';
    }
    return folder;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
    {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
    {
        return pw->pw_dir;
    }
    return "/tmp";
}

// XDG_DOCUMENTS_DIR from the user-dirs file, "$HOME/..." expanded; empty when not set.
std::string XdgDocumentsFolder(const std::string& configHome, const std::string& home)
{
    // Read only as a regular file of a sane size: a FIFO here must not stop the start.
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(WithSeparator(configHome) + "user-dirs.dirs", &bytes, kMaxUserDirsSize))
    {
        return {};
    }
    const std::string text(bytes.begin(), bytes.end());
    const std::string key = "XDG_DOCUMENTS_DIR=";
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, key.size(), key) != 0)
        {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        {
            value = value.substr(1, value.size() - 2);
        }
        const std::string homeVar = "$HOME";
        if (value.compare(0, homeVar.size(), homeVar) == 0)
        {
            value = home + value.substr(homeVar.size());
        }
        return value;
    }
    return {};
}
} // namespace

char PathSeparator()
{
    return '/';
}

std::string LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname)
    {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos)
        {
            return path.substr(0, slash + 1);
        }
    }
    return "./";
}

std::string UserSettingsFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    {
        return WithSeparator(config);
    }
    return WithSeparator(HomeFolder()) + ".config/";
}

std::string DocumentsFolder()
{
    const std::string home = HomeFolder();
    const std::string documents = XdgDocumentsFolder(UserSettingsFolder(), home);
    if (!documents.empty() && PathExists(documents))
    {
        return WithSeparator(documents);
    }
    return WithSeparator(home);
}

bool PathExists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool CreateFolder(const std::string& path)
{
    if (path.empty())
    {
        return false;
    }
    // Each missing level from the top down, as "mkdir -p" does: an account may have no
    // settings folder at all yet.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string level = path.substr(0, slash);
        if (!level.empty() && level.back() != '/' && mkdir(level.c_str(), 0755) != 0 &&
            errno != EEXIST)
        {
            return false;
        }
        if (slash == std::string::npos)
        {
            break;
        }
    }
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateEmptyFile(const std::string& path)
{
    // O_NONBLOCK: a FIFO put here in the meantime must not hold the start up.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
    {
        return false;
    }
    close(fd);
    return true;
}
} // namespace platform
