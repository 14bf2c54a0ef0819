/*
 * Answers path questions on Windows: the separator, the folder of the module holding this code,
 * the per-user local settings and documents folders, and whether a path exists. It also creates
 * chains of folders and empty files. Folders come back as UTF-8 ending in a backslash, or empty
 * when the shell cannot name them.
 */
#include "platform/Paths.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform
{
namespace
{
std::string ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's current location, including any redirection. Any
    // failure gives an empty string.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    {
        return {};
    }
    std::string folder = ToUtf8(path);
    if (!folder.empty() && folder.back() != '\\')
    {
        folder += '\\';
    }
    return folder;
}
} // namespace

char PathSeparator()
{
    return '\\';
}

std::string LibraryFolder()
{
    HMODULE module = nullptr;
    // Passing an address inside this function names the module that contains this code, not the
    // process's executable. UNCHANGED_REFCOUNT means there is nothing to free afterwards.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LibraryFolder), &module);
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the name was truncated, so the current folder is used as a
    // fallback.
    if (length == 0 || length >= MAX_PATH)
    {
        return ".\\";
    }
    std::string full = ToUtf8(path);
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? ".\\" : full.substr(0, slash + 1);
}

std::string UserSettingsFolder()
{
    return ShellFolder(CSIDL_LOCAL_APPDATA);
}

std::string DocumentsFolder()
{
    return ShellFolder(CSIDL_PERSONAL);
}

bool PathExists(const std::string& path)
{
    return !path.empty() && GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolder(const std::string& path)
{
    if (path.empty())
    {
        return false;
    }
    // Each missing level from the top down; the drive or share at the start already exists.
    const std::wstring wide = ToWide(path);
    // The search starts at index 1, so a leading separator is not taken as a level. For "C:\a\b",
    // the levels are "C:" (skipped), then "C:\a", then "C:\a\b", where npos gives the whole
    // string.
    for (size_t separator = wide.find_first_of(L"\\/", 1);;
         separator = wide.find_first_of(L"\\/", separator + 1))
    {
        const std::wstring level = wide.substr(0, separator);
        if (!level.empty() && level.back() != L':' && level.back() != L'\\' &&
            level.back() != L'/' && GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES)
        {
            // A failure here is ignored; the final check decides the result.
            CreateDirectoryW(level.c_str(), nullptr);
        }
        if (separator == std::wstring::npos)
        {
            break;
        }
    }
    // The call succeeds whenever the path is now a directory, whether it was made here or already
    // existed.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateEmptyFile(const std::string& path)
{
    // OPEN_ALWAYS leaves an existing file's contents alone, so an existing file also counts as
    // success.
    HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    CloseHandle(file);
    return true;
}
} // namespace platform
