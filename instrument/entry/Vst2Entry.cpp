// The VST 2.4 library's entry points: a host calls one of them once per instance. This file
// picks the binding of this binary; the instrument itself knows no plug-in format.

#include <memory>

#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "platform/ProcessLock.h"

#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))

VANTREL_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    // Instances are created one at a time in a process.
    platform::ProcessLock lock;
    try
    {
        auto plug = std::make_unique<Vantrel>();
        AEffect* effect = IPlugVST::Create(host, *plug);
        // From here the host owns the instance: its effClose deletes it.
        plug.release();
        return effect;
    }
    catch (...)
    {
        return nullptr;
    }
}

// The older entry name "main", which some hosts still look for, is the same function: the
// link gives VSTPluginMain that second exported name (a linker alias on Linux, the .def file on
// Windows), because C++ reserves the name main for the program's own entry.
