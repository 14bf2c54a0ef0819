// A window for a plug-in's editor to open in. VST 2.4 editors embed themselves in a window
// the host gives them (an X11 window on Linux), so the editor check needs one of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

class EditorParent
{
  public:
    virtual ~EditorParent() = default;

    // The parent's size unless asked for another: larger than most editors.
    static constexpr int kDefaultWidth = 1200;
    static constexpr int kDefaultHeight = 800;

    // [main thread] A new, mapped parent window of width x height, or nullptr with the reason
    // in `whyNot` (no display to open one on, or no window system in this build).
    static std::unique_ptr<EditorParent> create(std::string& whyNot, int width = kDefaultWidth,
                                                int height = kDefaultHeight);

    // [main thread] The handle effEditOpen takes.
    virtual void* handle() = 0;
    // [main thread] Lets the window system deliver what is pending (between idle calls).
    virtual void pump() = 0;
    // [main thread] What the window shows in the rectangle at x, y of width x height (the
    // editor inside included), as 0xFFRRGGBB pixels row by row. False when it cannot be read.
    virtual bool grab(int x, int y, int width, int height, std::vector<uint32_t>& pixels)
    {
        (void)x;
        (void)y;
        (void)width;
        (void)height;
        pixels.clear();
        return false;
    }
};

} // namespace platform
