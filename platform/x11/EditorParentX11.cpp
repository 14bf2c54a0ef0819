// An X11 parent window, with libX11 loaded at run time: vantrel-render needs no X11 headers
// or libraries to build, and runs where there is no X11 at all.
#include "platform/EditorParent.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform
{

namespace
{
// The few Xlib entry points used, by their published signatures (a Window is an XID, an
// unsigned long; a Display is opaque to us).
using Window = unsigned long;
using OpenDisplay = void* (*)(const char*);
using CloseDisplay = int (*)(void*);
using DefaultRootWindow = Window (*)(void*);
using CreateSimpleWindow = Window (*)(void*, Window, int, int, unsigned, unsigned, unsigned,
                                      unsigned long, unsigned long);
using WindowCall = int (*)(void*, Window);
using Flush = int (*)(void*);
using Sync = int (*)(void*, int);

// The parent's size: larger than most editors, which size the window themselves anyway.
constexpr unsigned kWidth = 1200;
constexpr unsigned kHeight = 800;

class X11Parent final : public EditorParent
{
  public:
    X11Parent(void* library, void* display) : mLibrary(library), mDisplay(display) {}

    bool open()
    {
        auto root = reinterpret_cast<DefaultRootWindow>(dlsym(mLibrary, "XDefaultRootWindow"));
        auto create = reinterpret_cast<CreateSimpleWindow>(dlsym(mLibrary, "XCreateSimpleWindow"));
        auto map = reinterpret_cast<WindowCall>(dlsym(mLibrary, "XMapWindow"));
        mDestroy = reinterpret_cast<WindowCall>(dlsym(mLibrary, "XDestroyWindow"));
        mFlush = reinterpret_cast<Flush>(dlsym(mLibrary, "XFlush"));
        mSync = reinterpret_cast<Sync>(dlsym(mLibrary, "XSync"));
        mClose = reinterpret_cast<CloseDisplay>(dlsym(mLibrary, "XCloseDisplay"));
        if (root == nullptr || create == nullptr || map == nullptr || mDestroy == nullptr ||
            mFlush == nullptr || mSync == nullptr || mClose == nullptr)
        {
            return false;
        }
        mWindow = create(mDisplay, root(mDisplay), 0, 0, kWidth, kHeight, 0, 0, 0);
        if (mWindow == 0)
        {
            return false;
        }
        map(mDisplay, mWindow);
        mSync(mDisplay, 0);
        return true;
    }

    ~X11Parent() override
    {
        if (mWindow != 0)
        {
            mDestroy(mDisplay, mWindow);
            mSync(mDisplay, 0);
        }
        if (mClose != nullptr)
        {
            mClose(mDisplay);
        }
        dlclose(mLibrary);
    }

    void* handle() override { return reinterpret_cast<void*>(mWindow); }
    void pump() override { mSync(mDisplay, 0); }

  private:
    void* mLibrary;
    void* mDisplay;
    Window mWindow = 0;
    WindowCall mDestroy = nullptr;
    Flush mFlush = nullptr;
    Sync mSync = nullptr;
    CloseDisplay mClose = nullptr;
};
} // namespace

std::unique_ptr<EditorParent> EditorParent::create(std::string& whyNot)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        whyNot = "no X display to open it on (DISPLAY is not set)";
        return nullptr;
    }
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        whyNot = "libX11.so.6 is not installed";
        return nullptr;
    }
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    void* connection = openDisplay != nullptr ? openDisplay(display) : nullptr;
    if (connection == nullptr)
    {
        dlclose(library);
        whyNot = std::string("cannot open the X display '") + display + "'";
        return nullptr;
    }
    auto parent = std::make_unique<X11Parent>(library, connection);
    if (!parent->open())
    {
        whyNot = "cannot create an X11 window";
        return nullptr;
    }
    return parent;
}

} // namespace platform
