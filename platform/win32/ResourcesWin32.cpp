/*
 * Finds a resource by type and name in the module that contains this code, not the host's
 * executable, and hands back a pointer to its bytes and their size. The module is found from the
 * address of FindLibraryResource itself, without adding a reference.
 */
#include "platform/Resources.h"

#include <windows.h>

namespace platform
{
bool FindLibraryResource(const char* type, const char* name, ResourceData* out)
{
    if (!type || !name || !out)
    {
        return false;
    }
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&FindLibraryResource), &module);
    HRSRC resource = ::FindResourceA(module, name, type);
    if (!resource)
    {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded)
    {
        return false;
    }
    out->data = static_cast<const uint8_t*>(LockResource(loaded));
    out->size = SizeofResource(module, resource);
    return out->data != nullptr;
}
} // namespace platform
