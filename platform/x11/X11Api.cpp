/*
 * Loads libX11 once per process through dlopen and fills an Api table of function pointers.
 * LoadApi hands the table out, and each Connection opens $DISPLAY through it. Every open
 * Connection registers its Display in a mutex-guarded map of error counts. The first Connection to
 * open installs onXError as the process-wide handler, which counts errors on registered displays
 * and passes any other error to the handler that was there before. A Connection's destructor
 * syncs, closes its display and removes its entry.
 */
#include "platform/x11/X11Api.h"

#include <dlfcn.h>
#include <poll.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace platform::x11
{
namespace
{
template <typename Function> bool bind(void* library, const char* name, Function& out)
{
    // Returns true only when the library exports the name.
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

// The outcome of the one load; api is handed out only when ok is true.
struct Loaded
{
    Api api{};
    bool ok = false;
    std::string whyNot;
};

Loaded loadOnce()
{
    Loaded loaded;
    // Never closed: hosts load and unload plug-ins, but Xlib keeps process-wide state (the
    // error handler) that must not point into an unloaded library.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        loaded.whyNot = "libX11.so.6 is not installed";
        return loaded;
    }
    Api& a = loaded.api;
    // The && chain stops at the first missing symbol. Later pointers stay null, but ok stays
    // false, so a partly filled table is never returned.
    const bool all =
        bind(library, "XOpenDisplay", a.OpenDisplay) &&
        bind(library, "XCloseDisplay", a.CloseDisplay) &&
        bind(library, "XDefaultScreen", a.GetDefaultScreen) &&
        bind(library, "XRootWindow", a.GetRootWindow) &&
        bind(library, "XDefaultVisual", a.GetDefaultVisual) &&
        bind(library, "XDefaultDepth", a.GetDefaultDepth) &&
        bind(library, "XDefaultColormap", a.GetDefaultColormap) &&
        bind(library, "XCreateWindow", a.CreateWindow) &&
        bind(library, "XDestroyWindow", a.DestroyWindow) &&
        bind(library, "XMapWindow", a.MapWindow) && bind(library, "XMapRaised", a.MapRaised) &&
        bind(library, "XUnmapWindow", a.UnmapWindow) &&
        bind(library, "XSelectInput", a.SelectInput) && bind(library, "XPending", a.Pending) &&
        bind(library, "XNextEvent", a.NextEvent) && bind(library, "XFlush", a.Flush) &&
        bind(library, "XSync", a.Sync) && bind(library, "XCreateGC", a.CreateGC) &&
        bind(library, "XFreeGC", a.FreeGC) && bind(library, "XCreateImage", a.CreateImage) &&
        bind(library, "XPutImage", a.PutImage) && bind(library, "XGetImage", a.GetImage) &&
        bind(library, "XGetWindowAttributes", a.GetWindowAttributes) &&
        bind(library, "XSetErrorHandler", a.SetErrorHandler) &&
        bind(library, "XLookupString", a.LookupString) &&
        bind(library, "XTranslateCoordinates", a.TranslateCoordinates) &&
        bind(library, "XGrabPointer", a.GrabPointer) &&
        bind(library, "XUngrabPointer", a.UngrabPointer) &&
        bind(library, "XGrabKeyboard", a.GrabKeyboard) &&
        bind(library, "XUngrabKeyboard", a.UngrabKeyboard) &&
        bind(library, "XSetInputFocus", a.SetInputFocus) &&
        bind(library, "XInternAtom", a.InternAtom) &&
        bind(library, "XSetWMProtocols", a.SetWMProtocols) &&
        bind(library, "XStoreName", a.StoreName) &&
        bind(library, "XSetTransientForHint", a.SetTransientForHint) &&
        bind(library, "XMoveWindow", a.MoveWindow) && bind(library, "XFree", a.Free) &&
        bind(library, "XSendEvent", a.SendEvent) && bind(library, "XQueryTree", a.QueryTree) &&
        bind(library, "XKeysymToKeycode", a.KeysymToKeycode) &&
        bind(library, "XConnectionNumber", a.GetConnectionNumber) &&
        bind(library, "XDisplayWidth", a.GetDisplayWidth) &&
        bind(library, "XDisplayHeight", a.GetDisplayHeight) &&
        bind(library, "XResizeWindow", a.ResizeWindow) &&
        bind(library, "XSetWMNormalHints", a.SetWMNormalHints) &&
        bind(library, "XResourceManagerString", a.GetResourceManagerString);
    if (!all)
    {
        loaded.whyNot = "libX11.so.6 lacks an entry point this program needs";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

// The connections this process opened for its windows, with their error counts. Xlib has one
// error handler per process; ours ignores errors on these connections and hands every other
// one to whatever handler was there before (the host's).
std::mutex gConnectionsMutex;
// A function-local static is built on first use, whatever order other static objects are
// initialised in. Each value is that display's error count.
std::unordered_map<Display*, int>& connections()
{
    static std::unordered_map<Display*, int> map;
    return map;
}
// The handler XSetErrorHandler returned when ours was first installed, which may be null. It is
// written only under gConnectionsMutex.
XErrorHandler gPreviousHandler = nullptr;
bool gHandlerInstalled = false;

// The inner scope releases the lock before the previous handler runs, so that handler can open or
// close a Connection without blocking on gConnectionsMutex.
int onXError(Display* display, XErrorEvent* error)
{
    {
        std::lock_guard<std::mutex> lock(gConnectionsMutex);
        auto found = connections().find(display);
        if (found != connections().end())
        {
            ++found->second;
            return 0;
        }
    }
    return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}
} // namespace

const Api* LoadApi(std::string& whyNot)
{
    // The static is initialised once even when threads race on the first call. A failure is cached
    // as well, so every later call reports the same reason.
    static const Loaded loaded = loadOnce();
    if (!loaded.ok)
    {
        whyNot = loaded.whyNot;
        return nullptr;
    }
    return &loaded.api;
}

// On every failure, mDisplay stays null, so ok() is false and mWhyNot holds the reason.
Connection::Connection()
{
    mApi = LoadApi(mWhyNot);
    if (mApi == nullptr)
    {
        return;
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
    {
        mWhyNot = "no X display to open it on (DISPLAY is not set)";
        return;
    }
    mDisplay = mApi->OpenDisplay(name);
    if (mDisplay == nullptr)
    {
        mWhyNot = std::string("cannot open the X display '") + name + "'";
        return;
    }
    std::lock_guard<std::mutex> lock(gConnectionsMutex);
    // The display is registered before the handler is installed, under the same lock, so onXError
    // already recognises this display when it first runs.
    connections()[mDisplay] = 0;
    if (!gHandlerInstalled)
    {
        gPreviousHandler = mApi->SetErrorHandler(onXError);
        gHandlerInstalled = true;
    }
}

Connection::~Connection()
{
    if (mDisplay == nullptr)
    {
        return;
    }
    // Sync first, so errors for requests still pending arrive while the display is in the map and
    // are counted rather than passed to the host's handler.
    mApi->Sync(mDisplay, False);
    mApi->CloseDisplay(mDisplay);
    // The handler stays installed: a host may have set its own since, which chains to ours.
    std::lock_guard<std::mutex> lock(gConnectionsMutex);
    // After XCloseDisplay, a later connection may get the same Display pointer; erasing the entry
    // lets that connection start again at 0.
    connections().erase(mDisplay);
}

Window Connection::root() const
{
    return mApi->GetRootWindow(mDisplay, screen());
}

int Connection::screen() const
{
    return mApi->GetDefaultScreen(mDisplay);
}

// Border width 0, with depth and visual copied from the parent; parent 0 means the root window.
Window Connection::createWindow(Window parent, int x, int y, int width, int height, long eventMask,
                                bool overrideRedirect)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = eventMask;
    attributes.override_redirect = overrideRedirect ? True : False;
    attributes.colormap = mApi->GetDefaultColormap(mDisplay, screen());
    const unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect;
    return mApi->CreateWindow(mDisplay, parent != 0 ? parent : root(), x, y,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                              CopyFromParent, InputOutput, nullptr, mask, &attributes);
}

bool Connection::waitForEvent(int timeoutMs)
{
    // Events already read into Xlib's queue do not make the socket readable, so the queue is
    // checked before polling.
    if (mApi->Pending(mDisplay) > 0)
    {
        return true;
    }
    pollfd fd{};
    fd.fd = mApi->GetConnectionNumber(mDisplay);
    fd.events = POLLIN;
    // The result of poll is not used; Pending is asked again, which also reads whatever has
    // arrived. Following poll's rules, a timeout of -1 waits without limit.
    poll(&fd, 1, timeoutMs);
    return mApi->Pending(mDisplay) > 0;
}

int Connection::errorCount() const
{
    std::lock_guard<std::mutex> lock(gConnectionsMutex);
    auto found = connections().find(mDisplay);
    // A connection that failed to open has no entry, so its count is 0.
    return found != connections().end() ? found->second : 0;
}

bool VisualIsRgb888(const Visual* visual, int depth)
{
    // For example, a 16-bit visual, or a 24-bit one with red and blue swapped, gives false.
    return visual != nullptr && (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
}
} // namespace platform::x11
