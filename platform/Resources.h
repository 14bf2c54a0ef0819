#pragma once
// Resources stored inside the plug-in library, found by type and name (the factory bank, the
// editor's artwork). Linux: embedded into the library at build time; Windows: the DLL's own
// resources.

#include <cstddef>
#include <cstdint>

namespace platform
{
struct ResourceData
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// True when the library holds a resource of that type and name.
bool FindLibraryResource(const char* type, const char* name, ResourceData* out);
} // namespace platform

// What the build embeds on Linux: a table generated from the resource files.
struct EmbeddedResource
{
    const char* type;
    const char* name;
    const uint8_t* data;
    size_t size;
};
