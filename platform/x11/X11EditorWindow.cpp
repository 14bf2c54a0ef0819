/*
 * Implements the X11 editor window: a child of the host's window that shows the editor's raster,
 * forwards pointer and key input to an EditorEventSink, and hosts an inline text field. open()
 * makes a connection, a window and an XImage laid over mBacking; present() copies raster
 * rectangles into mBacking and puts them on screen, so exposures can be redrawn from it.
 * pumpEvents() drains the connection from the host's calls and routes each event either to the
 * panel handler or, while a text entry is open, to the entry's own child window. Canvas and
 * TextWidth draw and measure zoomed ARGB pictures, which the entry and the menus and boxes put on
 * their windows in one piece.
 */
#include "platform/x11/X11EditorWindow.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "platform/FontRasterizer.h"
#include "platform/Text.h"

namespace platform
{
// Factory for the platform layer; on this platform every editor window is an X11EditorWindow.
std::unique_ptr<EditorWindow> CreateEditorWindow()
{
    return std::make_unique<x11::X11EditorWindow>();
}
} // namespace platform

namespace platform::x11
{
namespace
{
// Events selected on the panel window: structure events let DestroyNotify mark the window gone,
// and focus and leave events feed the entry and mouse-out logic.
constexpr long kPanelEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | KeyPressMask | LeaveWindowMask |
                              StructureNotifyMask | FocusChangeMask;
// Two presses of one button closer than this, in time and place, make a double-click.
constexpr Time kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 4;
// One wheel notch: Button4 reports +kWheelNotch to the sink and Button5 reports -kWheelNotch.
constexpr int kWheelNotch = 120;
constexpr const char* kFont = "Tahoma";

// Mixes color over under by the glyph's coverage scaled by color's own alpha; the result is always
// opaque. Example: coverage 128, color alpha 255, channel 255 over 0 gives a = 128 and (255 * 128)
// / 255 = 128.
uint32_t blend(uint32_t under, uint32_t color, unsigned coverage)
{
    const unsigned a = coverage * ((color >> 24) & 0xff) / 255;
    uint32_t out = 0xff000000u;
    // Shifts 0, 8 and 16 cover the three colour channels; the alpha byte comes from out's starting
    // value.
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const unsigned u = (under >> shift) & 0xff;
        const unsigned c = (color >> shift) & 0xff;
        out |= static_cast<uint32_t>((c * a + u * (255 - a)) / 255) << shift;
    }
    return out;
}

// A key as the editor names it: an EditorKey or a Unicode code point; 0 for none.
int32_t keyCode(KeySym sym)
{
    switch (sym)
    {
    case XK_Escape:
        return static_cast<int32_t>(EditorKey::Escape);
    case XK_Return:
    case XK_KP_Enter:
        return static_cast<int32_t>(EditorKey::Enter);
    case XK_BackSpace:
        return static_cast<int32_t>(EditorKey::Backspace);
    case XK_Delete:
    case XK_KP_Delete:
        return static_cast<int32_t>(EditorKey::Delete);
    case XK_Tab:
        return static_cast<int32_t>(EditorKey::Tab);
    case XK_Left:
    case XK_KP_Left:
        return static_cast<int32_t>(EditorKey::Left);
    case XK_Right:
    case XK_KP_Right:
        return static_cast<int32_t>(EditorKey::Right);
    case XK_Up:
    case XK_KP_Up:
        return static_cast<int32_t>(EditorKey::Up);
    case XK_Down:
    case XK_KP_Down:
        return static_cast<int32_t>(EditorKey::Down);
    case XK_Home:
    case XK_KP_Home:
        return static_cast<int32_t>(EditorKey::Home);
    case XK_End:
    case XK_KP_End:
        return static_cast<int32_t>(EditorKey::End);
    default:
        break;
    }
    // Latin-1 keysyms equal their code points under the X keysym convention.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
    {
        return static_cast<int32_t>(sym);
    }
    // Keysyms 0x01000000 plus a code point carry Unicode directly under the X keysym convention,
    // so subtracting the offset yields the code point.
    if (sym >= 0x01000100 && sym <= 0x0110ffff)
    {
        return static_cast<int32_t>(sym - 0x01000000);
    }
    return 0;
}

// Standard UTF-8 encoding in one to four bytes. Example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 |
// 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::u32string decodeUtf8(const std::string& text)
{
    std::u32string out;
    // The loop depends on nextCodePoint moving i forward; it ends once i reaches text.size().
    for (size_t i = 0; i < text.size();)
    {
        out += nextCodePoint(text, i);
    }
    return out;
}

std::string encodeUtf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text)
    {
        appendUtf8(out, c);
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------- canvas

int ZoomedLength(int v, int zoom)
{
    const long long scaled = static_cast<long long>(v) * zoom;
    // Floor division for negative values too: v = -1 at zoom 150 gives -150, then -((150 + 99) /
    // 100) = -2, which is floor(-1.5).
    return static_cast<int>(scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100));
}

int LayoutLength(int pixels, int zoom)
{
    // The largest layout position whose picture position is not beyond pixels.
    const long long numerator = (static_cast<long long>(pixels) + 1) * 100 - 1;
    // floor(x * zoom / 100) <= pixels is the same as x * zoom <= (pixels + 1) * 100 - 1, so this
    // floor division finds the largest such x. Example: pixels 2 at zoom 150 gives 299 / 150 = 1,
    // and layout pixel 2 would already land at picture pixel 3.
    return static_cast<int>(numerator >= 0 ? numerator / zoom : -((-numerator + zoom - 1) / zoom));
}

void Canvas::resize(int w, int h, uint32_t color)
{
    // Sizes are stored in picture pixels and clamped to at least one, so the pixel vector is never
    // empty.
    width = std::max(scaled(w), 1);
    height = std::max(scaled(h), 1);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), color);
}

void Canvas::fillPixels(int x0, int y0, int x1, int y1, uint32_t color)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1)
    {
        return; // wholly outside: a run from x0 to x1 would go backwards past the end
    }
    for (int row = y0; row < y1; ++row)
    {
        // Rows are width pixels apart; after clipping, each run stays inside its own row.
        std::fill(pixels.begin() + row * width + x0, pixels.begin() + row * width + x1, color);
    }
}

void Canvas::fill(int x, int y, int w, int h, uint32_t color)
{
    fillPixels(scaled(x), scaled(y), scaled(x + w), scaled(y + h), color);
}

void Canvas::horizontalRule(int x, int y, int w, uint32_t color)
{
    fillPixels(scaled(x), scaled(y), scaled(x + w), scaled(y) + ruleThickness(), color);
}

void Canvas::verticalRule(int x, int y, int h, uint32_t color)
{
    fillPixels(scaled(x), scaled(y), scaled(x) + ruleThickness(), scaled(y + h), color);
}

void Canvas::frame(int x, int y, int w, int h, uint32_t color)
{
    // The far edges end where the rectangle's picture ends.
    const int t = ruleThickness();
    const int left = scaled(x);
    const int top = scaled(y);
    const int right = scaled(x + w);
    const int bottom = scaled(y + h);
    // Top and bottom rules span the full width and the side rules the full height, so the corners
    // are painted twice with the same colour.
    fillPixels(left, top, right, top + t, color);
    fillPixels(left, bottom - t, right, bottom, color);
    fillPixels(left, top, left + t, bottom, color);
    // The right and bottom rules are inset by t so that they end exactly at scaled(x + w) and
    // scaled(y + h).
    fillPixels(right - t, top, right, bottom, color);
}

void Canvas::disc(double cx, double cy, double r, uint32_t color)
{
    const double scale = zoom / 100.0;
    // Visits every picture pixel and tests its centre in layout coordinates, so the cost grows
    // with the whole canvas rather than with the disc.
    for (int py = 0; py < height; ++py)
    {
        const double dy = (py + 0.5) / scale - cy;
        for (int px = 0; px < width; ++px)
        {
            const double dx = (px + 0.5) / scale - cx;
            if (dx * dx + dy * dy <= r * r)
            {
                pixels[static_cast<size_t>(py * width + px)] = color;
            }
        }
    }
}

void Canvas::arrowRight(int x, int y, int w, int h, uint32_t color)
{
    // Laid out in the box's picture, so the mark is symmetric in whole pixels about the
    // middle of the row it marks: each pixel whose centre lies inside.
    const int left = scaled(x);
    const int top = scaled(y);
    const int boxWidth = scaled(x + w) - left;
    const int boxHeight = scaled(y + h) - top;
    if (boxWidth <= 0 || boxHeight <= 0)
    {
        return;
    }
    // Each column keeps rows whose centres lie between inset and boxHeight - inset. Example: a 4 x
    // 8 pixel box has slope 1; column 0 keeps all eight rows and column 3 keeps rows 3 and 4, a
    // two-pixel tip centred on the box's middle.
    const double slope = boxHeight / (2.0 * boxWidth);
    for (int col = 0; col < boxWidth; ++col)
    {
        const double inset = (col + 0.5) * slope;
        for (int row = 0; row < boxHeight; ++row)
        {
            const double v = row + 0.5;
            const int px = left + col;
            const int py = top + row;
            if (v >= inset && v <= boxHeight - inset && px >= 0 && px < width && py >= 0 &&
                py < height)
            {
                pixels[static_cast<size_t>(py * width + px)] = color;
            }
        }
    }
}

int Canvas::text(const std::string& utf8, int x, int y, uint32_t color, int size)
{
    TextMask mask;
    // Nothing is drawn, and 0 is returned, for empty text or when the rasterizer yields no mask;
    // the font size is scaled to picture pixels and kept at least 1.
    if (utf8.empty() ||
        !SharedFontRasterizer().renderText(kFont, std::max(1, scaled(size)), utf8, &mask))
    {
        return 0;
    }
    x = scaled(x);
    y = scaled(y);
    for (int row = 0; row < mask.height; ++row)
    {
        const int py = y + row;
        if (py < 0 || py >= height)
        {
            continue;
        }
        for (int col = 0; col < mask.width; ++col)
        {
            const int px = x + col;
            const unsigned coverage = mask.alpha[static_cast<size_t>(row * mask.width + col)];
            // Pixels off the canvas and zero-coverage pixels are skipped; everything else is
            // blended over what is already there.
            if (px < 0 || px >= width || coverage == 0)
            {
                continue;
            }
            uint32_t& pixel = pixels[static_cast<size_t>(py * width + px)];
            pixel = blend(pixel, color, coverage);
        }
    }
    // Converts the mask's picture width back to layout pixels, rounded up. Example: a 30 pixel
    // mask at zoom 150 gives LayoutLength(29, 150) = 19, plus 1 makes 20 layout pixels, and 20 *
    // 1.5 = 30.
    return LayoutLength(mask.width - 1, zoom) + 1;
}

int TextWidth(const std::string& utf8, int size, int zoom)
{
    TextMask mask;
    // Renders the same mask as Canvas::text but only keeps its width, so measuring and drawing
    // agree at the same zoom.
    if (utf8.empty() || !SharedFontRasterizer().renderText(
                            kFont, std::max(1, ZoomedLength(size, zoom)), utf8, &mask))
    {
        return 0;
    }
    // Rounded up: the text fits in that many layout pixels at this zoom.
    return LayoutLength(mask.width - 1, zoom) + 1;
}

// ---------------------------------------------------------------- the window

X11EditorWindow::~X11EditorWindow()
{
    // close() releases the X resources first; browser processes may outlive the window, so any
    // that have already ended are reaped afterwards.
    close();
    reapChildren();
}

bool X11EditorWindow::open(void* parent, int width, int height, EditorEventSink* sink)
{
    // Reopening starts from a closed state; a failure below leaves the object closed, with
    // mConnection unset.
    close();
    if (width <= 0 || height <= 0 || sink == nullptr)
    {
        return false;
    }
    auto connection = std::make_unique<Connection>();
    if (!connection->ok())
    {
        return false;
    }
    const Api& x = connection->api();
    Display* display = connection->display();
    mVisual = x.GetDefaultVisual(display, connection->screen());
    mDepth = x.GetDefaultDepth(display, connection->screen());
    // mBacking holds 32-bit pixels that are handed to the server unchanged, which only works on a
    // 24-bit RGB visual.
    if (!VisualIsRgb888(mVisual, mDepth))
    {
        return false; // 8- and 16-bit screens are not supported
    }
    const auto parentWindow = reinterpret_cast<Window>(parent);
    mWindow = connection->createWindow(parentWindow, 0, 0, width, height, kPanelEvents);
    // The sync makes any error from creating the window (such as a bad parent) show up in
    // errorCount before the result is judged.
    x.Sync(display, False);
    if (mWindow == 0 || connection->errorCount() > 0)
    {
        // Most often a parent window that does not exist (on this display).
        if (mWindow != 0)
        {
            x.DestroyWindow(display, mWindow);
        }
        mWindow = 0;
        return false;
    }
    // The connection is kept only once the window exists; from here on isOpen() is true.
    mConnection = std::move(connection);
    mWidth = width;
    mHeight = height;
    mSink = sink;
    mWindowGone = false;
    mDismissed.store(false);
    mGC = x.CreateGC(display, mWindow, 0, nullptr);
    mBacking.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
    // The XImage points into mBacking with 32 bits per pixel and a stride of width * 4 bytes.
    // mBacking must not reallocate while the image exists, which is why resize() rebuilds both
    // together.
    mImage = x.CreateImage(display, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                           reinterpret_cast<char*>(mBacking.data()), static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 32, width * 4);
    x.MapWindow(display, mWindow);
    x.Sync(display, False);
    return true;
}

void X11EditorWindow::close()
{
    // The entry uses the connection and reports to its sink, so it is ended, unconfirmed, before
    // anything is torn down.
    if (mEntry)
    {
        endEntry(false);
    }
    if (!mConnection)
    {
        return;
    }
    const Api& x = api();
    if (mImage != nullptr)
    {
        // Detaching the data before destroying the image stops Xlib from freeing memory that
        // belongs to mBacking's vector.
        mImage->data = nullptr; // the pixels are ours
        mImage->f.destroy_image(mImage);
        mImage = nullptr;
    }
    if (mGC != nullptr)
    {
        x.FreeGC(display(), mGC);
        mGC = nullptr;
    }
    // When the host's window is already destroyed, ours went with it, so destroying it again is
    // skipped.
    if (mWindow != 0 && !mWindowGone)
    {
        // If the host destroyed its window first, ours went with it: the error is ignored.
        x.DestroyWindow(display(), mWindow);
    }
    mWindow = 0;
    mSink = nullptr;
    mConnection.reset();
}

void X11EditorWindow::present(const RasterView& raster, const PixelRect* rects, int count)
{
    if (mWindow == 0 || raster.pixels == nullptr)
    {
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const int x0 = std::max(rects[i].left, 0);
        const int y0 = std::max(rects[i].top, 0);
        // Each rectangle is clipped to the raster and to the window; empty or outside rectangles
        // are skipped.
        const int x1 = std::min({rects[i].right, raster.width, mWidth});
        const int y1 = std::min({rects[i].bottom, raster.height, mHeight});
        if (x0 >= x1 || y0 >= y1)
        {
            continue;
        }
        for (int row = y0; row < y1; ++row)
        {
            // The stride is counted in pixels, not bytes, because it is added to a uint32_t
            // pointer.
            const uint32_t* from = raster.pixels + row * raster.stride + x0;
            std::copy(from, from + (x1 - x0), mBacking.begin() + row * mWidth + x0);
        }
        repaint(x0, y0, x1 - x0, y1 - y0);
    }
    // A single flush after all rectangles sends the puts together.
    api().Flush(display());
}

bool X11EditorWindow::resize(int width, int height)
{
    if (mWindow == 0 || mWindowGone || width <= 0 || height <= 0)
    {
        return false;
    }
    const Api& x = api();
    // A new picture of the new size; the old image's pixels are ours, not Xlib's.
    if (mImage != nullptr)
    {
        // The old image must go before mBacking is reassigned, since assign may move the buffer it
        // points into.
        mImage->data = nullptr;
        mImage->f.destroy_image(mImage);
        mImage = nullptr;
    }
    mWidth = width;
    mHeight = height;
    // The new picture starts opaque black; nothing shows until the next present() fills it.
    mBacking.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
    mImage = x.CreateImage(display(), mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                           reinterpret_cast<char*>(mBacking.data()), static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 32, width * 4);
    x.ResizeWindow(display(), mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    x.Flush(display());
    return mImage != nullptr;
}

void X11EditorWindow::repaint(int x, int y, int w, int h)
{
    if (mWindow == 0 || mWindowGone || mImage == nullptr)
    {
        return;
    }
    // The source and destination offsets are the same because mBacking mirrors the window pixel
    // for pixel.
    api().PutImage(display(), mWindow, mGC, mImage, x, y, x, y, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
}

void X11EditorWindow::put(Window window, const Canvas& canvas, int x, int y)
{
    // A temporary image and GC are made for each call and wrap the canvas's pixels without copying
    // them; the data pointer is detached before the image is destroyed, as in close().
    XImage* image =
        api().CreateImage(display(), mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                          reinterpret_cast<char*>(const_cast<uint32_t*>(canvas.pixels.data())),
                          static_cast<unsigned>(canvas.width), static_cast<unsigned>(canvas.height),
                          32, canvas.width * 4);
    if (image == nullptr)
    {
        return;
    }
    GC gc = api().CreateGC(display(), window, 0, nullptr);
    api().PutImage(display(), window, gc, image, 0, 0, x, y, static_cast<unsigned>(canvas.width),
                   static_cast<unsigned>(canvas.height));
    api().FreeGC(display(), gc);
    image->data = nullptr;
    image->f.destroy_image(image);
    api().Flush(display());
}

void X11EditorWindow::panelOrigin(int* x, int* y)
{
    Window child = 0;
    *x = 0;
    *y = 0;
    // Translating the window's 0, 0 into root coordinates gives its position on the screen; x and
    // y stay 0 if the call does not fill them.
    api().TranslateCoordinates(display(), mWindow, mConnection->root(), 0, 0, x, y, &child);
}

InputModifiers X11EditorWindow::modifiers(unsigned state) const
{
    InputModifiers mods;
    // The button masks report the buttons held before this event; Mod1 is read as Alt.
    mods.left = (state & Button1Mask) != 0;
    mods.middle = (state & Button2Mask) != 0;
    mods.right = (state & Button3Mask) != 0;
    mods.shift = (state & ShiftMask) != 0;
    mods.control = (state & ControlMask) != 0;
    mods.alt = (state & Mod1Mask) != 0;
    return mods;
}

void X11EditorWindow::pumpEvents()
{
    // Ended browser processes are collected on each pump, even when the window is closed.
    reapChildren();
    if (!mConnection)
    {
        return;
    }
    const Api& x = api();
    // mConnection is checked on every pass because a handler may close the window while events
    // remain queued.
    while (mConnection && x.Pending(display()) > 0)
    {
        XEvent event;
        x.NextEvent(display(), &event);
        // Motion comes in bursts: only the last of a run counts.
        if (event.type == MotionNotify)
        {
            // Consecutive motion events for the same window collapse into the latest one. Any
            // other event ends the run: the held motion is handled first and the new event is
            // handled below, so order is kept. If the queue runs dry, the last motion is handled
            // below.
            while (x.Pending(display()) > 0)
            {
                XEvent next;
                x.NextEvent(display(), &next);
                if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window)
                {
                    event = next;
                    continue;
                }
                handleEvent(event);
                event = next;
                break;
            }
        }
        handleEvent(event);
    }
}

void X11EditorWindow::handleBackgroundEvent(const XEvent& event)
{
    // Only keeps the panel's picture current and notices its destruction; no sink is called, so
    // input aimed at the panel is dropped.
    if (event.type == Expose && event.xexpose.window == mWindow)
    {
        repaint(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
    }
    else if (event.type == DestroyNotify && event.xdestroywindow.window == mWindow)
    {
        mWindowGone = true;
    }
}

void X11EditorWindow::handleEvent(XEvent& event)
{
    // While an entry is open, events for any other window go to the entry handler, which then
    // ignores those that are not for the entry's own window.
    if (mEntry && event.xany.window != mWindow)
    {
        handleEntryEvent(event);
        return;
    }
    if (event.xany.window != mWindow || mSink == nullptr)
    {
        return;
    }
    switch (event.type)
    {
    case Expose:
        repaint(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        // A count of 0 marks the last exposure of a batch, so the sink hears once per batch while
        // each rectangle is repainted from mBacking.
        if (event.xexpose.count == 0)
        {
            mSink->onExposed();
        }
        break;
    case DestroyNotify:
        mWindowGone = true;
        break;
    case ButtonPress:
    {
        const XButtonEvent& b = event.xbutton;
        if (mEntry)
        {
            endEntry(true); // a click elsewhere confirms the text
        }
        InputModifiers mods = modifiers(b.state);
        mLastX = b.x;
        mLastY = b.y;
        // Buttons 4 and 5 are the wheel; higher buttons are ignored, and wheel presses neither
        // count towards double-clicks nor change the stored press.
        if (b.button == Button4 || b.button == Button5)
        {
            mSink->onMouseWheel(b.x, b.y, mods, b.button == Button4 ? kWheelNotch : -kWheelNotch);
            break;
        }
        if (b.button > Button3)
        {
            break;
        }
        // The event's state excludes the button being pressed, so it is added here.
        mods.left = mods.left || b.button == Button1;
        mods.middle = mods.middle || b.button == Button2;
        mods.right = mods.right || b.button == Button3;
        // Time is unsigned, so a press time earlier than the stored one wraps to a large
        // difference and does not count as a double-click. The initial mLastPressButton of 0 never
        // matches a real button.
        const bool twice = b.button == mLastPressButton &&
                           b.time - mLastPressTime <= kDoubleClickMs &&
                           std::abs(b.x - mLastPressX) <= kDoubleClickSlop &&
                           std::abs(b.y - mLastPressY) <= kDoubleClickSlop;
        if (twice)
        {
            // Clearing the stored button makes a third quick press start a new single click
            // instead of another double-click.
            mLastPressButton = 0; // a third press starts again
            mSink->onMouseDoubleClick(b.x, b.y, mods);
        }
        else
        {
            mLastPressButton = b.button;
            mLastPressTime = b.time;
            mLastPressX = b.x;
            mLastPressY = b.y;
            mSink->onMouseDown(b.x, b.y, mods);
        }
        break;
    }
    case ButtonRelease:
    {
        const XButtonEvent& b = event.xbutton;
        if (b.button > Button3)
        {
            break;
        }
        InputModifiers mods = modifiers(b.state);
        // The state still shows the released button as held, so the flags are replaced with just
        // the button released.
        mods.left = b.button == Button1;
        mods.middle = b.button == Button2;
        mods.right = b.button == Button3;
        mLastX = b.x;
        mLastY = b.y;
        mSink->onMouseUp(b.x, b.y, mods);
        break;
    }
    case MotionNotify:
    {
        const XMotionEvent& m = event.xmotion;
        const InputModifiers mods = modifiers(m.state);
        if (mods.left || mods.right || mods.middle)
        {
            // The drag delta is measured from the last position seen, which presses, releases and
            // motion all update.
            mSink->onMouseDrag(m.x, m.y, m.x - mLastX, m.y - mLastY, mods);
        }
        else
        {
            mSink->onMouseMove(m.x, m.y, mods);
        }
        mLastX = m.x;
        mLastY = m.y;
        break;
    }
    case LeaveNotify:
        // Leaves caused by grabs, and leaves while a button is held (a drag leaving the window),
        // do not count as the mouse leaving.
        if (event.xcrossing.mode == NotifyNormal &&
            (event.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) == 0)
        {
            mSink->onMouseOut();
        }
        break;
    case KeyPress:
    {
        char buffer[8];
        KeySym sym = 0;
        api().LookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
        const int32_t key = keyCode(sym);
        if (key != 0)
        {
            // Keys have no pointer position of their own, so the last position seen is passed;
            // unmapped keys (0) are dropped.
            mSink->onKeyDown(mLastX, mLastY, key);
        }
        break;
    }
    default:
        break;
    }
}

void X11EditorWindow::reapChildren()
{
    // waitpid with WNOHANG returns 0 while a child still runs; its pid (reaped) or -1 (error)
    // removes it from the list.
    mChildren.erase(std::remove_if(mChildren.begin(), mChildren.end(),
                                   [](pid_t pid)
                                   {
                                       int status = 0;
                                       return waitpid(pid, &status, WNOHANG) != 0;
                                   }),
                    mChildren.end());
}

// ---------------------------------------------------------------- text entry

struct X11EditorWindow::TextEntry
{
    Window window = 0;
    TextEntryRequest request;
    TextEntrySink* sink = nullptr;
    // Text is held as code points, so cursor, erasing and maxLength all count characters, not
    // UTF-8 bytes.
    std::u32string text;
    std::u32string allowed;
    size_t cursor = 0;
    // When true, the whole text counts as selected: the first edit replaces or clears it, and it
    // is drawn highlighted.
    bool allSelected = true;
};

X11EditorWindow::X11EditorWindow() = default;

bool X11EditorWindow::beginTextEntry(const TextEntryRequest& request, TextEntrySink* sink)
{
    if (mWindow == 0 || mWindowGone || sink == nullptr)
    {
        return false;
    }
    if (mEntry)
    {
        // A running entry is ended unconfirmed, so its sink hears of it before the new one starts.
        endEntry(false);
    }
    const PixelRect& r = request.rect;
    // The field is at least 8 x 8 pixels, even for an empty or inverted rectangle.
    const int w = std::max(r.right - r.left, 8);
    const int h = std::max(r.bottom - r.top, 8);
    auto entry = std::make_unique<TextEntry>();
    entry->request = request;
    entry->sink = sink;
    entry->text = decodeUtf8(request.text);
    entry->allowed = decodeUtf8(request.allowedCharacters);
    entry->cursor = entry->text.size();
    entry->window =
        mConnection->createWindow(mWindow, r.left, r.top, w, h,
                                  ExposureMask | KeyPressMask | FocusChangeMask | ButtonPressMask);
    if (entry->window == 0)
    {
        return false;
    }
    mEntry = std::move(entry);
    api().MapRaised(display(), mEntry->window);
    // The sync makes sure the field is mapped before focus is given to it, since X rejects focus
    // on a window that is not viewable.
    api().Sync(display(), False);
    api().SetInputFocus(display(), mEntry->window, RevertToParent, CurrentTime);
    drawEntry();
    return true;
}

void X11EditorWindow::cancelTextEntry()
{
    if (mEntry)
    {
        endEntry(false);
    }
}

void X11EditorWindow::endEntry(bool confirmed)
{
    // mEntry is cleared before the sink is called, so isTextEntryOpen() is already false and the
    // sink may begin a new entry.
    std::unique_ptr<TextEntry> entry = std::move(mEntry);
    if (mConnection && !mWindowGone)
    {
        // After the host's window has gone, the field went with it, so it is not destroyed again.
        api().DestroyWindow(display(), entry->window);
        api().Flush(display());
    }
    entry->sink->onTextEntryEnded(confirmed, encodeUtf8(entry->text));
}

void X11EditorWindow::drawEntry()
{
    const TextEntryRequest& r = mEntry->request;
    // The canvas keeps its default zoom of 100, so the field is drawn in the window's own pixels.
    Canvas canvas;
    canvas.resize(std::max(r.rect.right - r.rect.left, 8), std::max(r.rect.bottom - r.rect.top, 8),
                  r.backgroundColor | 0xff000000u);
    const std::string text = encodeUtf8(mEntry->text);
    const int size = r.fontSize > 0 ? r.fontSize : 12;
    const int top = std::max((canvas.height - size) / 2, 0);
    // A text wider than the field scrolls left under the cursor, which stays in view; what
    // falls outside the field is clipped by the canvas.
    const int cursorAt = TextWidth(encodeUtf8(mEntry->text.substr(0, mEntry->cursor)), size);
    // Scrolls the text left so the cursor stays 2 pixels inside the right edge. Example: width 100
    // and cursorAt 120 give left = 2 - 24 = -22, placing the cursor at x 98.
    const int left = 2 - std::max(0, cursorAt - (canvas.width - 4));
    if (mEntry->allSelected && !text.empty())
    {
        canvas.fill(left, top, TextWidth(text, size), size, 0xff3399ffu);
    }
    canvas.text(text, left, top, mEntry->allSelected ? 0xffffffffu : r.textColor, size);
    canvas.fill(left + cursorAt, top, 1, size, r.textColor | 0xff000000u);
    put(mEntry->window, canvas);
}

void X11EditorWindow::handleEntryEvent(XEvent& event)
{
    TextEntry& entry = *mEntry;
    if (event.xany.window != entry.window)
    {
        return;
    }
    switch (event.type)
    {
    case Expose:
        drawEntry();
        break;
    case FocusOut:
        // Only an ordinary loss of focus that does not go to a child confirms the text.
        if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior)
        {
            endEntry(true);
        }
        break;
    case KeyPress:
    {
        char buffer[8];
        KeySym sym = 0;
        api().LookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
        const int32_t key = keyCode(sym);
        switch (static_cast<EditorKey>(key))
        {
        case EditorKey::Enter:
            // endEntry destroys the entry, so these cases return rather than touching entry again.
            endEntry(true);
            return;
        case EditorKey::Escape:
            endEntry(false);
            return;
        case EditorKey::Backspace:
            if (entry.allSelected)
            {
                entry.text.clear();
                entry.cursor = 0;
            }
            else if (entry.cursor > 0)
            {
                entry.text.erase(--entry.cursor, 1);
            }
            break;
        case EditorKey::Delete:
            if (entry.allSelected)
            {
                entry.text.clear();
                entry.cursor = 0;
            }
            else if (entry.cursor < entry.text.size())
            {
                entry.text.erase(entry.cursor, 1);
            }
            break;
        case EditorKey::Left:
            // With everything selected, Left moves to the start; otherwise it stops at 0.
            entry.cursor = entry.allSelected ? 0 : entry.cursor - (entry.cursor > 0 ? 1 : 0);
            break;
        case EditorKey::Right:
            // With everything selected, the cursor already sits at the end, so Right leaves it
            // there and only clears the selection.
            entry.cursor = std::min(entry.cursor + 1, entry.text.size());
            break;
        case EditorKey::Home:
            entry.cursor = 0;
            break;
        case EditorKey::End:
            entry.cursor = entry.text.size();
            break;
        default:
        {
            // Drops 0 (no key) and control code points.
            if (key < 0x20)
            {
                return;
            }
            const auto c = static_cast<char32_t>(key);
            // An empty allowed list accepts every character; a rejected one returns before the
            // selection is cleared, so the text stays as it was.
            if (!entry.allowed.empty() && entry.allowed.find(c) == std::u32string::npos)
            {
                return;
            }
            if (entry.allSelected)
            {
                entry.text.clear();
                entry.cursor = 0;
            }
            const int limit = entry.request.maxLength;
            // maxLength counts code points, and 0 or less means no limit. At the limit the key is
            // dropped without a redraw and without clearing allSelected.
            if (limit > 0 && entry.text.size() >= static_cast<size_t>(limit))
            {
                return;
            }
            entry.text.insert(entry.cursor++, 1, c);
            break;
        }
        }
        // Any handled key ends the whole-text selection, including cursor moves.
        entry.allSelected = false;
        drawEntry();
        break;
    }
    default:
        break;
    }
}
} // namespace platform::x11
