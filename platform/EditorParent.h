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
    // [main thread] A press and release of the first button at x, y of the window (an editor
    // sits at its top left), delivered to the deepest window there as the window system would
    // deliver them. False when clicks cannot be sent here.
    virtual bool click(int x, int y)
    {
        (void)x;
        (void)y;
        return false;
    }
    // [any thread] Destroys the window, as a host closing it does, from a connection of its
    // own and without waiting for an answer: a menu or dialog the editor ties to the window
    // ends, and this call cannot be held up by it.
    virtual void destroyFromAnyThread() {}
    // [main thread] A new window in place of one destroyed, on the same connections (a window
    // system may refuse connections opened and closed in quick succession). False when none
    // could be made.
    virtual bool renew() { return false; }
};

} // namespace platform
