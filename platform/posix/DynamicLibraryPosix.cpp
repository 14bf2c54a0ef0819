#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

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

bool DynamicLibrary::openNative(const std::string& path)
{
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

void DynamicLibrary::closeNative() noexcept
{
    dlclose(mHandle);
}

void* DynamicLibrary::symbolNative(const char* name)
{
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
