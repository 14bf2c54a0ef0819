#pragma once
// An Xvfb server of the test binary's own, on a display number nobody uses, started on first
// use and stopped when the binary ends. DISPLAY points at it while it runs.

#include <string>

namespace x11_test
{
// The display's name (":N"), or empty with the reason in whyNot (Xvfb missing, no free number,
// the server would not start).
std::string StartVirtualDisplay(std::string& whyNot);
} // namespace x11_test
