#pragma once
// Shared set-up of the fuzz targets: a private settings folder (the user's own configuration is
// never touched), one instrument kept for the whole run, and a scratch file for the readers that
// take a path.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "instrument/Vantrel.h"

namespace fuzz
{
inline const std::string& Folder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/vantrel-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string path = made ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        setenv("HOME", path.c_str(), 1);
        return path;
    }();
    return folder;
}

inline Vantrel& Instrument()
{
    Folder();
    static const std::unique_ptr<Vantrel> plug = []
    {
        auto made = std::make_unique<Vantrel>();
        made->FillEmptySlots("Empty");
        return made;
    }();
    return *plug;
}

// Writes the input to a file of the given name in the private folder and returns its path.
inline std::string Scratch(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/" + name;
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
        {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    return path;
}
} // namespace fuzz
