#pragma once
// The editor object: a fixed-size panel of controls for one plug-in instance. It owns the
// controls (drawn in creation order, the mouse going to the last-created visible, ungreyed
// control under the pointer), an ARGB raster of the panel, the window while the host shows it,
// and the list of values the plug-in has pushed since the last idle.
//
// Threads: the plug-in may push values from any thread (SetParameterFromPlug stores a number
// and a flag, nothing more); everything else runs on the host's user-interface thread, driven
// by the host's editor idle calls (EditorIdle), which pump the window's events, take the
// pushed values and, 25 times a second, redraw what changed.
//
// Zoom. Controls live in panel pixels, the size the panel was designed at; the window, the
// raster and the mouse are in window pixels, the zoom (in percent) of those. A panel pixel
// coordinate v lies at window pixel floor(v x zoom / 100), so a control's window rectangle is
// its panel rectangle scaled and every window pixel belongs to exactly one panel pixel: a
// press hits a control exactly where it is drawn. Bitmaps are drawn from the set made for the
// zoom (registered by resource number), text at the zoomed font size. Drags reach the controls
// in panel pixels, so the same hand movement (the desktop scales the pointer with the screen)
// moves a knob as far at every zoom.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/IPlugEditor.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "framework/graphics/IRaster.h"
#include "platform/EditorWindow.h"
#include "platform/UserInterface.h"

class IParam;

class IGraphics : public IPlugEditor,
                  private platform::EditorEventSink,
                  private platform::TextEntrySink
{
  public:
    static constexpr int kDefaultFPS = 25;

    // Never below 100 %: every panel pixel keeps at least one window pixel of its own.
    static constexpr int kMinZoom = 100;
    static constexpr int kMaxZoom = 400;

    // [construction thread] A panel of width x height pixels for the plug-in.
    IGraphics(IPlugBase* plug, int width, int height, int fps = kDefaultFPS);
    ~IGraphics() override;

    // ---- IPlugEditor ----
    IGraphics* Graphics() override { return this; }
    // The window's size: the panel at the current zoom.
    int Width() const override { return mWindowWidth.load(std::memory_order_relaxed); }
    int Height() const override { return mWindowHeight.load(std::memory_order_relaxed); }
    void SetParameterFromPlug(int paramIdx, double normalized) override;
    bool OpenWindow(void* parent) override;
    void CloseWindow() override;
    void DismissModal() override;
    bool WindowIsOpen() const override { return mWindowOpen.load(std::memory_order_acquire); }
    void EditorIdle() override;
    void ApplyPendingValues() override;

    // [UI thread] Opens with a given window backend instead of the linked one (tests, tools).
    bool OpenWindow(void* parent, std::unique_ptr<platform::EditorWindow> window);
    platform::EditorWindow* Window() const { return mWindow.get(); }
    int FPS() const { return mFPS; }
    IPlugBase* GetPlug() const { return mPlug; }

    // ---- zoom [UI thread] ----
    // The panel's own size, in panel pixels, whatever the zoom.
    int PanelWidth() const { return mWidth; }
    int PanelHeight() const { return mHeight; }
    // The zoom in percent (100: one window pixel per panel pixel).
    int Zoom() const { return mZoom; }
    // The zoom that the window takes at its next opening (the current one unless a change
    // waits for it).
    int NextZoom() const { return mPendingZoom > 0 ? mPendingZoom : mZoom; }
    // Changes the zoom (limited to kMinZoom..kMaxZoom). With the window closed it applies at
    // once. With the window open the plug-in asks its host for the new window size: when the
    // host agrees the window is resized and redrawn at once, otherwise the change waits for
    // the window's next opening. True when the zoom applies now.
    bool SetZoom(int percent) override;
    // Panel pixels to window pixels, and back (the panel pixel a window pixel belongs to).
    int ToWindow(int v) const { return ScaleToWindow(v, mZoom); }
    IRECT ToWindow(const IRECT& r) const
    {
        return IRECT(ToWindow(r.L), ToWindow(r.T), ToWindow(r.R), ToWindow(r.B));
    }
    int ToPanel(int x) const;
    // The font size of a style at the current zoom.
    int ZoomedFontSize(int size) const;
    // floor(v x percent / 100), for negative v too.
    static int ScaleToWindow(int v, int percent);

    // ---- controls [construction or UI thread] ----
    // Takes ownership and appends; a bound control starts with its parameter's value.
    // Returns the control's index.
    int AttachControl(IControl* control);
    // The background: a plain-copied bitmap control placed first in the list.
    void AttachBackground(const IBitmap& bitmap);
    int NControls() const { return static_cast<int>(mControls.size()); }
    IControl* GetControl(int idx) const;
    // Hides / greys every control bound to the parameter.
    void HideControl(int paramIdx, bool hide);
    void GrayOutControl(int paramIdx, bool gray);
    // [UI thread] The value to one control now (marks it dirty when it changes).
    void SetControlFromPlug(int controlIdx, double normalized);
    // Marks every control for redrawing (nothing is sent to the plug-in).
    void SetAllControlsDirty();
    // Mouse-over notifications (off by default).
    void HandleMouseOver(bool canHandle) { mHandleMouseOver = canHandle; }

    // ---- bitmaps ----
    // The bitmap of a resource of type "PNG" named "#<resourceId>", decoded once per process
    // through the shared cache. Invalid (IsValid false) when the resource is missing or broken.
    static IBitmap LoadIBitmap(int resourceId, int nFrames = 1);
    // [any thread] Resource zoomedId holds the bitmap of resourceId drawn for a zoom of
    // percent. The product registers its artwork table once; a bitmap without an entry for
    // the zoom (or whose image has not the zoomed size) is enlarged by nearest neighbour.
    static void SetZoomedResource(int resourceId, int percent, int zoomedId);
    // [any thread] The resource registered for resourceId at percent, 0 when none.
    static int ZoomedResource(int resourceId, int percent);

    // ---- drawing, for controls' Draw [UI thread] ----
    // Frame (1-based) of the bitmap at x, y (the frame's top left corner); blend false copies
    // the pixels, alpha included.
    void DrawBitmapFrame(const IBitmap& bitmap, int x, int y, int frame, bool blend = true);
    // The bitmap's part starting at srcX, srcY, of dest's size, into dest.
    void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY,
                    bool blend = true);
    // A line of UTF-8 text in the style, aligned horizontally in rect, from its top.
    bool DrawIText(const IText& text, const std::string& str, const IRECT& rect);
    // Width and height the text would take; false when no font could be found.
    bool MeasureIText(const IText& text, const std::string& str, int* width, int* height);
    void FillIRect(const IColor& color, const IRECT& rect);
    // The whole panel as drawn so far, in window pixels.
    const IRaster& Raster() const { return mRaster; }

    // ---- redrawing [UI thread] ----
    // Draws every dirty control and whatever overlaps it, in creation order, and shows the
    // result in the window. Returns the number of rectangles redrawn (0: nothing changed).
    int Redraw();
    // Draws the whole panel (every visible control, in order), window or not.
    void DrawAll();
    // How many control draws the last Redraw/DrawAll made.
    int LastDrawCount() const { return mLastDrawCount; }

    // ---- mouse and keys, as the window reports them [UI thread] ----
    void OnMouseDown(int x, int y, const IMouseMod& mod);
    void OnMouseUp(int x, int y, const IMouseMod& mod);
    void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod);
    void OnMouseDblClick(int x, int y, const IMouseMod& mod);
    void OnMouseWheel(int x, int y, const IMouseMod& mod, int delta);
    void OnMouseOver(int x, int y, const IMouseMod& mod);
    void OnMouseOut();
    bool OnKeyDown(int x, int y, int key);
    // Index of the control a press at x, y goes to, or -1.
    int GetMouseControlIdx(int x, int y, bool mouseOver = false) const;

    // ---- the user-interface services; none while the window is closed [UI thread] ----
    // Opens the menu at x, y and returns the choice (none when dismissed or no window).
    platform::MenuChoice PopupMenu(const std::vector<platform::MenuItem>& items, int x, int y);
    // Opens the menu below a control: at the rectangle's lower left corner.
    platform::MenuChoice PopupMenu(const std::vector<platform::MenuItem>& items, const IRECT& rect)
    {
        return PopupMenu(items, rect.L, rect.B);
    }
    // The typed value entry over rect for a control's parameter: the current value printed with
    // the parameter's precision, at most 7 characters of digits, "+", "-" and "."; confirmed
    // text is read as a number (not a number: 0), limited to the range and set as user input.
    void PromptUserInput(IControl* control, const IRECT& rect);
    // A free text entry over rect in the style; the confirmed text goes to the control's
    // TextFromTextEntry.
    void CreateTextEntry(IControl* control, const IText& text, const IRECT& rect,
                         const std::string& str, int maxLength = 0,
                         const std::string& allowedCharacters = "");
    platform::MessageAnswer ShowMessageBox(const std::string& text, const std::string& title,
                                           platform::MessageButtons buttons,
                                           platform::MessageIcon icon);
    // The chosen path, empty when cancelled or no window.
    std::string PromptForFile(const platform::FileDialogRequest& request);
    bool OpenURL(const std::string& address);

  private:
    struct PendingValue
    {
        std::atomic<double> value{0.0};
        std::atomic<bool> changed{false};
    };

    // platform::EditorEventSink
    void onMouseDown(int x, int y, const platform::InputModifiers& mods) override;
    void onMouseUp(int x, int y, const platform::InputModifiers& mods) override;
    void onMouseMove(int x, int y, const platform::InputModifiers& mods) override;
    void onMouseDrag(int x, int y, int dx, int dy, const platform::InputModifiers& mods) override;
    void onMouseDoubleClick(int x, int y, const platform::InputModifiers& mods) override;
    void onMouseWheel(int x, int y, const platform::InputModifiers& mods, int delta) override;
    bool onKeyDown(int x, int y, int32_t key) override;
    void onMouseOut() override;
    void onExposed() override;
    // platform::TextEntrySink
    void onTextEntryEnded(bool confirmed, const std::string& text) override;

    void drawControls(const IRECT& area);
    void beginGesture(IControl* control);
    void endGesture();
    void endGestureAfterModal(int modalBefore);
    // Runs a menu or dialog of the window's; a window closed meanwhile lives until it returns.
    // While a close from another thread is pending, none runs: `dismissed` is the answer.
    template <typename Ask, typename Answer> Answer runModal(Ask&& ask, Answer dismissed);
    void present(const std::vector<IRECT>& rects);
    void applyZoom(int percent);
    // The bitmap's image for the current zoom (its own at 100 %).
    const IImage* zoomedImage(const IBitmap& bitmap);

    IPlugBase* mPlug = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mFPS = kDefaultFPS;
    int mZoom = 100;
    int mPendingZoom = 0; // a zoom the host refused for the open window: the next opening's
    std::atomic<int> mWindowWidth{0};
    std::atomic<int> mWindowHeight{0};
    // The images of the current zoom, by the 100 % image they stand for.
    struct ZoomedImage
    {
        std::shared_ptr<const IImage> original;
        std::shared_ptr<const IImage> zoomed;
    };
    std::unordered_map<const IImage*, ZoomedImage> mZoomedImages;
    std::vector<std::unique_ptr<IControl>> mControls;
    IRaster mRaster;
    IRECT mClip;
    std::unique_ptr<platform::EditorWindow> mWindow;
    std::atomic<bool> mWindowOpen{false};
    std::unique_ptr<PendingValue[]> mPending;
    int mNPending = 0;
    std::atomic<bool> mAnyPending{false};
    std::chrono::steady_clock::time_point mLastRedraw{};
    bool mHandleMouseOver = false;
    int mMouseOverIdx = -1;
    int mCapturedIdx = -1;  // the control a press went to, until release
    int mGestureParam = -1; // parameter whose edit the host was told about
    IControl* mTextEntryControl = nullptr;
    bool mTextEntryIsValue = false;
    int mLastDrawCount = 0;
    int mModalRuns = 0;  // menus and dialogs run so far
    int mModalDepth = 0; // menus and dialogs running now, one inside another
    // The window whose menu or dialog is running, for DismissModal from another thread, and
    // whether a close from another thread is on its way.
    std::mutex mModalMutex;
    platform::EditorWindow* mModalWindow = nullptr;
    bool mClosePending = false;
    // Windows the host closed while a menu or dialog ran in them: kept until it returns.
    std::vector<std::unique_ptr<platform::EditorWindow>> mClosedWindows;
    // The controls bound to each parameter, for values pushed by the plug-in.
    std::vector<std::vector<IControl*>> mParamControls;
    // Work lists of a redraw, kept to avoid allocating at every frame.
    std::vector<IRECT> mDirtyRects;
    std::vector<platform::PixelRect> mPresentRects;
};
