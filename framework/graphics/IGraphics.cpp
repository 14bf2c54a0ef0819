#include "framework/graphics/IGraphics.h"
#include "platform/Text.h"

#include <algorithm>
#include <unordered_map>

#include "framework/IPlugBase.h"
#include "framework/graphics/BitmapCache.h"
#include "platform/FontRasterizer.h"

namespace
{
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
        std::string key = style.mFont;
        key += '\n';
        key += std::to_string(style.mSize);
        key += '\n';
        key += str;
        auto found = mMasks.find(key);
        if (found != mMasks.end())
        {
            return &found->second;
        }
        platform::TextMask mask;
        if (!platform::SharedFontRasterizer().renderText(style.mFont, style.mSize, str, &mask))
        {
            return nullptr;
        }
        // Panels show a few hundred distinct texts at most; a full cache starts again.
        if (mMasks.size() >= kCapacity)
        {
            mMasks.clear();
        }
        return &mMasks.emplace(std::move(key), std::move(mask)).first->second;
    }

  private:
    static constexpr size_t kCapacity = 1024;
    std::unordered_map<std::string, platform::TextMask> mMasks;
};

TextMaskCache& textMasks()
{
    static thread_local TextMaskCache cache;
    return cache;
}
} // namespace

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mPlug(plug), mWidth(std::max(width, 1)), mHeight(std::max(height, 1)),
      mFPS(fps > 0 ? fps : kDefaultFPS), mRaster(mWidth, mHeight), mClip(0, 0, mWidth, mHeight)
{
    mNPending = plug ? plug->NParams() : 0;
    mPending = std::make_unique<PendingValue[]>(static_cast<size_t>(mNPending));
    mParamControls.resize(static_cast<size_t>(mNPending));
}

IGraphics::~IGraphics()
{
    CloseWindow();
}

// ---------------------------------------------------------------- values from the plug-in

void IGraphics::SetParameterFromPlug(int paramIdx, double normalized)
{
    if (paramIdx < 0 || paramIdx >= mNPending)
    {
        return;
    }
    PendingValue& slot = mPending[static_cast<size_t>(paramIdx)];
    slot.value.store(normalized, std::memory_order_relaxed);
    slot.changed.store(true, std::memory_order_release);
    mAnyPending.store(true, std::memory_order_release);
}

void IGraphics::ApplyPendingValues()
{
    if (!mAnyPending.exchange(false, std::memory_order_acquire))
    {
        return;
    }
    for (int i = 0; i < mNPending; ++i)
    {
        PendingValue& slot = mPending[static_cast<size_t>(i)];
        if (!slot.changed.exchange(false, std::memory_order_acquire))
        {
            continue;
        }
        const double value = slot.value.load(std::memory_order_relaxed);
        for (IControl* control : mParamControls[static_cast<size_t>(i)])
        {
            control->SetValueFromPlug(value);
        }
    }
}

// ---------------------------------------------------------------- window

bool IGraphics::OpenWindow(void* parent)
{
    return OpenWindow(parent, platform::CreateEditorWindow());
}

bool IGraphics::OpenWindow(void* parent, std::unique_ptr<platform::EditorWindow> window)
{
    CloseWindow();
    if (!window || !window->open(parent, mWidth, mHeight, this))
    {
        return false;
    }
    mWindow = std::move(window);
    mWindowOpen.store(true, std::memory_order_release);
    ApplyPendingValues();
    SetAllControlsDirty();
    Redraw();
    mLastRedraw = std::chrono::steady_clock::now();
    return true;
}

void IGraphics::CloseWindow()
{
    if (!mWindow)
    {
        return;
    }
    // A drag cut short by the window going away still ends its edit for the host.
    endGesture();
    mCapturedIdx = -1;
    mMouseOverIdx = -1;
    mWindow->close(); // ends an open text entry (its sink hears a cancel)
    mTextEntryControl = nullptr;
    mWindowOpen.store(false, std::memory_order_release);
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
}

void IGraphics::EditorIdle()
{
    if (mWindow)
    {
        mWindow->pumpEvents();
    }
    ApplyPendingValues();
    if (!mWindow)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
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
        return -1;
    }
    control->SetGUI(this);
    mControls.emplace_back(control);
    const int paramIdx = control->ParamIdx();
    if (paramIdx >= 0 && paramIdx < mNPending)
    {
        mParamControls[static_cast<size_t>(paramIdx)].push_back(control);
        if (const IParam* param = mPlug->GetParam(paramIdx))
        {
            control->SetValueFromPlug(param->GetNormalized());
        }
    }
    return NControls() - 1;
}

void IGraphics::AttachBackground(const IBitmap& bitmap)
{
    auto* background = new IBitmapControl(mPlug, 0, 0, -1, bitmap, false);
    background->SetGUI(this);
    mControls.emplace(mControls.begin(), background);
}

IControl* IGraphics::GetControl(int idx) const
{
    if (idx < 0 || idx >= NControls())
    {
        return nullptr;
    }
    return mControls[static_cast<size_t>(idx)].get();
}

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
    return IBitmap(BitmapCache::Get(resourceId), nFrames, resourceId);
}

// ---------------------------------------------------------------- drawing

void IGraphics::DrawBitmapFrame(const IBitmap& bitmap, int x, int y, int frame, bool blend)
{
    if (!bitmap.IsValid())
    {
        return;
    }
    const int frameHeight = bitmap.FrameHeight();
    const int index = std::clamp(frame, 1, bitmap.N) - 1;
    mRaster.Blit(*bitmap.mImage, 0, index * frameHeight, bitmap.W, frameHeight, x, y, mClip, blend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int srcX, int srcY, bool blend)
{
    if (bitmap.IsValid())
    {
        mRaster.Blit(*bitmap.mImage, srcX, srcY, dest.W(), dest.H(), dest.L, dest.T, mClip, blend);
    }
}

bool IGraphics::DrawIText(const IText& text, const std::string& str, const IRECT& rect)
{
    if (str.empty())
    {
        return true;
    }
    const platform::TextMask* mask = textMasks().find(text, str);
    if (!mask)
    {
        return false;
    }
    int x = rect.L;
    if (text.mAlign == IText::Align::Center)
    {
        x = rect.L + (rect.W() - mask->width) / 2;
    }
    else if (text.mAlign == IText::Align::Far)
    {
        x = rect.R - mask->width;
    }
    // Like the framework's text drawing, a line is not clipped to its rectangle (only to the
    // area being redrawn): a label may reach past its box, never wraps.
    mRaster.BlendMask(mask->alpha.data(), mask->width, mask->height, x, rect.T, text.mColor, mClip);
    return true;
}

bool IGraphics::MeasureIText(const IText& text, const std::string& str, int* width, int* height)
{
    const platform::TextMask* mask = textMasks().find(text, str);
    if (!mask)
    {
        return false;
    }
    if (width)
    {
        *width = mask->width;
    }
    if (height)
    {
        *height = mask->height;
    }
    return true;
}

void IGraphics::FillIRect(const IColor& color, const IRECT& rect)
{
    mRaster.Fill(color, rect, mClip);
}

void IGraphics::drawControls(const IRECT& area)
{
    mClip = area;
    for (auto& control : mControls)
    {
        if (!control->IsHidden() && control->GetRECT().Intersects(area))
        {
            control->Draw(this);
            ++mLastDrawCount;
        }
    }
    mClip = IRECT(0, 0, mWidth, mHeight);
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
        control->SetClean();
        IRECT rect = control->GetRECT().Intersect(panel);
        if (rect.Empty())
        {
            continue;
        }
        // Overlapping areas become one, so nothing is drawn twice; merging may make a union
        // overlap an earlier area, so the scan repeats until none does.
        bool merged = true;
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
    view.stride = mRaster.Width();
    mPresentRects.clear();
    for (const IRECT& r : rects)
    {
        mPresentRects.push_back(platform::PixelRect{r.L, r.T, r.R, r.B});
    }
    mWindow->present(view, mPresentRects.data(), static_cast<int>(mPresentRects.size()));
}

// ---------------------------------------------------------------- mouse and keys

int IGraphics::GetMouseControlIdx(int x, int y, bool mouseOver) const
{
    (void)mouseOver;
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
    endGesture();
    if (control && control->ParamIdx() >= 0 && mPlug && mPlug->GetParam(control->ParamIdx()))
    {
        mGestureParam = control->ParamIdx();
        mPlug->BeginInformHostOfParamChange(mGestureParam);
    }
}

void IGraphics::endGesture()
{
    if (mGestureParam >= 0 && mPlug)
    {
        mPlug->EndInformHostOfParamChange(mGestureParam);
    }
    mGestureParam = -1;
}

void IGraphics::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    mCapturedIdx = GetMouseControlIdx(x, y);
    if (IControl* control = GetControl(mCapturedIdx))
    {
        beginGesture(control);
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
        endGesture();
        mCapturedIdx = -1;
    }
}

void IGraphics::OnMouseUp(int x, int y, const IMouseMod& mod)
{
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
    const int notches = delta / 120;
    IControl* control = GetControl(GetMouseControlIdx(x, y));
    if (!control || notches == 0)
    {
        return;
    }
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
    IControl* control = GetControl(GetMouseControlIdx(x, y));
    return control && control->OnKeyDown(x, y, key);
}

// The window's events, in the framework's terms.
void IGraphics::onMouseDown(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseDown(x, y, toMouseMod(mods));
}

void IGraphics::onMouseUp(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseUp(x, y, toMouseMod(mods));
}

void IGraphics::onMouseMove(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseOver(x, y, toMouseMod(mods));
}

void IGraphics::onMouseDrag(int x, int y, int dx, int dy, const platform::InputModifiers& mods)
{
    OnMouseDrag(x, y, dx, dy, toMouseMod(mods));
}

void IGraphics::onMouseDoubleClick(int x, int y, const platform::InputModifiers& mods)
{
    OnMouseDblClick(x, y, toMouseMod(mods));
}

void IGraphics::onMouseWheel(int x, int y, const platform::InputModifiers& mods, int delta)
{
    OnMouseWheel(x, y, toMouseMod(mods), delta);
}

bool IGraphics::onKeyDown(int x, int y, int32_t key)
{
    return OnKeyDown(x, y, static_cast<int>(key));
}

void IGraphics::onMouseOut()
{
    OnMouseOut();
}

void IGraphics::onExposed()
{
    const IRECT panel(0, 0, mWidth, mHeight);
    present(std::vector<IRECT>{panel});
}

// ---------------------------------------------------------------- user-interface services

template <typename Ask> auto IGraphics::runModal(Ask&& ask)
{
    struct Depth
    {
        IGraphics& graphics;
        explicit Depth(IGraphics& g) : graphics(g) { ++graphics.mModalDepth; }
        ~Depth()
        {
            if (--graphics.mModalDepth == 0)
            {
                graphics.mClosedWindows.clear();
            }
        }
    } depth(*this);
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
    return runModal([&](platform::UserInterface& ui) { return ui.popUpMenu(items, x, y); });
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
    request.rect = platform::PixelRect{rect.L, rect.T, rect.R + 1, rect.B + 1};
    request.text = param->Precision() > 0
                       ? platform::formatFixed(param->Value(), param->Precision())
                       : std::to_string(static_cast<int>(param->Value()));
    request.fontName = control->GetText().mFont;
    request.fontSize = control->GetText().mSize;
    request.textColor = control->GetText().mTextEntryFGColor.ToARGB();
    request.backgroundColor = control->GetText().mTextEntryBGColor.ToARGB();
    request.maxLength = 7;
    request.allowedCharacters = "0123456789+-.";
    mTextEntryControl = control;
    mTextEntryIsValue = true;
    if (!mWindow->userInterface().beginTextEntry(request, this))
    {
        mTextEntryControl = nullptr;
    }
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
    request.rect = platform::PixelRect{rect.L, rect.T, rect.R, rect.B};
    request.text = str;
    request.fontName = text.mFont;
    request.fontSize = text.mSize;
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
    mTextEntryControl = nullptr;
    if (!control)
    {
        return;
    }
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
    value = std::clamp(value, param->Min(), param->Max());
    const double normalized = param->ToNormalized(value);
    if (normalized == control->GetValue())
    {
        return; // the same value: nothing to send
    }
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
    return runModal([&](platform::UserInterface& ui) { return ui.messageBox(request); });
}

std::string IGraphics::PromptForFile(const platform::FileDialogRequest& request)
{
    if (!mWindow)
    {
        return {};
    }
    return runModal([&](platform::UserInterface& ui) { return ui.fileDialog(request); });
}

bool IGraphics::OpenURL(const std::string& address)
{
    if (!mWindow || !platform::IsWebAddress(address))
    {
        return false;
    }
    return mWindow->userInterface().openWebAddress(address);
}
