#pragma once
// The editor's window as the operating system gives it: a child of the window the host hands
// over, showing the panel's raster and reporting the mouse and the keyboard. One backend per
// system (X11, Win32) and one without a display (headless) implement it; the graphics layer
// sees only this interface.
//
// Everything here runs on the host's user-interface thread. A backend never runs a thread of
// its own: the host's idle calls pump its events (pumpEvents), and the redraw timer is driven
// from the same place, so no event ever arrives while the plug-in's other code runs.

#include <cstdint>
#include <memory>

namespace platform
{
class UserInterface;

// A rectangle in panel pixels: left and top inclusive, right and bottom exclusive.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A view of the panel's pixels: 32-bit 0xAARRGGBB words (native byte order), rows of stride
// words. The panel is opaque (its background covers it), so alpha can be ignored on screen.
struct RasterView
{
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Which buttons and keys were down when an event happened.
struct InputModifiers
{
    bool left = false;
    bool right = false;
    bool middle = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// Keys the editor understands by name; every other key arrives as its Unicode code point.
enum class EditorKey : int32_t
{
    None = 0,
    Escape = -1,
    Enter = -2,
    Backspace = -3,
    Delete = -4,
    Tab = -5,
    Left = -6,
    Right = -7,
    Up = -8,
    Down = -9,
    Home = -10,
    End = -11
};

// What the window tells the editor. Coordinates are panel pixels (0, 0 = top left).
class EditorEventSink
{
  public:
    virtual ~EditorEventSink() = default;
    virtual void onMouseDown(int x, int y, const InputModifiers& mods) = 0;
    virtual void onMouseUp(int x, int y, const InputModifiers& mods) = 0;
    // Movement with no button held.
    virtual void onMouseMove(int x, int y, const InputModifiers& mods) = 0;
    // Movement with a button held; dx, dy since the last move or press.
    virtual void onMouseDrag(int x, int y, int dx, int dy, const InputModifiers& mods) = 0;
    // A second press soon after a first at about the same place; sent instead of onMouseDown.
    virtual void onMouseDoubleClick(int x, int y, const InputModifiers& mods) = 0;
    // delta: 120 per notch, positive away from the user.
    virtual void onMouseWheel(int x, int y, const InputModifiers& mods, int delta) = 0;
    // key: an EditorKey value (negative) or a Unicode code point. True when used.
    virtual bool onKeyDown(int x, int y, int32_t key) = 0;
    // The pointer left the panel.
    virtual void onMouseOut() = 0;
    // The window was exposed: the backend wants the whole panel shown again.
    virtual void onExposed() = 0;
};

class EditorWindow
{
  public:
    virtual ~EditorWindow() = default;

    // [UI thread] Opens the panel as a child of the host's window (an X11 Window id or an
    // HWND, as the host passed it; nullptr makes a top-level window where the backend can).
    // Events go to sink until close(). False when no window could be made.
    virtual bool open(void* parent, int width, int height, EditorEventSink* sink) = 0;
    // [UI thread] Closes the window, ending any menu or text entry that is up; safe to call
    // when not open, and after the host has already destroyed the parent window.
    virtual void close() = 0;
    // [UI thread]
    virtual bool isOpen() const = 0;
    // [UI thread] The native handle of the panel window (nullptr when closed).
    virtual void* nativeHandle() const = 0;
    // [UI thread] Shows these rectangles of the raster on screen (the rest is unchanged).
    virtual void present(const RasterView& raster, const PixelRect* rects, int count) = 0;
    // [UI thread] Makes the open window width x height pixels (the panel's zoom changed and
    // the host has made room); the panel is presented anew afterwards. False when it cannot.
    virtual bool resize(int width, int height) = 0;
    // [UI thread] The panel's zoom in percent: menus, text entry and message boxes the backend
    // draws itself are drawn at that size too (system-drawn ones follow the system's scale).
    virtual void setZoom(int percent) { (void)percent; }
    // [UI thread] Delivers the events that arrived since the last call (the host's idle).
    virtual void pumpEvents() = 0;
    // [UI thread] Menus, text entry, dialogs and message boxes over this window.
    virtual UserInterface& userInterface() = 0;
    // [any thread] Ends the menu or box that is up, as if the user dismissed it, so the UI
    // thread returns from it (a host closing the editor from another thread must not wait for
    // a person). Backends whose system menus cannot be ended from outside do nothing.
    virtual void dismissModal() {}
};

// [UI thread] A window of the backend linked into this binary (each backend library defines
// it: x11 in the Linux plug-in, win32 in the DLL, headless in tests and tools).
std::unique_ptr<EditorWindow> CreateEditorWindow();

// [UI thread] How much the desktop enlarges what it shows: 1 at 96 dots per inch, 2 on a
// doubled screen. Linux: the larger of the X resources' "Xft.dpi" / 96 and GDK_SCALE; Windows:
// the DPI of the primary monitor / 96; 1 when the desktop says nothing (and without a display,
// in the headless backend). Defined by each window backend, beside CreateEditorWindow.
double DesktopScale();
} // namespace platform
