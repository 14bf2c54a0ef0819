/*
 * Supplies the default plug-in path under $HOME/.vst, using the current directory when HOME is
 * unset, and prints prefixed errors on standard error.
 */
#include "cli/Commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vantrel::host
{

std::string defaultPluginPath()
{
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = home != nullptr ? home : ".";
    return (base / ".vst" / "vantrel.so").string();
}

void reportError(const std::string& message)
{
    std::fprintf(stderr, "vantrel-render: %s\n", message.c_str());
}

} // namespace vantrel::host
