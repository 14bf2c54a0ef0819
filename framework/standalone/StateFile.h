#pragma once
// The standalone program's memory between sessions: the whole bank and the current program,
// kept as a bank file (.fxb) in the settings folder. A bank file is what the plug-ins read and
// write, so the same file also loads into the plug-in, and it is written in one step (a
// temporary file renamed over the old one), so a crash never leaves half a state.

#include <string>

class IPlugBase;

namespace standalone
{
enum class StateLoad
{
    Absent, // no state kept yet: the plug-in's startup bank stands
    Loaded, // bank and current program as they were
    Damaged // a file that is no bank of this plug-in: set aside, the startup bank stands
};

// [main thread] Stores the live values into the current program first, as a host saving its
// session does, then writes the bank and the current program's number. False when the file
// cannot be written (the old one is then untouched).
bool saveState(IPlugBase& plug, const std::string& path);

// [main thread] Restores what saveState wrote. A damaged file is renamed to path + ".damaged"
// (replacing an older one), so the next save does not destroy what may still be rescued.
StateLoad loadState(IPlugBase& plug, const std::string& path);
} // namespace standalone
