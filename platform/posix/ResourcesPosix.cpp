#include "platform/Resources.h"

#include <cstring>

// Defined by the generated resource table that the plug-in library links in; a program
// without it (a unit test) simply has no resources.
extern "C" const EmbeddedResource* VantrelEmbeddedResources(size_t* count) __attribute__((weak));

namespace platform
{
bool FindLibraryResource(const char* type, const char* name, ResourceData* out)
{
    if (!VantrelEmbeddedResources || !type || !name || !out)
    {
        return false;
    }
    size_t count = 0;
    const EmbeddedResource* table = VantrelEmbeddedResources(&count);
    for (size_t i = 0; table && i < count; ++i)
    {
        if (std::strcmp(table[i].type, type) == 0 && std::strcmp(table[i].name, name) == 0)
        {
            out->data = table[i].data;
            out->size = table[i].size;
            return true;
        }
    }
    return false;
}
} // namespace platform
