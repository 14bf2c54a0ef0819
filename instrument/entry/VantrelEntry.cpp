// The library's entry points: a host calls one of them once per instance.

#include "instrument/Vantrel.h"
#include "platform/ProcessLock.h"

#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))

VANTREL_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    // Instances are created one at a time in a process.
    platform::ProcessLock lock;
    try
    {
        auto* plug = new Vantrel(host);
        return plug->FinishCreation();
    }
    catch (...)
    {
        return nullptr;
    }
}

// The older entry name "main", which some hosts still look for, is the same function: the
// link gives VSTPluginMain that second exported name (a linker alias on Linux, the .def file on
// Windows), because C++ reserves the name main for the program's own entry.
