/*
 * Keeps a panel of controls, draws them into a raster at the current zoom and shows the changed
 * rectangles in the window. It also turns window events into panel coordinates and routes them to
 * controls, and runs menus, dialogs and text entry through the window. Values pushed from any
 * thread go into one atomic slot per parameter; ApplyPendingValues, called from EditorIdle and
 * OpenWindow, hands them to the bound controls. A zoom change goes through applyZoom, which
 * resizes the raster and drops the zoomed images that zoomedImage builds lazily. Text is
 * rasterised through a per-thread cache keyed by font, size and text. Modal runs are counted and
 * nested, so a close from inside one, or a dismissal from another thread, is handled.
 */
#include "framework/graphics/IGraphics.h"
#include "platform/Text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/graphics/BitmapCache.h"
#include "platform/FontRasterizer.h"

namespace
{
// Translates the window's modifier flags into the framework's mouse-modifier struct, one field
// each.
IMouseMod toMouseMod(const platform::InputModifiers& mods)
{
    IMouseMod mod;
    mod.L = mods.left;
    mod.R = mods.right;
    mod.S = mods.shift;
    mod.C = mods.control;
    mod.A = mods.alt;
    return mod;
}

// Rendered lines of text, kept so an unchanged label is not rasterised at every redraw. Shared
// by the instances of the process, on the user-interface thread.
class TextMaskCache
{
  public:
    const platform::TextMask* find(const IText& style, const std::string& str)
    {
        // The key joins font, size and text with newlines, so font "Arial", size 12, text "Gain"
        // gives "Arial\n12\nGain", and size 1 with text "2x" differs from size 12 with text "x".
        std::string key = style.mFont;
        key += '\n';
        key += std::to_string(style.mSize);
        key += '\n';
        key += str;
        auto found = mMasks.find(key);
        if (found != mMasks.end())
        {
            // References to unordered_map elements survive rehashing, so this pointer stays valid
            // until the map is cleared at capacity.
            return &found->second;
        }
        platform::TextMask mask;
        if (!platform::SharedFontRasterizer().renderText(style.mFont, style.mSize, str, &mask))
        {
            // A failure is not cached: a text that cannot be rendered is tried again at every
            // call.
            return nullptr;
        }
        // Panels show a few hundred distinct texts at most; a full cache starts again.
        if (mMasks.size() >= kCapacity)
        {
            // Clearing invalidates every pointer returned earlier, so a caller must not keep a
            // result across another find.
            mMasks.clear();
        }
        // The key is absent here, so emplace inserts and its iterator points at the new mask.
        return &mMasks.emplace(std::move(key), std::move(mask)).first->second;
    }

  private:
    static constexpr size_t kCapacity = 1024;
    std::unordered_map<std::string, platform::TextMask> mMasks;
};

TextMaskCache& textMasks()
{
    // thread_local gives each thread its own cache, so no lock is needed; instances used on the
    // same thread share it.
    static thread_local TextMaskCache cache;
    return cache;
}

// Which resource holds each bitmap at each zoom, as the product registered it.
struct ZoomedResources
{
    // Guards ids, since registrations and lookups may come from any thread.
    std::mutex lock;
    std::map<std::pair<int, int>, int> ids; // (resource, percent) -> zoomed resource
};

ZoomedResources& zoomedResources()
{
    // A function-local static is built once, on first use, and the language makes that
    // initialisation thread-safe.
    static ZoomedResources table;
    return table;
}

// Integer division that rounds toward minus infinity, whereas C++ division truncates toward zero:
// -7 / 2 gives q = -3 with a remainder, the signs differ, so the result is -4. b must not be 0.
int floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
    {
        --q;
    }
    return static_cast<int>(q);
}

// An image enlarged by nearest neighbour, frame by frame, for a bitmap without its own set.
std::shared_ptr<const IImage> enlarge(const IImage& image, int frames, int percent)
{
    auto out = std::make_shared<IImage>();
    // The source frame height; a frame count below 1 counts as 1.
    const int frameHeight = image.height / std::max(frames, 1);
    const int zoomedFrame = IGraphics::ScaleToWindow(frameHeight, percent);
    out->width = IGraphics::ScaleToWindow(image.width, percent);
    // Each frame is scaled on its own, so output frames start at multiples of zoomedFrame: 3
    // frames of 30 rows at 150 % give 45 rows each, 135 in all.
    out->height = zoomedFrame * std::max(frames, 1);
    out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
    for (int y = 0; y < out->height; ++y)
    {
        // The output frame this row lies in; the max keeps the division away from zero when a
        // frame scales to no rows.
        const int frame = y / std::max(zoomedFrame, 1);
        // The source row within the frame, floor(offset x 100 / percent), clamped: at 150 % output
        // offset 44 reads 4400 / 150 = row 29 of 30.
        const int inFrame =
            std::min(floorDiv(int64_t{y - frame * zoomedFrame} * 100, percent), frameHeight - 1);
        // Clamped to the last image row, for images whose height is not a whole number of frames.
        const int sy = std::min(frame * frameHeight + inFrame, image.height - 1);
        for (int x = 0; x < out->width; ++x)
        {
            // The source column: at 200 %, x = 3 reads column 300 / 200 = 1.
            const int sx = std::min(floorDiv(int64_t{x} * 100, percent), image.width - 1);
            out->pixels[static_cast<size_t>(y) * static_cast<size_t>(out->width) +
                        static_cast<size_t>(x)] =
                image.pixels[static_cast<size_t>(sy) * static_cast<size_t>(image.width) +
                             static_cast<size_t>(sx)];
        }
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------- zoom

int IGraphics::ScaleToWindow(int v, int percent)
{
    // v = 7 at 150 % gives 1050 / 100 = 10; v = -1 gives floor(-1.5) = -2.
    return floorDiv(int64_t{v} * percent, 100);
}

// The inverse of ScaleToWindow. At 150 %, window pixels 1 and 2 give (199 or 299) / 150 = 1, and
// window pixel 3 gives 399 / 150 = 2, matching panel pixel 1 at window 1 and panel pixel 2 at
// window 3.
int IGraphics::ToPanel(int x) const
{
    // The largest panel coordinate whose window coordinate is not beyond x.
    return floorDiv(int64_t{x + 1} * 100 - 1, mZoom);
}

// Rounds to the nearest size with .5 going down: 13 at 150 % is 19.5, and (1950 + 49) / 100 = 19.
// The result is at least 1.
int IGraphics::ZoomedFontSize(int size) const
{
    // Half a pixel rounds down: the text keeps within the boxes drawn for it.
    return std::max(1, floorDiv(int64_t{size} * mZoom + 49, 100));
}

// A later registration for the same resource and zoom replaces the earlier one; the table is
// static, so every instance sees it.
void IGraphics::SetZoomedResource(int resourceId, int percent, int zoomedId)
{
    ZoomedResources& table = zoomedResources();
    std::lock_guard<std::mutex> guard(table.lock);
    table.ids[{resourceId, percent}] = zoomedId;
}

// 0 means no entry, so zoomedImage can never use a resource numbered 0 as a zoomed set.
int IGraphics::ZoomedResource(int resourceId, int percent)
{
    ZoomedResources& table = zoomedResources();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.ids.find({resourceId, percent});
    return found == table.ids.end() ? 0 : found->second;
}

bool IGraphics::SetZoom(int percent)
{
    // Out-of-range requests are limited: 50 becomes 100, 500 becomes 400.
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // Without a window there is nobody to ask: the raster is resized now and a waiting change is
    // dropped.
    if (!mWindow)
    {
        mPendingZoom = 0;
        applyZoom(percent);
        return true;
    }
    // Keeping the current zoom also cancels a refused zoom that was waiting for the next opening.
    if (percent == mZoom)
    {
        mPendingZoom = 0;
        return true;
    }
    // The new size first: a host asks for the editor's size again while it resizes.
    const int before = mZoom;
    // Width() and Height() report the new size before the host is asked, since the host may query
    // them while it resizes.
    applyZoom(percent);
    // Three checks in order: a plug-in exists, the host accepts the size, and the window resizes.
    // If any fails, the zoom is rolled back and the request is kept for CloseWindow to apply.
    if (!mPlug || !mPlug->ResizeEditor(Width(), Height()) || !mWindow->resize(Width(), Height()))
    {
        // Restores the raster size too, and empties the zoomed-image cache once more.
        applyZoom(before);
        mPendingZoom = percent;
        return false;
    }
    mPendingZoom = 0;
    mWindow->setZoom(mZoom);
    // The raster was resized, so every control is redrawn now rather than at the next idle tick.
    SetAllControlsDirty();
    Redraw();
    return true;
}

void IGraphics::applyZoom(int percent)
{
    // The constructor calls this with mZoom already 100; the raster's zero width still forces the
    // sizing. Cached zoomed images belong to the old zoom, so they are dropped.
    if (percent != mZoom || mRaster.Width() == 0)
    {
        mZoom = percent;
        mZoomedImages.clear();
        mRaster.Resize(ScaleToWindow(mWidth, percent), ScaleToWindow(mHeight, percent));
    }
    // The clip and the published size are refreshed at every call, even when nothing changed.
    mClip = IRECT(0, 0, mRaster.Width(), mRaster.Height());
    // Atomics let Width() and Height() read the size without touching the raster; each value is
    // read on its own.
    mWindowWidth.store(mRaster.Width(), std::memory_order_relaxed);
    mWindowHeight.store(mRaster.Height(), std::memory_order_relaxed);
}

const IImage* IGraphics::zoomedImage(const IBitmap& bitmap)
{
    // At 100 %, or for a bitmap without an image, the bitmap's own image is used and nothing is
    // cached.
    if (mZoom == 100 || !bitmap.mImage)
    {
        return bitmap.mImage.get();
    }
    auto found = mZoomedImages.find(bitmap.mImage.get());
    if (found != mZoomedImages.end())
    {
        return found->second.zoomed.get();
    }
    std::shared_ptr<const IImage> image;
    // Only bitmaps loaded from a positive resource number can have a registered set.
    if (const int id = bitmap.mID > 0 ? ZoomedResource(bitmap.mID, mZoom) : 0)
    {
        image = BitmapCache::Get(id);
        // A set drawn for the zoom has exactly the zoomed size; anything else is not used.
        if (image && (image->width != ScaleToWindow(bitmap.W, mZoom) ||
                      image->height != ScaleToWindow(bitmap.FrameHeight(), mZoom) * bitmap.N))
        {
            // For a bitmap 40 wide with 3 frames of 30 rows at 150 %, only a 60 x 135 image (3 x
            // 45 rows) is accepted.
            image.reset();
        }
    }
    if (!image)
    {
        // No usable registered set: a nearest-neighbour copy is built once and cached below.
        image = enlarge(*bitmap.mImage, bitmap.N, mZoom);
    }
    // The entry holds the 100 % image too, so its address (the key) is not reused meanwhile.
    return mZoomedImages.emplace(bitmap.mImage.get(), ZoomedImage{bitmap.mImage, std::move(image)})
        .first->second.zoomed.get();
}

// Width and height are at least 1; a frame rate of 0 or less falls back to the default.
IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mPlug(plug), mWidth(std::max(width, 1)), mHeight(std::max(height, 1)),
      mFPS(fps > 0 ? fps : kDefaultFPS)
{
    // Sizes the raster to the panel and publishes the window size.
    applyZoom(100);
    // One slot per parameter; without a plug-in there are none, so every pushed value is ignored
    // and no control is bound.
    mNPending = plug ? plug->NParams() : 0;
    // Array make_unique value-initialises, so each slot starts at 0.0 and unchanged.
    mPending = std::make_unique<PendingValue[]>(static_cast<size_t>(mNPending));
    mParamControls.resize(static_cast<size_t>(mNPending));
}

IGraphics::~IGraphics()
{
    // Runs before the members are destroyed, so the host's edit and any text entry end while the
    // controls still exist.
    CloseWindow();
}

// ---------------------------------------------------------------- values from the plug-in

void IGraphics::SetParameterFromPlug(int paramIdx, double normalized)
{
    // Indices outside the plug-in's parameter count are ignored.
    if (paramIdx < 0 || paramIdx >= mNPending)
    {
        return;
    }
    PendingValue& slot = mPending[static_cast<size_t>(paramIdx)];
    // The value is stored before its flag; the release on the flag pairs with the acquire in
    // ApplyPendingValues, so a reader that sees the flag sees this value. Pushes before the next
    // idle overwrite each other, and only the last is applied.
    slot.value.store(normalized, std::memory_order_relaxed);
    slot.changed.store(true, std::memory_order_release);
    mAnyPending.store(true, std::memory_order_release);
}

void IGraphics::ApplyPendingValues()
{
    // The summary flag is cleared before the scan, so a push that lands during the scan raises it
    // again and is picked up next time.
    if (!mAnyPending.exchange(false, std::memory_order_acquire))
    {
        return;
    }
    for (int i = 0; i < mNPending; ++i)
    {
        PendingValue& slot = mPending[static_cast<size_t>(i)];
        // Each flag is cleared before its value is read, so a concurrent push is either read now
        // or left flagged; none is lost.
        if (!slot.changed.exchange(false, std::memory_order_acquire))
        {
            continue;
        }
        const double value = slot.value.load(std::memory_order_relaxed);
        // Every control bound to the parameter gets the value, in attach order.
        for (IControl* control : mParamControls[static_cast<size_t>(i)])
        {
            control->SetValueFromPlug(value);
        }
    }
}

// ---------------------------------------------------------------- window

bool IGraphics::OpenWindow(void* parent)
{
    // Uses the platform's default window backend.
    return OpenWindow(parent, platform::CreateEditorWindow());
}

bool IGraphics::OpenWindow(void* parent, std::unique_ptr<platform::EditorWindow> window)
{
    // A second opening replaces the first window.
    CloseWindow();
    // On failure the new window is destroyed when this call returns, and mWindow stays empty.
    if (!window || !window->open(parent, Width(), Height(), this))
    {
        return false;
    }
    mWindow = std::move(window);
    mWindow->setZoom(mZoom);
    // Release pairs with the acquire in WindowIsOpen.
    mWindowOpen.store(true, std::memory_order_release);
    // Values pushed while the window was closed are applied before the first drawing.
    ApplyPendingValues();
    SetAllControlsDirty();
    Redraw();
    // The idle redraw timer starts from this full drawing.
    mLastRedraw = std::chrono::steady_clock::now();
    return true;
}

void IGraphics::CloseWindow()
{
    // With no window there is nothing to end, and a waiting zoom stays where it is.
    if (!mWindow)
    {
        return;
    }
    // A drag cut short by the window going away still ends its edit for the host.
    endGesture();
    // Capture and hover indices are reset, so a later window's events do not reach a control from
    // this session.
    mCapturedIdx = -1;
    mMouseOverIdx = -1;
    mWindow->close(); // ends an open text entry (its sink hears a cancel)
    mTextEntryControl = nullptr;
    mWindowOpen.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mModalMutex);
        // A pending close from DismissModal concerned this window; the next one starts without it.
        mClosePending = false;
    }
    if (mModalDepth > 0)
    {
        // The host closed the editor from inside our menu or dialog (its messages go on
        // being dispatched there): the code of that loop still runs in the window.
        mClosedWindows.push_back(std::move(mWindow));
    }
    else
    {
        mWindow.reset();
    }
    // A zoom the host did not take for the open window is the next opening's size.
    if (mPendingZoom > 0)
    {
        // applyZoom needs no window, so the raster is resized now, ready for the next opening.
        applyZoom(mPendingZoom);
        mPendingZoom = 0;
    }
}

// Called from another thread. It marks a close as pending only while a window is open, and under
// the mutex asks the running menu or dialog to end, so mModalWindow cannot change during the call.
void IGraphics::DismissModal()
{
    std::lock_guard<std::mutex> lock(mModalMutex);
    mClosePending = mWindowOpen.load(std::memory_order_acquire);
    if (mModalWindow != nullptr)
    {
        mModalWindow->dismissModal();
    }
}

void IGraphics::EditorIdle()
{
    if (mWindow)
    {
        // Events are pumped first; handling them may close the window, hence the second check
        // below.
        mWindow->pumpEvents();
    }
    // Runs even with no window, so bound controls keep up with the plug-in while the editor is
    // closed.
    ApplyPendingValues();
    if (!mWindow)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // At 25 fps a redraw happens at most every 1000 / 25 = 40 ms; above 1000 fps the interval is 0
    // and every idle call redraws.
    if (now - mLastRedraw >= std::chrono::milliseconds(1000 / mFPS))
    {
        mLastRedraw = now;
        Redraw();
    }
}

// ---------------------------------------------------------------- controls

int IGraphics::AttachControl(IControl* control)
{
    if (!control)
    {
        // A null control is not taken and gets -1.
        return -1;
    }
    control->SetGUI(this);
    mControls.emplace_back(control);
    const int paramIdx = control->ParamIdx();
    // mNPending is 0 without a plug-in, so mPlug is not null when GetParam is reached.
    if (paramIdx >= 0 && paramIdx < mNPending)
    {
        mParamControls[static_cast<size_t>(paramIdx)].push_back(control);
        if (const IParam* param = mPlug->GetParam(paramIdx))
        {
            control->SetValueFromPlug(param->GetNormalized());
        }
    }
    // The last index; a later AttachBackground shifts every earlier index up by one.
    return NControls() - 1;
}

void IGraphics::AttachBackground(const IBitmap& bitmap)
{
    // A parameter index of -1 leaves the background unbound.
    auto* background = new IBitmapControl(mPlug, 0, 0, -1, bitmap, false);
    background->SetGUI(this);
    // Placed first so it is drawn beneath everything and is the last candidate in hit testing.
    mControls.emplace(mControls.begin(), background);
}

IControl* IGraphics::GetControl(int idx) const
{
    // Out-of-range indices, -1 included, give null, which the mouse handlers rely on.
    if (idx < 0 || idx >= NControls())
    {
        return nullptr;
    }
    return mControls[static_cast<size_t>(idx)].get();
}

// A linear scan; paramIdx -1 matches every unbound control, the background included.
void IGraphics::HideControl(int paramIdx, bool hide)
{
    for (auto& control : mControls)
    {
        if (control->ParamIdx() == paramIdx)
        {
            control->Hide(hide);
        }
    }
}

void IGraphics::GrayOutControl(int paramIdx, bool gray)
{
    for (auto& control : mControls)
    {
        if (control->ParamIdx() == paramIdx)
        {
            control->GrayOut(gray);
        }
    }
}

void IGraphics::SetControlFromPlug(int controlIdx, double normalized)
{
    if (IControl* control = GetControl(controlIdx))
    {
        control->SetValueFromPlug(normalized);
    }
}

void IGraphics::SetAllControlsDirty()
{
    for (auto& control : mControls)
    {
        control->SetDirty();
    }
}

IBitmap IGraphics::LoadIBitmap(int resourceId, int nFrames)
{
    // The resource number is kept in the bitmap, so zoomedImage can look up a registered set.
    return IBitmap(BitmapCache::Get(resourceId), nFrames, resourceId);
}

// ---------------------------------------------------------------- drawing

void IGraphics::DrawBitmapFrame(const IBitmap& bitmap, int x, int y, int frame, bool blend)
{
    if (!bitmap.IsValid())
    {
        return;
    }
    const IImage* image = zoomedImage(bitmap);
    // The frame height of the zoomed image: 135 rows over 3 frames gives 45.
    const int frameHeight = image->height / bitmap.N;
    // Frames are 1-based and clamped: 0 draws frame 1, and 5 of 3 draws frame 3.
    const int index = std::clamp(frame, 1, bitmap.N) - 1;
    mRaster.Blit(*image, 0, index * frameHeight, image->width, frameHeight, ToWindow(x),
                 ToWindow(y), mClip, blend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY, bool blend)
{
    if (bitmap.IsValid())
    {
        // Destination and source offset are both scaled, and the copy is dest's size in window
        // pixels.
        const IRECT to = ToWindow(dest);
        mRaster.Blit(*zoomedImage(bitmap), ToWindow(srcX), ToWindow(srcY), to.W(), to.H(), to.L,
                     to.T, mClip, blend);
    }
}

namespace
{
// The longest start of str, cut between characters, that fits in width pixels with an ellipsis
// after it; just the ellipsis when not even one character fits.
std::string ellipsized(const IText& text, const std::string& str, int width)
{
    static const std::string kEllipsis = "...";
    std::vector<size_t> cuts; // the byte offsets where a character starts, after the first
    // Every byte not of the form 10xxxxxx starts a UTF-8 character. Starting at 1 leaves out the
    // empty prefix, and the full string is never tried, since callers only come here when it does
    // not fit. "Gain" gives cuts 1, 2, 3.
    for (size_t i = 1; i < str.size(); ++i)
    {
        if ((static_cast<unsigned char>(str[i]) & 0xC0) != 0x80)
        {
            cuts.push_back(i);
        }
    }
    const auto fits = [&](size_t cut)
    {
        // Each probe renders through the shared cache, so the search costs about log2 of the cut
        // count renders.
        const platform::TextMask* mask = textMasks().find(text, str.substr(0, cut) + kEllipsis);
        return mask != nullptr && mask->width <= width;
    };
    // Widths grow with the number of characters kept: a binary search over the cuts.
    size_t low = 0;
    // Invariant: the first low cuts fit, and none past high does.
    size_t high = cuts.size();
    while (low < high)
    {
        // Rounding middle up makes each step move low or high, so the loop ends.
        const size_t middle = (low + high + 1) / 2;
        if (fits(cuts[middle - 1]))
        {
            low = middle;
        }
        else
        {
            high = middle - 1;
        }
    }
    // For "Gain" with cuts 1, 2, 3: middle 2 tries "Ga..." and fits, so low = 2; middle 3 tries
    // "Gai..." and fails, so high = 2. The result is "Ga...".
    return low == 0 ? kEllipsis : str.substr(0, cuts[low - 1]) + kEllipsis;
}
} // namespace

bool IGraphics::DrawIText(const IText& text, const std::string& str, const IRECT& rect)
{
    // An empty string counts as drawn.
    if (str.empty())
    {
        return true;
    }
    IText zoomed = text;
    // The font is scaled separately from the rectangle, with ZoomedFontSize's rounding.
    zoomed.mSize = ZoomedFontSize(text.mSize);
    const platform::TextMask* mask = textMasks().find(zoomed, str);
    if (!mask)
    {
        return false;
    }
    const IRECT box = ToWindow(rect);
    // Both widths are in window pixels.
    if (mask->width > box.W())
    {
        // A line that does not fit its rectangle is cut, and the cut is shown.
        mask = textMasks().find(zoomed, ellipsized(zoomed, str, box.W()));
        if (!mask)
        {
            return false;
        }
    }
    int x = box.L;
    if (text.mAlign == IText::Align::Center)
    {
        // A 100-wide box and a 60-wide line start at box.L + 20; a line wider than the box starts
        // left of it and is clipped.
        x = box.L + (box.W() - mask->width) / 2;
    }
    else if (text.mAlign == IText::Align::Far)
    {
        x = box.R - mask->width;
    }
    // A line stays inside its rectangle (its cell may reach below a box shorter than the font),
    // so it never draws over its neighbours or leaves pixels a redraw of its control misses.
    const IRECT cell(box.L, box.T, box.R, std::max(box.B, box.T + mask->height));
    // Drawing is limited to the current clip and the text's cell.
    mRaster.BlendMask(mask->alpha.data(), mask->width, mask->height, x, box.T, text.mColor,
                      mClip.Intersect(cell));
    return true;
}

bool IGraphics::MeasureIText(const IText& text, const std::string& str, int* width, int* height)
{
    IText zoomed = text;
    // Measured at the zoomed size, then converted back to panel pixels.
    zoomed.mSize = ZoomedFontSize(text.mSize);
    const platform::TextMask* mask = textMasks().find(zoomed, str);
    if (!mask)
    {
        return false;
    }
    // In panel pixels, rounded up: the text fits in a box of that size at this zoom.
    if (width)
    {
        *width = floorDiv(int64_t{mask->width} * 100 + mZoom - 1, mZoom);
    }
    if (height)
    {
        *height = floorDiv(int64_t{mask->height} * 100 + mZoom - 1, mZoom);
    }
    return true;
}

void IGraphics::FillIRect(const IColor& color, const IRECT& rect)
{
    mRaster.Fill(color, ToWindow(rect), mClip);
}

void IGraphics::drawControls(const IRECT& area)
{
    // Controls draw only inside the area being refreshed, and every control overlapping it is
    // drawn in order, so overlapping controls stay layered. The full-raster clip is restored
    // afterwards.
    mClip = ToWindow(area);
    for (auto& control : mControls)
    {
        if (!control->IsHidden() && control->GetRECT().Intersects(area))
        {
            control->Draw(this);
            ++mLastDrawCount;
        }
    }
    mClip = IRECT(0, 0, mRaster.Width(), mRaster.Height());
}

int IGraphics::Redraw()
{
    mLastDrawCount = 0;
    const IRECT panel(0, 0, mWidth, mHeight);
    mDirtyRects.clear();
    for (auto& control : mControls)
    {
        if (!control->IsDirty())
        {
            continue;
        }
        // Cleaned before drawing, so a control that marks itself dirty while drawing stays dirty
        // for the next redraw.
        control->SetClean();
        IRECT rect = control->GetRECT().Intersect(panel);
        // A control entirely outside the panel is cleaned and drawn nowhere.
        if (rect.Empty())
        {
            continue;
        }
        // Overlapping areas become one, so nothing is drawn twice; merging may make a union
        // overlap an earlier area, so the scan repeats until none does.
        bool merged = true;
        // With (0,0,10,10) and (20,0,30,10) already listed, a new (5,0,25,10) merges with the
        // first into (0,0,25,10); the rescan then merges the second, giving (0,0,30,10).
        while (merged)
        {
            merged = false;
            for (size_t i = 0; i < mDirtyRects.size(); ++i)
            {
                if (mDirtyRects[i].Intersects(rect))
                {
                    rect = rect.Union(mDirtyRects[i]);
                    mDirtyRects.erase(mDirtyRects.begin() + static_cast<std::ptrdiff_t>(i));
                    merged = true;
                    break;
                }
            }
        }
        mDirtyRects.push_back(rect);
    }
    // Each area is drawn once, then all of them are shown in one present.
    for (const IRECT& rect : mDirtyRects)
    {
        drawControls(rect);
    }
    present(mDirtyRects);
    return static_cast<int>(mDirtyRects.size());
}

void IGraphics::DrawAll()
{
    mLastDrawCount = 0;
    for (auto& control : mControls)
    {
        control->SetClean();
    }
    // Every control is clean afterwards, and the single area is the whole panel.
    mDirtyRects.assign(1, IRECT(0, 0, mWidth, mHeight));
    drawControls(mDirtyRects.front());
    present(mDirtyRects);
}

void IGraphics::present(const std::vector<IRECT>& rects)
{
    if (!mWindow || rects.empty())
    {
        return;
    }
    platform::RasterView view;
    view.pixels = mRaster.Pixels();
    view.width = mRaster.Width();
    view.height = mRaster.Height();
    // Rows are packed with no padding, so the stride equals the width.
    view.stride = mRaster.Width();
    mPresentRects.clear();
    for (const IRECT& panelRect : rects)
    {
        // Rectangles are kept in panel pixels until here and scaled only for the window.
        const IRECT r = ToWindow(panelRect);
        mPresentRects.push_back(platform::PixelRect{r.L, r.T, r.R, r.B});
    }
    mWindow->present(view, mPresentRects.data(), static_cast<int>(mPresentRects.size()));
}

// ---------------------------------------------------------------- mouse and keys

int IGraphics::GetMouseControlIdx(int x, int y, bool mouseOver) const
{
    (void)mouseOver;
    // Searching from the end makes the last-attached control on top win; the mouseOver flag has no
    // effect here.
    for (int i = NControls() - 1; i >= 0; --i)
    {
        const IControl* control = mControls[static_cast<size_t>(i)].get();
        if (!control->IsHidden() && !control->IsGrayed() && control->IsHit(x, y))
        {
            return i;
        }
    }
    return -1;
}

void IGraphics::beginGesture(IControl* control)
{
    // Any open edit ends first, so the host never sees two begins without an end.
    endGesture();
    if (control && control->ParamIdx() >= 0 && mPlug && mPlug->GetParam(control->ParamIdx()))
    {
        mGestureParam = control->ParamIdx();
        mPlug->BeginInformHostOfParamChange(mGestureParam);
    }
}

void IGraphics::endGesture()
{
    // Safe to call twice: the parameter is reset to -1, and a second call sends nothing.
    if (mGestureParam >= 0 && mPlug)
    {
        mPlug->EndInformHostOfParamChange(mGestureParam);
    }
    mGestureParam = -1;
}

void IGraphics::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    // The capture is taken even when nothing is hit (-1), so a later release goes nowhere.
    mCapturedIdx = GetMouseControlIdx(x, y);
    if (IControl* control = GetControl(mCapturedIdx))
    {
        beginGesture(control);
        // runModal increments mModalRuns, so a change in it shows that the press opened a menu or
        // dialog.
        const int modalBefore = mModalRuns;
        control->OnMouseDown(x, y, mod);
        endGestureAfterModal(modalBefore);
    }
}

void IGraphics::endGestureAfterModal(int modalBefore)
{
    // A menu or dialog opened by the press took the button's release with it: the press is
    // over, and so is the host's edit.
    if (mModalRuns != modalBefore)
    {
        // A modal loop took the release, so no OnMouseUp will end the capture or the gesture.
        endGesture();
        mCapturedIdx = -1;
    }
}

void IGraphics::OnMouseUp(int x, int y, const IMouseMod& mod)
{
    // The release goes to the pressed control wherever the pointer is now.
    if (IControl* control = GetControl(mCapturedIdx))
    {
        control->OnMouseUp(x, y, mod);
    }
    endGesture();
    mCapturedIdx = -1;
}

void IGraphics::OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod)
{
    IControl* control = GetControl(mCapturedIdx);
    // Zero movements are dropped; window steps smaller than a panel pixel arrive as 0 from
    // onMouseDrag. A control hidden or greyed since the press gets no drags.
    if (control && !control->IsHidden() && !control->IsGrayed() && (dX != 0 || dY != 0))
    {
        control->OnMouseDrag(x, y, dX, dY, mod);
    }
}

void IGraphics::OnMouseDblClick(int x, int y, const IMouseMod& mod)
{
    mCapturedIdx = GetMouseControlIdx(x, y);
    if (IControl* control = GetControl(mCapturedIdx))
    {
        beginGesture(control);
        const int modalBefore = mModalRuns;
        if (control->DblAsSingleClick())
        {
            control->OnMouseDown(x, y, mod);
        }
        else
        {
            control->OnMouseDblClick(x, y, mod);
        }
        endGestureAfterModal(modalBefore);
    }
}

void IGraphics::OnMouseWheel(int x, int y, const IMouseMod& mod, int delta)
{
    // The wheel delta is counted in units of 120: 240 gives 2 notches, -130 gives -1, and 60 gives
    // 0 and is ignored.
    const int notches = delta / 120;
    IControl* control = GetControl(GetMouseControlIdx(x, y));
    if (!control || notches == 0)
    {
        return;
    }
    // During a drag the wheel joins the running edit instead of opening or closing its own.
    const bool inGesture = mGestureParam >= 0;
    if (!inGesture)
    {
        beginGesture(control);
    }
    control->OnMouseWheel(x, y, mod, notches);
    if (!inGesture)
    {
        endGesture();
    }
}

void IGraphics::OnMouseOver(int x, int y, const IMouseMod& mod)
{
    if (!mHandleMouseOver)
    {
        return;
    }
    const int idx = GetMouseControlIdx(x, y, true);
    // The control being left hears OnMouseOut before the new control gets OnMouseOver.
    if (idx != mMouseOverIdx)
    {
        if (IControl* previous = GetControl(mMouseOverIdx))
        {
            previous->OnMouseOut();
        }
        mMouseOverIdx = idx;
    }
    if (IControl* control = GetControl(idx))
    {
        control->OnMouseOver(x, y, mod);
    }
}

void IGraphics::OnMouseOut()
{
    if (IControl* control = GetControl(mMouseOverIdx))
    {
        control->OnMouseOut();
    }
    mMouseOverIdx = -1;
}

bool IGraphics::OnKeyDown(int x, int y, int key)
{
    // Keys go to the control under the pointer, not to a captured or focused one.
    IControl* control = GetControl(GetMouseControlIdx(x, y));
    return control && control->OnKeyDown(x, y, key);
}

// The window's events, in panel pixels.
void IGraphics::onMouseDown(int x, int y, const platform::InputModifiers& mods)
{
    // Window coordinates become panel pixels before the control handlers see them.
    OnMouseDown(ToPanel(x), ToPanel(y), toMouseMod(mods));
}

void IGraphics::onMouseUp(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseUp(ToPanel(x), ToPanel(y), toMouseMod(mods));
}

void IGraphics::onMouseMove(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseOver(ToPanel(x), ToPanel(y), toMouseMod(mods));
}

void IGraphics::onMouseDrag(int x, int y, int dx, int dy, const platform::InputModifiers& mods)
{
    // The movement as the difference of panel positions: small window steps add up to whole
    // panel pixels instead of being lost one by one.
    const int px = ToPanel(x);
    const int py = ToPanel(y);
    // At 150 %, moving from window x 2 to 3 gives ToPanel(3) - ToPanel(2) = 2 - 1 = 1; from 1 to 2
    // gives 1 - 1 = 0, which OnMouseDrag drops.
    OnMouseDrag(px, py, px - ToPanel(x - dx), py - ToPanel(y - dy), toMouseMod(mods));
}

void IGraphics::onMouseDoubleClick(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseDblClick(ToPanel(x), ToPanel(y), toMouseMod(mods));
}

void IGraphics::onMouseWheel(int x, int y, const platform::InputModifiers& mods, int delta)
{
    OnMouseWheel(ToPanel(x), ToPanel(y), toMouseMod(mods), delta);
}

bool IGraphics::onKeyDown(int x, int y, int32_t key)
{
    return OnKeyDown(ToPanel(x), ToPanel(y), static_cast<int>(key));
}

void IGraphics::onMouseOut()
{
    OnMouseOut();
}

void IGraphics::onExposed()
{
    const IRECT panel(0, 0, mWidth, mHeight);
    // Repaints from the raster as last drawn, without drawing any control.
    present(std::vector<IRECT>{panel});
}

// ---------------------------------------------------------------- user-interface services

template <typename Ask, typename Answer> Answer IGraphics::runModal(Ask&& ask, Answer dismissed)
{
    // A scope guard: it raises the depth and saves the outer modal window, so nested menus restore
    // it when they return, exceptions included.
    struct Depth
    {
        IGraphics& graphics;
        platform::EditorWindow* outer = nullptr;
        Depth(IGraphics& g, platform::EditorWindow* window) : graphics(g)
        {
            ++graphics.mModalDepth;
            std::lock_guard<std::mutex> lock(graphics.mModalMutex);
            outer = graphics.mModalWindow;
            graphics.mModalWindow = window;
        }
        ~Depth()
        {
            {
                std::lock_guard<std::mutex> lock(graphics.mModalMutex);
                graphics.mModalWindow = outer;
            }
            // Windows closed inside a modal run are freed only when the outermost one returns,
            // since every nested loop may still use them.
            if (--graphics.mModalDepth == 0)
            {
                graphics.mClosedWindows.clear();
            }
        }
    };
    {
        // A close from another thread is waiting for this thread: no new menu or box keeps it.
        std::lock_guard<std::mutex> lock(mModalMutex);
        // Checked under the lock that DismissModal uses.
        if (mClosePending)
        {
            return dismissed;
        }
    }
    // The guard is built before the ask runs, since the ask may dispatch messages that close or
    // reopen the window.
    Depth depth(*this, mWindow.get());
    ++mModalRuns;
    return ask(mWindow->userInterface());
}

platform::MenuChoice IGraphics::PopupMenu(const std::vector<platform::MenuItem>& items, int x,
                                          int y)
{
    if (!mWindow)
    {
        return {};
    }
    // The position is converted from panel to window pixels.
    return runModal([&](platform::UserInterface& ui)
                    { return ui.popUpMenu(items, ToWindow(x), ToWindow(y)); },
                    platform::MenuChoice{});
}

void IGraphics::PromptUserInput(IControl* control, const IRECT& rect)
{
    if (!mWindow || !control || !mPlug)
    {
        return;
    }
    const IParam* param = mPlug->GetParam(control->ParamIdx());
    if (!param)
    {
        return;
    }
    platform::TextEntryRequest request;
    // One pixel further out on the right and at the bottom, as the box's frame needs.
    const IRECT box = ToWindow(rect);
    request.rect = platform::PixelRect{box.L, box.T, box.R + 1, box.B + 1};
    // With precision 0 the value is truncated to an integer: 3.7 shows as "3".
    request.text = param->Precision() > 0
                       ? platform::formatFixed(param->Value(), param->Precision())
                       : std::to_string(static_cast<int>(param->Value()));
    request.fontName = control->GetText().mFont;
    request.fontSize = ZoomedFontSize(control->GetText().mSize);
    request.textColor = control->GetText().mTextEntryFGColor.ToARGB();
    request.backgroundColor = control->GetText().mTextEntryBGColor.ToARGB();
    request.maxLength = 7;
    request.allowedCharacters = "0123456789+-.";
    mTextEntryControl = control;
    mTextEntryIsValue = true;
    // If the entry cannot start, no control waits for its end.
    if (!mWindow->userInterface().beginTextEntry(request, this))
    {
        mTextEntryControl = nullptr;
    }
    // Marked dirty whether or not the entry started.
    control->SetDirty();
}

void IGraphics::CreateTextEntry(IControl* control, const IText& text, const IRECT& rect,
                                const std::string& str, int maxLength,
                                const std::string& allowedCharacters)
{
    if (!mWindow || !control)
    {
        return;
    }
    platform::TextEntryRequest request;
    const IRECT box = ToWindow(rect);
    // Unlike PromptUserInput, the box is exactly the scaled rectangle.
    request.rect = platform::PixelRect{box.L, box.T, box.R, box.B};
    request.text = str;
    request.fontName = text.mFont;
    request.fontSize = ZoomedFontSize(text.mSize);
    request.textColor = text.mTextEntryFGColor.ToARGB();
    request.backgroundColor = text.mTextEntryBGColor.ToARGB();
    request.maxLength = maxLength;
    request.allowedCharacters = allowedCharacters;
    mTextEntryControl = control;
    mTextEntryIsValue = false;
    if (!mWindow->userInterface().beginTextEntry(request, this))
    {
        mTextEntryControl = nullptr;
    }
}

void IGraphics::onTextEntryEnded(bool confirmed, const std::string& text)
{
    IControl* control = mTextEntryControl;
    // Cleared first, so a text entry started from the control's handler can set it again.
    mTextEntryControl = nullptr;
    if (!control)
    {
        return;
    }
    // Redrawn even on cancel, since the entry covered the control.
    control->SetDirty();
    if (!confirmed)
    {
        return;
    }
    if (!mTextEntryIsValue)
    {
        control->TextFromTextEntry(text.c_str());
        return;
    }
    const IParam* param = mPlug ? mPlug->GetParam(control->ParamIdx()) : nullptr;
    if (!param)
    {
        return;
    }
    double value = 0.0; // text that is not a number reads as 0
    if (!ParseNumber(text, &value))
    {
        value = 0.0;
    }
    // For a range of 20 to 20000, "abc" reads as 0 and becomes 20, and "30000" becomes 20000.
    value = std::clamp(value, param->Min(), param->Max());
    const double normalized = param->ToNormalized(value);
    // An unchanged value sends nothing, not even an empty edit to the host.
    if (normalized == control->GetValue())
    {
        return; // the same value: nothing to send
    }
    // The typed value is one complete edit: begin, the change, end.
    beginGesture(control);
    control->SetValueFromUserInput(normalized);
    endGesture();
}

platform::MessageAnswer IGraphics::ShowMessageBox(const std::string& text, const std::string& title,
                                                  platform::MessageButtons buttons,
                                                  platform::MessageIcon icon)
{
    if (!mWindow)
    {
        // Nobody to ask: a question counts as declined.
        return buttons == platform::MessageButtons::Ok ? platform::MessageAnswer::Ok
                                                       : platform::MessageAnswer::No;
    }
    platform::MessageBoxRequest request;
    request.text = text;
    request.title = title;
    request.buttons = buttons;
    request.icon = icon;
    // A pending close gives the same answer as no window.
    return runModal([&](platform::UserInterface& ui) { return ui.messageBox(request); },
                    buttons == platform::MessageButtons::Ok ? platform::MessageAnswer::Ok
                                                            : platform::MessageAnswer::No);
}

std::string IGraphics::PromptForFile(const platform::FileDialogRequest& request)
{
    if (!mWindow)
    {
        return {};
    }
    return runModal([&](platform::UserInterface& ui) { return ui.fileDialog(request); },
                    std::string());
}

bool IGraphics::OpenURL(const std::string& address)
{
    // Only an address that IsWebAddress accepts is passed on; others and a closed window give
    // false.
    if (!mWindow || !platform::IsWebAddress(address))
    {
        return false;
    }
    return mWindow->userInterface().openWebAddress(address);
}
