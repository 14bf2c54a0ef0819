// An X11 parent window for a plug-in's editor, through the shared run-time Xlib: vantrel-render
// needs no X11 libraries to build, and runs where there is no X11 at all.
#include "platform/EditorParent.h"
#include "platform/x11/X11Api.h"

#include <string>

namespace platform
{

namespace
{

// A top-level X11 window that a plug-in's editor is placed into. It uses two connections:
// mConnection for everything done on the owning thread, and mRescue only for destroyFromAnyThread.
class X11Parent final : public EditorParent
{
  public:
    bool open(std::string& whyNot, int width, int height)
    {
        // The size is stored before renew() because renew() creates the window from mWidth and
        // mHeight.
        mWidth = width;
        mHeight = height;
        if (!mConnection.ok())
        {
            whyNot = mConnection.whyNot();
            return false;
        }
        if (!renew())
        {
            whyNot = "cannot create an X11 window";
            return false;
        }
        return true;
    }

    // Drains pending events first, then creates a new top-level window (parent 0 is the root). The
    // final Sync makes sure the server has created and mapped the window before handle() hands its
    // id out.
    bool renew() override
    {
        pump();
        mWindow = mConnection.createWindow(0, 0, 0, mWidth, mHeight, StructureNotifyMask);
        if (mWindow == 0)
        {
            return false;
        }
        mConnection.api().StoreName(mConnection.display(), mWindow, "vantrel-render");
        mConnection.api().MapWindow(mConnection.display(), mWindow);
        mConnection.api().Sync(mConnection.display(), False);
        return true;
    }

    // Sends a synthetic press and release of button 1 at x, y, given in this window's coordinates,
    // to the deepest window at that point. For example, an editor child at 10, 20 turns the point
    // 100, 50 into 90, 30 in the child.
    bool click(int x, int y) override
    {
        const x11::Api& api = mConnection.api();
        Display* display = mConnection.display();
        // Down to the deepest window at the point, as the server picks the one to tell.
        Window target = mWindow;
        int tx = x;
        int ty = y;
        for (int depth = 0; depth < kMaxDepth; ++depth)
        {
            // The child of target that holds the point, then the point in its coordinates.
            Window child = 0;
            Window below = 0;
            int cx = 0;
            int cy = 0;
            // Translating target to itself only reports which child holds the point. The second
            // translation converts the point into that child's coordinates. The walk stops on a
            // failed call or when no child holds the point.
            if (!api.TranslateCoordinates(display, target, target, tx, ty, &cx, &cy, &child) ||
                child == 0 ||
                !api.TranslateCoordinates(display, target, child, tx, ty, &cx, &cy, &below))
            {
                break;
            }
            target = child;
            tx = cx;
            ty = cy;
        }
        int rootX = 0;
        int rootY = 0;
        Window ignored = 0;
        // x_root and y_root come from the original point in this window, not from the walked-down
        // coordinates.
        api.TranslateCoordinates(display, mWindow, mConnection.root(), x, y, &rootX, &rootY,
                                 &ignored);
        for (const int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            XButtonEvent& b = event.xbutton;
            b.type = type;
            b.display = display;
            b.window = target;
            b.root = mConnection.root();
            b.subwindow = 0;
            b.time = CurrentTime;
            b.x = tx;
            b.y = ty;
            b.x_root = rootX;
            b.y_root = rootY;
            // The release carries Button1Mask because an event's state reports the buttons held
            // just before it, and button 1 is down until its release.
            b.state = type == ButtonRelease ? Button1Mask : 0;
            b.button = Button1;
            b.same_screen = True;
            api.SendEvent(display, target, False,
                          type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        // Sync waits until the server has handled both SendEvent requests before click() returns.
        api.Sync(display, False);
        return true;
    }

    void destroyFromAnyThread() override
    {
        // Only requests, no answer awaited: a grab or a busy editor cannot hold this up.
        if (mRescue.ok() && mWindow != 0)
        {
            mRescue.api().DestroyWindow(mRescue.display(), mWindow);
            mRescue.api().Flush(mRescue.display());
        }
    }

    ~X11Parent() override
    {
        if (mWindow != 0)
        {
            mConnection.api().DestroyWindow(mConnection.display(), mWindow);
            mConnection.api().Sync(mConnection.display(), False);
        }
    }

    void* handle() override { return reinterpret_cast<void*>(mWindow); }

    void pump() override
    {
        const x11::Api& x = mConnection.api();
        // Sync makes the server process every earlier request, so the events they cause are
        // queued. All of them are then read and discarded.
        x.Sync(mConnection.display(), False);
        while (x.Pending(mConnection.display()) > 0)
        {
            XEvent event;
            x.NextEvent(mConnection.display(), &event);
        }
    }

    // Copies a rectangle of the window into row-major 0xAARRGGBB pixels with alpha forced to 0xff.
    // The bounds are checked against the size the window was created with. On any failure, pixels
    // is left empty.
    bool grab(int left, int top, int width, int height, std::vector<uint32_t>& pixels) override
    {
        pixels.clear();
        const x11::Api& x = mConnection.api();
        Display* display = mConnection.display();
        if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > mWidth ||
            top + height > mHeight)
        {
            return false;
        }
        x.Sync(display, False);
        XImage* image = x.GetImage(display, mWindow, left, top, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr)
        {
            return false;
        }
        // With red_mask 0xff0000 the shift is 16, so the pixel 0x123456 gives red (0x123456 &
        // 0xff0000) >> 16 = 0x12.
        const int shiftR = maskShift(image->red_mask);
        const int shiftG = maskShift(image->green_mask);
        const int shiftB = maskShift(image->blue_mask);
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
        {
            for (int col = 0; col < width; ++col)
            {
                const unsigned long p = image->f.get_pixel(image, col, row);
                const auto channel = [p](unsigned long mask, int shift)
                { return static_cast<uint32_t>(((p & mask) >> shift) & 0xff); };
                pixels[static_cast<size_t>(row * width + col)] =
                    0xff000000u | channel(image->red_mask, shiftR) << 16 |
                    channel(image->green_mask, shiftG) << 8 | channel(image->blue_mask, shiftB);
            }
        }
        // The image is freed through its own function table.
        image->f.destroy_image(image);
        return true;
    }

  private:
    // Where an 8-bit channel sits in a pixel (its mask's lowest bit; masks of 8 bits assumed).
    static int maskShift(unsigned long mask)
    {
        // Counts the mask's trailing zero bits, for example 8 for 0x00ff00. A mask of 0 gives 0.
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    // Windows nested deeper than this under the parent are not looked into.
    static constexpr int kMaxDepth = 16;

    x11::Connection mConnection;
    // Opened with the window, used only to destroy it from another thread.
    x11::Connection mRescue;
    // Stays 0 until renew() succeeds.
    Window mWindow = 0;
    int mWidth = kDefaultWidth;
    int mHeight = kDefaultHeight;
};
} // namespace

// The size is checked before anything is opened. For example, width 0 and height 300 give the
// reason "no window of 0 x 300".
std::unique_ptr<EditorParent> EditorParent::create(std::string& whyNot, int width, int height)
{
    auto parent = std::make_unique<X11Parent>();
    if (width <= 0 || height <= 0)
    {
        whyNot = "no window of " + std::to_string(width) + " x " + std::to_string(height);
        return nullptr;
    }
    if (!parent->open(whyNot, width, height))
    {
        return nullptr;
    }
    return parent;
}

} // namespace platform
