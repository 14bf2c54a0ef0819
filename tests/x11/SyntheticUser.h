#pragma once
// A user at the X display: a connection of its own that waits for a window to be shown and
// acts on it with X events sent to it (keys, clicks), as the server would deliver them.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/X11Api.h"

namespace x11_test
{
using platform::x11::Connection;

// A press or release of the first button at x, y in window (rootX, rootY on the screen), as
// the server would deliver it.
inline void sendButton(Connection& x, Window window, int type, int px, int py, int rootX, int rootY,
                       unsigned state = 0, Time time = CurrentTime)
{
    XEvent event{};
    XButtonEvent& b = event.xbutton;
    b.type = type;
    b.display = x.display();
    b.window = window;
    b.root = x.root();
    b.time = time;
    b.x = px;
    b.y = py;
    b.x_root = rootX;
    b.y_root = rootY;
    b.state = state;
    b.button = Button1;
    b.same_screen = True;
    x.api().SendEvent(x.display(), window, False,
                      type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    x.api().Sync(x.display(), False);
}

// The pointer moved to x, y in window (rootX, rootY on the screen), with the buttons of state
// held.
inline void sendMotion(Connection& x, Window window, int px, int py, int rootX, int rootY,
                       unsigned state = 0, Time time = CurrentTime)
{
    XEvent event{};
    XMotionEvent& m = event.xmotion;
    m.type = MotionNotify;
    m.display = x.display();
    m.window = window;
    m.root = x.root();
    m.time = time;
    m.x = px;
    m.y = py;
    m.x_root = rootX;
    m.y_root = rootY;
    m.state = state;
    m.same_screen = True;
    x.api().SendEvent(x.display(), window, False, PointerMotionMask, &event);
    x.api().Sync(x.display(), False);
}

// The one child of parent (a plug-in's panel in the host's window); 0 for none or several.
inline Window onlyChild(Connection& x, Window parent)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    x.api().QueryTree(x.display(), parent, &root, &up, &children, &count);
    const Window child = count == 1 ? children[0] : 0;
    if (children != nullptr)
    {
        x.api().Free(children);
    }
    return child;
}

class User
{
  public:
    User() { mBefore = windows(mX.root()); }

    // A window shown since this user was made and not returned before, under `parent` (0: the
    // root); 0, and a failure of the test, after 5 s. A menu's submenu, or the question a
    // command asks, comes next: one user follows a whole exchange, so a window that was up
    // before it is never taken for the next one, and one that came up quickly is not missed.
    Window waitForWindow(Window parent = 0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until)
        {
            for (Window w : windows(parent != 0 ? parent : mX.root()))
            {
                XWindowAttributes attributes{};
                if (mBefore.count(w) == 0 &&
                    mX.api().GetWindowAttributes(mX.display(), w, &attributes) &&
                    attributes.map_state == IsViewable)
                {
                    mAt = attributes;
                    mBefore.insert(w);
                    return w;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no new window was shown within 5 s";
        return 0;
    }

    // Where the last window found was, and its size.
    const XWindowAttributes& found() const { return mAt; }

    // Keys and clicks for a window that never came (0) go nowhere.
    void key(Window window, KeySym sym)
    {
        if (window == 0)
        {
            return;
        }
        XEvent event{};
        XKeyEvent& k = event.xkey;
        k.type = KeyPress;
        k.display = mX.display();
        k.window = window;
        k.root = mX.root();
        k.keycode = mX.api().KeysymToKeycode(mX.display(), sym);
        k.same_screen = True;
        mX.api().SendEvent(mX.display(), window, False, KeyPressMask, &event);
        mX.api().Sync(mX.display(), False);
    }

    void typeText(Window window, const std::string& text)
    {
        for (const char c : text)
        {
            key(window, static_cast<KeySym>(static_cast<unsigned char>(c)));
        }
    }

    // A click (press and release) at x, y inside window; root coordinates from its position.
    void click(Window window, int x, int y)
    {
        if (window == 0)
        {
            return;
        }
        for (const int type : {ButtonPress, ButtonRelease})
        {
            sendButton(mX, window, type, x, y, mAt.x + x, mAt.y + y);
        }
    }

    // The pointer moved to x, y inside window (no button held).
    void move(Window window, int x, int y)
    {
        if (window != 0)
        {
            sendMotion(mX, window, x, y, mAt.x + x, mAt.y + y);
        }
    }

    // What the screen shows from its top left corner, width x height, as 0xFFRRGGBB pixels row
    // by row (menus included: they are windows of their own above the panel).
    bool grabScreen(int width, int height, std::vector<uint32_t>& pixels)
    {
        XImage* image =
            mX.api().GetImage(mX.display(), mX.root(), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr)
        {
            return false;
        }
        const auto shift = [](unsigned long mask)
        {
            int n = 0;
            while (mask != 0 && (mask & 1u) == 0)
            {
                mask >>= 1;
                ++n;
            }
            return n;
        };
        const int r = shift(image->red_mask), g = shift(image->green_mask),
                  b = shift(image->blue_mask);
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
        {
            for (int col = 0; col < width; ++col)
            {
                const unsigned long p = image->f.get_pixel(image, col, row);
                pixels[static_cast<size_t>(row * width + col)] =
                    0xff000000u | static_cast<uint32_t>((p & image->red_mask) >> r) << 16 |
                    static_cast<uint32_t>((p & image->green_mask) >> g) << 8 |
                    static_cast<uint32_t>((p & image->blue_mask) >> b);
            }
        }
        image->f.destroy_image(image);
        return true;
    }

  private:
    std::set<Window> windows(Window parent)
    {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::set<Window> out;
        if (mX.api().QueryTree(mX.display(), parent, &root, &up, &children, &count) != 0)
        {
            out.insert(children, children + count);
            mX.api().Free(children);
        }
        return out;
    }

    Connection mX;
    std::set<Window> mBefore;
    XWindowAttributes mAt{};
};

// A bound on a modal exchange (a menu, a box, a dialog) that runs on the test's own thread
// until someone answers it. If the exchange is still going after `seconds`, the test fails
// with `what`, and the host's window is destroyed from a connection of the deadline's own, as
// a host closing its window would: that ends every menu and box of the panel on it. Should
// even that not end the exchange, the process ends with the message rather than hang.
class Deadline
{
  public:
    Deadline(Window hostWindow, std::string what, int seconds = 30)
        : mHostWindow(hostWindow), mWhat(std::move(what)), mSeconds(seconds)
    {
        mWatch = std::thread([this] { watch(); });
    }
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOver = true;
        }
        mWake.notify_all();
        mWatch.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

  private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWake.wait_for(lock, std::chrono::seconds(mSeconds), [this] { return mOver; }))
        {
            return;
        }
        ADD_FAILURE() << mWhat << ": no answer within " << mSeconds
                      << " s; the host's window is closed to end it";
        Connection x;
        if (x.ok() && mHostWindow != 0)
        {
            x.api().DestroyWindow(x.display(), mHostWindow);
            x.api().Sync(x.display(), False);
        }
        if (!mWake.wait_for(lock, std::chrono::seconds(10), [this] { return mOver; }))
        {
            std::fprintf(stderr, "%s: still no answer 10 s after the host's window went\n",
                         mWhat.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    Window mHostWindow;
    std::string mWhat;
    int mSeconds;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mOver = false;
    std::thread mWatch;
};

} // namespace x11_test
