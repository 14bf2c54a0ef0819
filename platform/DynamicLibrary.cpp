/*
 * Owns at most one loaded library through mHandle, null meaning none is held; open, close and
 * symbol check that handle, then pass the work to the native functions. Moves hand the handle over
 * and leave the source empty.
 */
#include "platform/DynamicLibrary.h"

#include <utility>

namespace platform
{

DynamicLibrary::~DynamicLibrary()
{
    close();
}

// The source keeps a null handle, so its destructor closes nothing.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : mHandle(std::exchange(other.mHandle, nullptr)), mError(std::move(other.mError))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        // Releases the library held here first, or it would never be closed.
        close();
        mHandle = std::exchange(other.mHandle, nullptr);
        mError = std::move(other.mError);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& path)
{
    close();
    mError.clear();
    if (path.empty())
    {
        mError = "no library path given";
        return false;
    }
    return openNative(path);
}

void DynamicLibrary::close() noexcept
{
    if (mHandle != nullptr)
    {
        closeNative();
        // Nulling the handle makes a second close do nothing.
        mHandle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name)
{
    if (mHandle == nullptr)
    {
        mError = "no library is loaded";
        return nullptr;
    }
    return symbolNative(name);
}

} // namespace platform
