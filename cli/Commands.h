// The subcommands of vantrel-render. Each takes the arguments after its name and returns the
// process exit status.
#pragma once

#include <string>
#include <vector>

namespace vantrel::host
{

// Exit statuses: 0 success, 1 failure at run time, 2 wrong usage.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int runInfo(const std::vector<std::string>& arguments);
int runRender(const std::vector<std::string>& arguments);
int runBench(const std::vector<std::string>& arguments);
int runPrograms(const std::vector<std::string>& arguments);
int runRenderPrograms(const std::vector<std::string>& arguments);
int runValidate(const std::vector<std::string>& arguments);
int runScreenshot(const std::vector<std::string>& arguments);

// The plug-in `info` and `bench` use when none is named: our own, installed for the user.
std::string defaultPluginPath();

// Prints "vantrel-render: <message>" on standard error.
void reportError(const std::string& message);

} // namespace vantrel::host
