// A loaded shared library (.so / .dll) that closes itself, with readable error texts.
#pragma once

#include <string>

namespace platform
{

class DynamicLibrary
{
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // [any thread] Loads the library at a UTF-8 path, closing any library held before.
    // All its references are resolved now, so a missing dependency fails here and not at
    // the first call. On failure returns false and error() says why.
    bool open(const std::string& path);

    // [any thread] Unloads the library; every address found through it becomes invalid.
    void close() noexcept;

    // [any thread]
    bool isOpen() const noexcept { return mHandle != nullptr; }

    // [any thread] The address of an exported symbol, or nullptr (error() then says why).
    void* symbol(const char* name);

    // [any thread] The text of the last failure of open() or symbol().
    const std::string& error() const noexcept { return mError; }

  private:
    // The operating system's own part (DynamicLibraryPosix.cpp, DynamicLibraryWin32.cpp): open
    // a non-empty path, close an open library, find a symbol in it; failures set mError.
    bool openNative(const std::string& path);
    void closeNative() noexcept;
    void* symbolNative(const char* name);

    void* mHandle = nullptr;
    std::string mError;
};

} // namespace platform
