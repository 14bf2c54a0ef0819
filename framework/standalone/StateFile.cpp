#include "framework/standalone/StateFile.h"

#include <cstdio>

#include "framework/IPlugBase.h"
#include "platform/Paths.h"

namespace standalone
{
bool saveState(IPlugBase& plug, const std::string& path)
{
    // The edits of the program being played stay in its slot, as when a host saves its
    // session or the panel selects another program.
    plug.ModifyCurrentPreset();
    return plug.SaveBankFile(path);
}

StateLoad loadState(IPlugBase& plug, const std::string& path)
{
    if (!platform::PathExists(path))
    {
        return StateLoad::Absent;
    }
    if (plug.LoadBankFileWithCurrentProgram(path))
    {
        return StateLoad::Loaded;
    }
    const std::string aside = path + ".damaged";
    std::remove(aside.c_str());
    std::rename(path.c_str(), aside.c_str());
    return StateLoad::Damaged;
}
} // namespace standalone
