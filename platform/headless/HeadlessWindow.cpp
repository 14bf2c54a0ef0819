/*
 * Implements the display-less editor window. Presented rectangles are copied into an in-memory
 * screen of 32-bit pixels, and the caller's mouse and key calls go straight to the event sink
 * given at open. Each menu, message box, file dialog and text entry is recorded, then answered
 * from the queues that the script methods fill. Menus, message boxes and file dialogs answer at
 * once, after the one-shot duringNextModal action has run. A text entry stays open until
 * pumpEvents finds a scripted answer for it. open must succeed before input or present does
 * anything, and close ends an open entry as cancelled.
 */
#include "platform/headless/HeadlessWindow.h"

#include <algorithm>

#include "platform/png/PngFile.h"

namespace platform
{
namespace
{
// The entry a path leads to, or nullptr when it leads nowhere.
const MenuItem* itemAt(const std::vector<MenuItem>& items, const std::vector<int>& path)
{
    // Each position indexes the current level, and the next level is that entry's submenu, so path
    // {2, 0} is the first entry of the third entry's submenu. An index out of range, or a
    // separator or disabled entry anywhere on the path, gives nullptr; so does an empty path.
    const std::vector<MenuItem>* level = &items;
    const MenuItem* item = nullptr;
    for (const int position : path)
    {
        if (!level || position < 0 || position >= static_cast<int>(level->size()))
        {
            return nullptr;
        }
        item = &(*level)[static_cast<size_t>(position)];
        if (item->separator || !item->enabled)
        {
            return nullptr;
        }
        level = &item->submenu;
    }
    return item;
}

// Number of characters (code points) in UTF-8 text.
size_t characterCount(const std::string& text)
{
    // Counts every byte that is not a continuation byte (10xxxxxx), so a two-byte "é" counts once.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}
} // namespace

std::unique_ptr<EditorWindow> CreateEditorWindow()
{
    return std::make_unique<HeadlessWindow>();
}

double DesktopScale()
{
    return 1.0; // no desktop: tests and tools choose their zoom themselves
}

HeadlessWindow::~HeadlessWindow()
{
    // Closing first lets an open text entry report its cancellation before the destruction
    // callback runs.
    close();
    if (mWhenDestroyed)
    {
        mWhenDestroyed();
    }
}

void HeadlessWindow::runDuringModal()
{
    if (mDuringModal)
    {
        // The action is moved out and cleared before it runs, so it fires once even if it opens
        // another modal, and it may schedule the next one itself.
        const std::function<void()> action = std::move(mDuringModal);
        mDuringModal = nullptr;
        action();
    }
}

bool HeadlessWindow::open(void* parent, int width, int height, EditorEventSink* sink)
{
    (void)parent;
    if (width <= 0 || height <= 0 || !sink)
    {
        return false;
    }
    // Reopening closes first, cancelling the previous session's text entry; the screen starts
    // opaque black, with alpha in the top byte.
    close();
    mWidth = width;
    mHeight = height;
    mSink = sink;
    mScreen.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
    mPresented.clear();
    mOpen = true;
    return true;
}

void HeadlessWindow::close()
{
    if (!mOpen)
    {
        return;
    }
    // The entry's sink is still set here, so it hears the cancellation; mButtonDown is reset so
    // the next session doesn't start mid-drag.
    cancelTextEntry();
    mOpen = false;
    mSink = nullptr;
    mButtonDown = false;
}

void HeadlessWindow::present(const RasterView& raster, const PixelRect* rects, int count)
{
    if (!mOpen || !raster.pixels || !rects)
    {
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        // Each rectangle is clipped to both the screen and the raster and copied at the same
        // coordinates. std::max(left, right) makes an inverted span copy nothing, and the
        // unclipped rectangle is what gets recorded.
        const PixelRect& r = rects[i];
        const int left = std::max(r.left, 0);
        const int top = std::max(r.top, 0);
        const int right = std::min({r.right, mWidth, raster.width});
        const int bottom = std::min({r.bottom, mHeight, raster.height});
        for (int y = top; y < bottom; ++y)
        {
            const uint32_t* src =
                raster.pixels + static_cast<size_t>(y) * static_cast<size_t>(raster.stride);
            std::copy(src + left, src + std::max(left, right),
                      mScreen.begin() + static_cast<std::ptrdiff_t>(y) * mWidth + left);
        }
        mPresented.push_back(r);
    }
}

bool HeadlessWindow::resize(int width, int height)
{
    if (!mOpen || width <= 0 || height <= 0)
    {
        return false;
    }
    mWidth = width;
    mHeight = height;
    mScreen.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
    return true;
}

void HeadlessWindow::pumpEvents()
{
    // An entry without a scripted answer stays open, as a real box waits for the user.
    if (mEntrySink && !mEntryAnswers.empty())
    {
        finishTextEntry();
    }
}

// ---------------------------------------------------------------- user interface

MenuChoice HeadlessWindow::popUpMenu(const std::vector<MenuItem>& items, int x, int y)
{
    // The request is recorded before the modal action runs and whether or not an answer exists; an
    // answer that chooses nothing is still used up.
    mMenus.push_back(MenuRequest{items, x, y});
    runDuringModal();
    MenuChoice choice;
    if (mMenuAnswers.empty())
    {
        return choice;
    }
    std::vector<int> path = std::move(mMenuAnswers.front());
    mMenuAnswers.pop_front();
    const MenuItem* item = itemAt(items, path);
    // Only a real entry can be chosen: not a submenu's title, a separator or a disabled entry.
    if (item && item->submenu.empty())
    {
        choice.path = std::move(path);
    }
    return choice;
}

bool HeadlessWindow::beginTextEntry(const TextEntryRequest& request, TextEntrySink* sink)
{
    if (!mOpen || !sink)
    {
        return false;
    }
    // The open entry is cancelled before mEntry is replaced, so its sink receives its own starting
    // text.
    cancelTextEntry();
    mTextEntries.push_back(request);
    mEntry = request;
    mEntrySink = sink;
    return true;
}

void HeadlessWindow::cancelTextEntry()
{
    if (TextEntrySink* sink = mEntrySink)
    {
        // Cleared before the call, so a sink that starts or cancels an entry from onTextEntryEnded
        // can't reach this one twice.
        mEntrySink = nullptr;
        sink->onTextEntryEnded(false, mEntry.text);
    }
}

void HeadlessWindow::finishTextEntry()
{
    EntryAnswer answer = std::move(mEntryAnswers.front());
    mEntryAnswers.pop_front();
    // The box opens with its text selected: the first key typed replaces it. Characters the
    // box refuses, and characters beyond its length, are dropped as a real box drops them.
    std::string text;
    // Tracks whether the selected starting text is gone; a refused character leaves it. With text
    // "abc": typed "" gives "abc", "\b" gives "", and "x\by" gives "y". With maxLength 2, "xyz"
    // gives "xy", the limit being counted in code points.
    bool replaced = false;
    for (const char c : answer.typed)
    {
        if (c == '\b')
        {
            if (!replaced)
            {
                replaced = true; // deletes the selection
            }
            else if (!text.empty())
            {
                text.pop_back();
            }
            continue;
        }
        if (!mEntry.allowedCharacters.empty() &&
            mEntry.allowedCharacters.find(c) == std::string::npos)
        {
            continue;
        }
        replaced = true;
        if (mEntry.maxLength > 0 && characterCount(text) >= static_cast<size_t>(mEntry.maxLength))
        {
            continue;
        }
        text += c;
    }
    if (!replaced)
    {
        text = mEntry.text;
    }
    TextEntrySink* sink = mEntrySink;
    mEntrySink = nullptr;
    // Only Escape cancels; Enter and FocusOut both accept the text.
    sink->onTextEntryEnded(answer.end != EntryEnd::Escape, text);
}

MessageAnswer HeadlessWindow::messageBox(const MessageBoxRequest& request)
{
    mMessages.push_back(request);
    runDuringModal();
    if (!mMessageAnswers.empty())
    {
        const MessageAnswer answer = mMessageAnswers.front();
        mMessageAnswers.pop_front();
        // A box can only be answered with one of its own buttons.
        const bool fits = request.buttons == MessageButtons::Ok ? answer == MessageAnswer::Ok
                                                                : answer != MessageAnswer::Ok;
        if (fits)
        {
            return answer;
        }
    }
    return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
}

std::string HeadlessWindow::fileDialog(const FileDialogRequest& request)
{
    mFileDialogs.push_back(request);
    runDuringModal();
    if (mFileAnswers.empty())
    {
        return {};
    }
    std::string path = std::move(mFileAnswers.front());
    mFileAnswers.pop_front();
    return path;
}

bool HeadlessWindow::openWebAddress(const std::string& address)
{
    // Only addresses that IsWebAddress accepts are recorded.
    if (!IsWebAddress(address))
    {
        return false;
    }
    mWebAddresses.push_back(address);
    return true;
}

// ---------------------------------------------------------------- mouse and keys

void HeadlessWindow::mouseDown(int x, int y, InputModifiers mods)
{
    if (!mSink)
    {
        return;
    }
    mButtonDown = true;
    mLastX = x;
    mLastY = y;
    mSink->onMouseDown(x, y, mods);
}

void HeadlessWindow::mouseUp(int x, int y, InputModifiers mods)
{
    if (!mSink)
    {
        return;
    }
    mButtonDown = false;
    mLastX = x;
    mLastY = y;
    mSink->onMouseUp(x, y, mods);
}

void HeadlessWindow::mouseMove(int x, int y, InputModifiers mods)
{
    if (!mSink)
    {
        return;
    }
    if (mButtonDown)
    {
        // A drag always carries a button: left is set unless right is held. Deltas come from the
        // last position, so a move from (10,10) to (14,7) reports (4,-3).
        mods.left = mods.left || !mods.right;
        mSink->onMouseDrag(x, y, x - mLastX, y - mLastY, mods);
    }
    else
    {
        mSink->onMouseMove(x, y, mods);
    }
    mLastX = x;
    mLastY = y;
}

void HeadlessWindow::doubleClick(int x, int y, InputModifiers mods)
{
    if (!mSink)
    {
        return;
    }
    // The sink sees a double click as a press, then a normal release through mouseUp.
    mButtonDown = true;
    mLastX = x;
    mLastY = y;
    mSink->onMouseDoubleClick(x, y, mods);
    mouseUp(x, y, mods);
}

void HeadlessWindow::wheel(int x, int y, int delta, InputModifiers mods)
{
    if (mSink)
    {
        mSink->onMouseWheel(x, y, mods, delta);
    }
}

bool HeadlessWindow::key(int x, int y, int32_t keyCode)
{
    return mSink && mSink->onKeyDown(x, y, keyCode);
}

void HeadlessWindow::mouseOut()
{
    if (mSink)
    {
        mSink->onMouseOut();
    }
}

void HeadlessWindow::click(int x, int y, InputModifiers mods)
{
    mouseDown(x, y, mods);
    mouseUp(x, y, mods);
}

uint32_t HeadlessWindow::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
    {
        // Outside the screen gives 0, unlike the opaque black of an unpainted pixel.
        return 0;
    }
    return mScreen[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
}

bool HeadlessWindow::savePng(const std::string& path) const
{
    RasterView view;
    view.pixels = mScreen.data();
    view.width = mWidth;
    view.height = mHeight;
    // mScreen rows have no padding, so the stride equals the width.
    view.stride = mWidth;
    return WritePngFile(path, view);
}
} // namespace platform
