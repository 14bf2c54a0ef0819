#pragma once
// Xlib, loaded at run time and shared by everything that opens an X11 window (the editor's
// window, the parent window the validator and vantrel-render give a plug-in): a program or
// plug-in built with it loads and runs where there is no X11 at all, and the error handler that
// keeps a vanished window from ending the host is written once.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's "None" would turn every enumerator of that name into a number; the value 0 is
// written out where Xlib wants it.
#undef None

#include <string>

namespace platform::x11
{
// The Xlib entry points used, by their published signatures.
struct Api
{
    decltype(&XOpenDisplay) OpenDisplay;
    decltype(&XCloseDisplay) CloseDisplay;
    decltype(&XDefaultScreen) GetDefaultScreen;
    decltype(&XRootWindow) GetRootWindow;
    decltype(&XDefaultVisual) GetDefaultVisual;
    decltype(&XDefaultDepth) GetDefaultDepth;
    decltype(&XDefaultColormap) GetDefaultColormap;
    decltype(&XCreateWindow) CreateWindow;
    decltype(&XDestroyWindow) DestroyWindow;
    decltype(&XMapWindow) MapWindow;
    decltype(&XMapRaised) MapRaised;
    decltype(&XUnmapWindow) UnmapWindow;
    decltype(&XSelectInput) SelectInput;
    decltype(&XPending) Pending;
    decltype(&XNextEvent) NextEvent;
    decltype(&XFlush) Flush;
    decltype(&XSync) Sync;
    decltype(&XCreateGC) CreateGC;
    decltype(&XFreeGC) FreeGC;
    decltype(&XCreateImage) CreateImage;
    decltype(&XPutImage) PutImage;
    decltype(&XGetImage) GetImage;
    decltype(&XGetWindowAttributes) GetWindowAttributes;
    decltype(&XSetErrorHandler) SetErrorHandler;
    decltype(&XLookupString) LookupString;
    decltype(&XTranslateCoordinates) TranslateCoordinates;
    decltype(&XGrabPointer) GrabPointer;
    decltype(&XUngrabPointer) UngrabPointer;
    decltype(&XGrabKeyboard) GrabKeyboard;
    decltype(&XUngrabKeyboard) UngrabKeyboard;
    decltype(&XSetInputFocus) SetInputFocus;
    decltype(&XInternAtom) InternAtom;
    decltype(&XSetWMProtocols) SetWMProtocols;
    decltype(&XStoreName) StoreName;
    decltype(&XSetTransientForHint) SetTransientForHint;
    decltype(&XMoveWindow) MoveWindow;
    decltype(&XFree) Free;
    decltype(&XSendEvent) SendEvent;
    decltype(&XQueryTree) QueryTree;
    decltype(&XKeysymToKeycode) KeysymToKeycode;
    decltype(&XConnectionNumber) GetConnectionNumber;
    decltype(&XDisplayWidth) GetDisplayWidth;
    decltype(&XDisplayHeight) GetDisplayHeight;
    decltype(&XResizeWindow) ResizeWindow;
    decltype(&XSetWMNormalHints) SetWMNormalHints;
    decltype(&XResourceManagerString) GetResourceManagerString;
};

// [any thread] Xlib, loaded once per process (and kept), or nullptr with the reason.
const Api* LoadApi(std::string& whyNot);

// One connection to the X server, owned by one window or tool. Errors about requests made on
// it (a window the host destroyed first, above all) are noted and ignored instead of ending the
// process; errors on the host's own connections still reach the host's handler.
class Connection
{
  public:
    // Opens $DISPLAY; check ok() and whyNot().
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return mDisplay != nullptr; }
    const std::string& whyNot() const { return mWhyNot; }
    const Api& api() const { return *mApi; }
    Display* display() const { return mDisplay; }
    Window root() const;
    int screen() const;

    // A window of width x height at x, y in parent (0: the root window), showing the given
    // events. overrideRedirect: placed by us, untouched by the window manager (menus).
    Window createWindow(Window parent, int x, int y, int width, int height, long eventMask,
                        bool overrideRedirect = false);
    // Waits up to timeoutMs for an event to arrive; true when one is pending.
    bool waitForEvent(int timeoutMs);
    // How many protocol errors arrived on this connection so far (they were ignored).
    int errorCount() const;

  private:
    const Api* mApi = nullptr;
    Display* mDisplay = nullptr;
    std::string mWhyNot;
};

// Converts 0xAARRGGBB pixels to what an image of this visual holds, for XPutImage; and back.
// Only TrueColor visuals of 24 or 32 bits are supported (what every X server offers today).
bool VisualIsRgb888(const Visual* visual, int depth);
} // namespace platform::x11
