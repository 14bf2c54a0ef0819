#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform
{

namespace
{
std::string lastDlError(const char* fallback)
{
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string(fallback);
}
} // namespace

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : mHandle(std::exchange(other.mHandle, nullptr)), mError(std::move(other.mError))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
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
    dlerror(); // forget any failure left from before
    // RTLD_LOCAL keeps the library's symbols out of the way of the next library we load.
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr)
    {
        mError = lastDlError("the library could not be loaded");
        return false;
    }
    return true;
}

void DynamicLibrary::close() noexcept
{
    if (mHandle != nullptr)
    {
        dlclose(mHandle);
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
    dlerror();
    void* address = dlsym(mHandle, name);
    if (address == nullptr)
    {
        mError = lastDlError("symbol not found");
        return nullptr;
    }
    return address;
}

} // namespace platform
