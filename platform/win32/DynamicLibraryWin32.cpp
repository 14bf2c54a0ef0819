/*
 * Loads a Windows DLL from a UTF-8 path, finds its exported symbols and frees it, as the native
 * side of DynamicLibrary. openNative converts the path to UTF-16, loads the module with the
 * system's error dialogs turned off, and keeps the handle in mHandle for symbolNative and
 * closeNative. Each failure leaves an English message in mError, built from the system's text for
 * the error code.
 */
#include "platform/DynamicLibrary.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace platform
{

namespace
{
// Paths arrive as UTF-8; the wide Windows functions take UTF-16.
bool toUtf16(const std::string& text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
    {
        return true;
    }
    const int size = static_cast<int>(text.size());
    // The first pass, with no buffer, only counts the UTF-16 units needed. MB_ERR_INVALID_CHARS
    // makes a malformed byte sequence fail with 0 instead of being replaced. For example, the two
    // bytes of "é" count as one unit.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    // A result of 0 means the text is not valid UTF-8 or the conversion failed, and openNative
    // reports this as a bad path.
    if (length <= 0)
    {
        return false;
    }
    wide.resize(static_cast<size_t>(length));
    // Because the length is passed explicitly, no terminator is written, and std::wstring keeps
    // its own. Success requires the second pass to fill exactly the counted length.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                               length) == length;
}

std::string toUtf8(const wchar_t* wide, int length)
{
    // This uses the same count-then-fill pattern, but with flags 0, so unpaired UTF-16 is replaced
    // rather than rejected. A failed count gives an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
    {
        return {};
    }
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
    return text;
}

std::string systemMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    // ALLOCATE_BUFFER makes the system allocate the text and store its pointer through &buffer,
    // which is why LocalFree below is needed. IGNORE_INSERTS leaves placeholders such as "%1" in
    // the text, and openNative fills those in.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr)
    {
        text = toUtf8(buffer, static_cast<int>(length));
    }
    if (buffer != nullptr)
    {
        LocalFree(buffer);
    }
    // The system's texts end in a line break and often a full stop.
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    {
        text.pop_back();
    }
    if (text.empty())
    {
        // If there is no text for the code, the result still carries the numeric code, so a
        // message is never empty.
        text = "Windows error " + std::to_string(code);
    }
    return text;
}
} // namespace

bool DynamicLibrary::openNative(const std::string& path)
{
    std::wstring widePath;
    if (!toUtf16(path, widePath))
    {
        mError = "the path is not valid UTF-8";
        return false;
    }
    // A missing dependency must come back as an error, not as a dialog box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryW(widePath.c_str());
    // The error is read before SetThreadErrorMode runs again, because that call could overwrite
    // it.
    const DWORD code = GetLastError();
    // The mode is per-thread and restored at once, so only this load runs with the dialogs off.
    SetThreadErrorMode(previousMode, nullptr);
    if (module == nullptr)
    {
        mError = systemMessage(code);
        // Some of the system's texts hold a "%1" for the file in question.
        const size_t insert = mError.find("%1");
        if (insert != std::string::npos)
        {
            // Only the first "%1" is replaced.
            mError.replace(insert, 2, "the file");
        }
        return false;
    }
    // The handle is kept untyped, and closeNative and symbolNative cast it back to HMODULE.
    mHandle = reinterpret_cast<void*>(module);
    return true;
}

void DynamicLibrary::closeNative() noexcept
{
    // FreeLibrary drops one reference, and the module unloads only when its count reaches zero.
    // mHandle is not cleared here.
    FreeLibrary(reinterpret_cast<HMODULE>(mHandle));
}

void* DynamicLibrary::symbolNative(const char* name)
{
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(mHandle), name);
    if (address == nullptr)
    {
        // The symbol name is prefixed so the message says which lookup failed, as in "name: system
        // text".
        mError = std::string(name) + ": " + systemMessage(GetLastError());
        return nullptr;
    }
    return reinterpret_cast<void*>(address);
}

} // namespace platform
