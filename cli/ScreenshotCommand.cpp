// `screenshot`: opens a plug-in's editor in a window of our own (on the current X display, or
// on the Windows desktop), lets it draw, and writes what the window shows as a PNG: a picture
// of any VST 2.4 editor without a host.
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/OptionTable.h"
#include "hostkit/PluginHost.h"
#include "platform/EditorParent.h"
#include "platform/png/PngFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vantrel::host
{

namespace
{
const char* const kAbout =
    "usage: vantrel-render screenshot PLUGIN OUT.png [--program N] [--zoom 100|150|200]\n"
    "\n"
    "Opens the plug-in's editor in a window (on Linux on the X display named by DISPLAY),\n"
    "lets it draw for a moment and writes the editor's picture to OUT.png.\n";

// Idle calls before the picture is taken, and the time between them: an editor that redraws
// on a timer (25 times a second is usual) draws at least twice.
constexpr int kIdleCalls = 12;
constexpr int kIdleIntervalMs = 20;

} // namespace

int runScreenshot(const std::vector<std::string>& arguments)
{
    std::vector<std::string> plain;
    int64_t program = -1;
    int64_t zoom = 0;
    const OptionTable table(
        "screenshot", kAbout,
        {{
            {"--program", "N", "shows program N (from 0) instead of the plug-in's first",
             wholeNumber(program, 0, kNoUpperBound, "a program number")},
            {"--zoom", "P",
             "asks the editor to draw at P percent (the host's content scale P/100,\n"
             "which editors that cannot scale ignore)",
             readWith(
                 [&zoom](const std::string& text)
                 { return parseInt(text, zoom) && (zoom == 100 || zoom == 150 || zoom == 200); },
                 "100, 150 or 200")},
        }},
        allPlain(plain));
    if (const std::optional<int> status = table.read(arguments))
    {
        return *status;
    }
    if (plain.size() != 2)
    {
        reportError("screenshot: give the plug-in and the PNG file to write");
        const std::string help = table.help();
        std::fwrite(help.data(), 1, help.size(), stderr);
        return kExitUsage;
    }

    PluginHost host;
    if (!host.load(plain[0]))
    {
        reportError(host.error());
        return kExitFailure;
    }
    if ((host.effect().flags & effFlagsHasEditor) == 0)
    {
        reportError("screenshot: '" + plain[0] + "' has no editor");
        return kExitFailure;
    }
    if (program >= 0)
    {
        if (program >= host.effect().numPrograms)
        {
            reportError("screenshot: the plug-in has " + std::to_string(host.effect().numPrograms) +
                        " programs; there is no program " + std::to_string(program));
            return kExitUsage;
        }
        host.setProgram(static_cast<int32_t>(program));
    }
    if (zoom > 0)
    {
        // effVendorSpecific 'PreS' 'AeCs': the content scale hosts send for the editor.
        host.dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr,
                      static_cast<float>(zoom) / 100.0f);
    }
    ERect* rect = nullptr;
    host.dispatch(effEditGetRect, 0, 0, &rect);
    const int width = rect != nullptr ? rect->right - rect->left : 0;
    const int height = rect != nullptr ? rect->bottom - rect->top : 0;
    if (width <= 0 || height <= 0)
    {
        reportError("screenshot: the plug-in does not say how large its editor is");
        return kExitFailure;
    }
    // The parent as large as the editor at least; the picture is read from it.
    std::string whyNot;
    auto parent = platform::EditorParent::create(
        whyNot, std::max(width, platform::EditorParent::kDefaultWidth),
        std::max(height, platform::EditorParent::kDefaultHeight));
    if (!parent)
    {
        reportError("screenshot: cannot open a window for the editor: " + whyNot);
        return kExitFailure;
    }
    // Many editors answer 0 even when they opened: the picture shows what happened.
    host.dispatch(effEditOpen, 0, 0, parent->handle());
    for (int i = 0; i < kIdleCalls; ++i)
    {
        host.dispatch(effEditIdle);
        parent->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleIntervalMs));
    }
    std::vector<uint32_t> pixels;
    const bool grabbed = parent->grab(0, 0, width, height, pixels);
    host.dispatch(effEditClose);
    parent->pump();
    if (!grabbed)
    {
        reportError("screenshot: cannot read the editor's window (" + std::to_string(width) +
                    " x " + std::to_string(height) + ")");
        return kExitFailure;
    }
    std::string error;
    if (!platform::WritePngFile(plain[1], {pixels.data(), width, height, width}, &error))
    {
        reportError("screenshot: " + error);
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace vantrel::host
