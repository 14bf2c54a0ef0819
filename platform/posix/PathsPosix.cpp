#include "platform/Paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace platform
{
namespace
{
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
    std::ifstream file(WithSeparator(configHome) + "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(file, line))
    {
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
    if (PathExists(path))
    {
        return true;
    }
    return mkdir(path.c_str(), 0755) == 0 || PathExists(path);
}

bool CreateEmptyFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return false;
    }
    close(fd);
    return true;
}
} // namespace platform
