// The settings file: the instrument's reading of it, and a write into whatever it holds, which
// must then read back.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantrel& plug = fuzz::Instrument();
    const std::string& file = plug.ConfigurationFilePath();
    if (FILE* out = std::fopen(file.c_str(), "wb"))
    {
        if (size > 0)
        {
            std::fwrite(data, 1, size, out);
        }
        std::fclose(out);
    }
    plug.ReadConfiguration();
    if (platform::ProfileWriteString(file, "MIDI Control", "CC7", "42") &&
        platform::ProfileReadString(file, "MIDI Control", "CC7", "", 64) != "42")
    {
        std::abort();
    }
    platform::ProfileClearSection(file, "Startup Bank");
    return 0;
}
