// The standalone program's top-level window on an X11 display, through the shared run-time
// Xlib. The editor's own window is a child of it, as in a host.
#include "platform/AppWindow.h"
#include "platform/x11/X11Api.h"

namespace platform
{
namespace
{
class X11AppWindow final : public AppWindow
{
  public:
    bool open(const std::string& title, int width, int height, std::string& whyNot)
    {
        if (!mConnection.ok())
        {
            whyNot = mConnection.whyNot();
            return false;
        }
        if (width <= 0 || height <= 0)
        {
            whyNot = "a window needs a size";
            return false;
        }
        const x11::Api& x = mConnection.api();
        Display* display = mConnection.display();
        mWindow = mConnection.createWindow(0, 0, 0, width, height, StructureNotifyMask);
        if (mWindow == 0)
        {
            whyNot = "cannot create an X11 window";
            return false;
        }
        x.StoreName(display, mWindow, title.c_str());
        fixSize(width, height);
        // The window manager's close button sends this message instead of killing the
        // connection, so the program saves its state and quits in order.
        mDeleteAtom = x.InternAtom(display, "WM_DELETE_WINDOW", False);
        x.SetWMProtocols(display, mWindow, &mDeleteAtom, 1);
        x.MapWindow(display, mWindow);
        x.Sync(display, False);
        return true;
    }

    ~X11AppWindow() override
    {
        if (mWindow != 0 && !mGone)
        {
            mConnection.api().DestroyWindow(mConnection.display(), mWindow);
            mConnection.api().Sync(mConnection.display(), False);
        }
    }

    void* handle() override { return reinterpret_cast<void*>(mWindow); }

    bool resize(int width, int height) override
    {
        if (mWindow == 0 || mGone || width <= 0 || height <= 0)
        {
            return false;
        }
        const x11::Api& x = mConnection.api();
        // The hints first: a window manager holding the old fixed size would refuse the new one.
        fixSize(width, height);
        x.ResizeWindow(mConnection.display(), mWindow, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
        x.Flush(mConnection.display());
        return true;
    }

    void pump() override
    {
        const x11::Api& x = mConnection.api();
        Display* display = mConnection.display();
        x.Flush(display);
        while (x.Pending(display) > 0)
        {
            XEvent event;
            x.NextEvent(display, &event);
            if (event.xany.window != mWindow)
            {
                continue;
            }
            if (event.type == ClientMessage &&
                static_cast<Atom>(event.xclient.data.l[0]) == mDeleteAtom)
            {
                mCloseRequested = true;
            }
            else if (event.type == DestroyNotify)
            {
                mGone = true;
                mCloseRequested = true;
            }
        }
    }

    bool closeRequested() const override { return mCloseRequested; }

  private:
    // The panel has one size per zoom: the window manager offers no resizing handles.
    void fixSize(int width, int height)
    {
        XSizeHints hints{};
        hints.flags = PSize | PMinSize | PMaxSize;
        hints.width = hints.min_width = hints.max_width = width;
        hints.height = hints.min_height = hints.max_height = height;
        mConnection.api().SetWMNormalHints(mConnection.display(), mWindow, &hints);
    }

    x11::Connection mConnection;
    Window mWindow = 0;
    Atom mDeleteAtom = 0;
    bool mCloseRequested = false;
    bool mGone = false;
};
} // namespace

std::unique_ptr<AppWindow> AppWindow::create(const std::string& title, int width, int height,
                                             std::string& whyNot)
{
    auto window = std::make_unique<X11AppWindow>();
    if (!window->open(title, width, height, whyNot))
    {
        return nullptr;
    }
    return window;
}
} // namespace platform
