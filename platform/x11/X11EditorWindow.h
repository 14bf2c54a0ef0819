#pragma once
// The editor's window on X11: a child of the host's window showing the panel's raster, with
// menus, message boxes and text entry drawn by us in the panel's colours, file dialogs through
// the desktop's own dialog program, and web addresses through xdg-open. Each window has its
// own connection to the X server, pumped from the host's idle calls: no thread of its own.

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/EditorWindow.h"
#include "platform/UserInterface.h"
#include "platform/x11/X11Api.h"

namespace platform::x11
{
// floor(v * zoom / 100) for layout lengths and positions (v >= 0 or not).
int ZoomedLength(int v, int zoom);
// The layout pixel a picture pixel belongs to.
int LayoutLength(int pixels, int zoom);

// An ARGB picture drawn by us (menus, boxes, the text field), put on a window in one piece.
// Drawn in layout pixels: at a zoom above 100 % every position, size and font size is scaled
// (each layout pixel x lies at floor(x * zoom / 100)), so menus and boxes are drawn anew at the
// panel's size instead of being enlarged. width and height are the picture's own pixels.
struct Canvas
{
    int zoom = 100;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // A picture of w x h layout pixels.
    void resize(int w, int h, uint32_t color);
    void fill(int x, int y, int w, int h, uint32_t color);
    // Rules one layout pixel thick, and a frame of them just inside a rectangle. They keep one
    // thickness everywhere (a pixel at 150 %, two at 200 %), where a fill one layout pixel high
    // would come out one or two pixels thick by where it falls.
    void horizontalRule(int x, int y, int w, uint32_t color);
    void verticalRule(int x, int y, int h, uint32_t color);
    void frame(int x, int y, int w, int h, uint32_t color);
    // A filled disc around cx, cy of radius r (layout pixels), drawn at the picture's pixels.
    void disc(double cx, double cy, double r, uint32_t color);
    // A filled triangle pointing right in the box x, y, w x h (layout pixels), its tip in the
    // middle of the box's right side, drawn at the picture's pixels (a submenu's mark).
    void arrowRight(int x, int y, int w, int h, uint32_t color);
    // A line of text with its cell's top at y; returns its width in layout pixels (0 without a
    // font).
    int text(const std::string& utf8, int x, int y, uint32_t color, int size = 12);
    int scaled(int v) const { return ZoomedLength(v, zoom); }

  private:
    // Picture pixels x0..x1 x y0..y1 (ends excluded), clipped to the picture.
    void fillPixels(int x0, int y0, int x1, int y1, uint32_t color);
    int ruleThickness() const { return std::max(scaled(1), 1); }
};

// Width of a line of text in the dialogs' font, in layout pixels at a zoom.
int TextWidth(const std::string& utf8, int size = 12, int zoom = 100);

class X11EditorWindow final : public EditorWindow, public UserInterface
{
  public:
    X11EditorWindow();
    ~X11EditorWindow() override;

    // ---- EditorWindow ----
    bool open(void* parent, int width, int height, EditorEventSink* sink) override;
    void close() override;
    bool isOpen() const override { return mWindow != 0; }
    // The host destroyed its window, and ours with it: menus and boxes end.
    bool windowGone() const { return mWindowGone; }
    // A menu or box up now is to end: the host's window went, or a close is on its way.
    bool modalEnded() const { return mWindowGone || mDismissed.load(); }
    void* nativeHandle() const override { return reinterpret_cast<void*>(mWindow); }
    void present(const RasterView& raster, const PixelRect* rects, int count) override;
    bool resize(int width, int height) override;
    void setZoom(int percent) override { mZoom = percent >= 100 ? percent : 100; }
    void pumpEvents() override;
    UserInterface& userInterface() override { return *this; }
    void dismissModal() override { mDismissed.store(true); }

    // ---- UserInterface ----
    MenuChoice popUpMenu(const std::vector<MenuItem>& items, int x, int y) override;
    bool beginTextEntry(const TextEntryRequest& request, TextEntrySink* sink) override;
    void cancelTextEntry() override;
    bool isTextEntryOpen() const override { return mEntry != nullptr; }
    MessageAnswer messageBox(const MessageBoxRequest& request) override;
    std::string fileDialog(const FileDialogRequest& request) override;
    bool openWebAddress(const std::string& address) override;

    // Draws canvas onto window at x, y.
    void put(Window window, const Canvas& canvas, int x = 0, int y = 0);
    const Api& api() const { return mConnection->api(); }
    Display* display() const { return mConnection->display(); }
    Connection& connection() { return *mConnection; }
    Window window() const { return mWindow; }
    // The panel's top left corner on the screen.
    void panelOrigin(int* x, int* y);
    // The panel's zoom, for the menus and boxes drawn over it.
    int zoom() const { return mZoom; }
    int panelWidth() const { return mWidth; }
    int panelHeight() const { return mHeight; }
    // While a menu or a box is up: keeps the panel drawn; other panel events are dropped.
    void handleBackgroundEvent(const XEvent& event);

  private:
    struct TextEntry;

    void handleEvent(XEvent& event);
    void handleEntryEvent(XEvent& event);
    void drawEntry();
    void endEntry(bool confirmed);
    void repaint(int x, int y, int w, int h);
    void reapChildren();
    InputModifiers modifiers(unsigned state) const;
    // Our own path box, when no dialog program is installed.
    std::string pathBox(const FileDialogRequest& request, const std::string& start);
    std::string runDialogProgram(const std::vector<std::string>& argv, bool* ran);

    std::unique_ptr<Connection> mConnection;
    Window mWindow = 0;
    bool mWindowGone = false; // destroyed with the host's window
    std::atomic<bool> mDismissed{false};
    GC mGC = nullptr;
    Visual* mVisual = nullptr;
    int mDepth = 0;
    int mWidth = 0;
    int mZoom = 100;
    int mHeight = 0;
    EditorEventSink* mSink = nullptr;
    std::vector<uint32_t> mBacking; // what the panel shows, for exposures
    XImage* mImage = nullptr;       // over mBacking
    int mLastX = 0;
    int mLastY = 0;
    Time mLastPressTime = 0;
    int mLastPressX = -100;
    int mLastPressY = -100;
    unsigned mLastPressButton = 0;
    std::unique_ptr<TextEntry> mEntry;
    std::vector<pid_t> mChildren; // browsers started, reaped when they end
};
} // namespace platform::x11
