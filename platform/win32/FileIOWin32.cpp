/*
 * Reads a whole disk file into memory under a size cap, and writes a file by renaming a fully
 * written temporary copy over it. Both functions take UTF-8 paths, convert them with ToWide and
 * report any failure only as false.
 */
#include "platform/FileIO.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform
{
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, size_t maxSize)
{
    if (path.empty() || !out)
    {
        return false;
    }
    // FILE_SHARE_READ lets other readers in, but an open for writing fails while this handle is
    // open.
    HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    LARGE_INTEGER length{};
    // Only files on disk: a pipe or a device would be waited on.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length) ||
        length.QuadPart < 0 || static_cast<unsigned long long>(length.QuadPart) > maxSize)
    {
        CloseHandle(file);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length.QuadPart));
    size_t done = 0;
    while (done < bytes.size())
    {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(bytes.size() - done);
        // A successful read of 0 bytes means the file ended earlier than its reported size. The
        // loop stops and the buffer is trimmed to what arrived, so the call still returns true.
        if (!ReadFile(file, bytes.data() + done, wanted, &got, nullptr) || got == 0)
        {
            break;
        }
        done += got;
    }
    CloseHandle(file);
    bytes.resize(done);
    *out = std::move(bytes);
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || (!data && size > 0) || size > kMaxFileSize)
    {
        return false;
    }
    const std::wstring target = ToWide(path);
    // A name beside the target that no other writer uses: the process and thread ids.
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                   std::to_wstring(GetCurrentThreadId()) + L".tmp";
    // CREATE_ALWAYS overwrites a leftover temporary file with the same ids, and share mode 0 keeps
    // others out while it is written.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    bool ok = true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (ok && written < size)
    {
        DWORD put = 0;
        const DWORD wanted = static_cast<DWORD>(size - written);
        // Requiring put > 0 keeps a write that makes no progress from looping forever.
        ok = WriteFile(file, bytes + written, wanted, &put, nullptr) && put > 0;
        written += put;
    }
    // The data is flushed before the rename, so the target name never points at unwritten data.
    ok = ok && FlushFileBuffers(file);
    // The handle is closed even after a failure, and it must be closed before MoveFileExW can
    // rename the file.
    ok = CloseHandle(file) && ok;
    // REPLACE_EXISTING lets the rename overwrite the target. WRITE_THROUGH makes the call return
    // only once the move is flushed to disk.
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
    {
        // On any failure the temporary file is removed, and the target is left as it was.
        DeleteFileW(temporary.c_str());
    }
    return ok;
}
} // namespace platform
