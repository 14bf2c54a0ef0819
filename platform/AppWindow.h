#pragma once
// A program's own top-level window, for a standalone instrument: it carries the title and
// holds the editor's window as a host's window does, at the panel's fixed size; the window
// manager's close button asks the program to quit.

#include <memory>
#include <string>

namespace platform
{
class AppWindow
{
  public:
    virtual ~AppWindow() = default;

    // [main thread] A new, mapped window of width x height titled `title`, or nullptr with
    // the reason in `whyNot` (no display, no window system in this build).
    static std::unique_ptr<AppWindow> create(const std::string& title, int width, int height,
                                             std::string& whyNot);

    // [main thread] The handle an editor opens its window in (an X11 Window id).
    virtual void* handle() = 0;
    // [main thread] The window takes a new fixed size at once (the panel at another zoom); the
    // window manager learns it too, so the user cannot drag it to another. False when the
    // window is gone or the size is nonsense.
    virtual bool resize(int width, int height) = 0;
    // [main thread] Takes the window system's news about this window (between idle calls).
    virtual void pump() = 0;
    // [main thread] True once the user closed the window (its close button, the window
    // manager's close command) or the window went away.
    virtual bool closeRequested() const = 0;
};
} // namespace platform
