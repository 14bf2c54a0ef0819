// Text through GDI with the system's own faces ("Arial", "Verdana", "Tahoma" are on every
// Windows). A line is drawn white on black into a 32-bit DIB section with grey-scale
// anti-aliasing (never ClearType: its colour fringes would turn into wrong coverage once the
// mask is tinted), and any colour channel is then the pixel's coverage.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/FontRasterizer.h"
#include "platform/win32/WideText.h"

namespace platform
{
namespace
{
// Caches one HFONT per face name and pixel size, and reuses a single memory DC and a DIB surface
// that only grows. Both public calls hold mMutex for their whole run, so the shared instance
// serves one call at a time from any thread.
class GdiFontRasterizer final : public FontRasterizer
{
  public:
    GdiFontRasterizer() = default;
    // renderText always reselects the previous bitmap before returning, so the surface is not
    // selected in the DC when it is deleted here.
    ~GdiFontRasterizer() override
    {
        for (auto& entry : mFonts)
        {
            DeleteObject(entry.second);
        }
        releaseSurface();
        if (mDc)
        {
            DeleteDC(mDc);
        }
    }
    GdiFontRasterizer(const GdiFontRasterizer&) = delete;
    GdiFontRasterizer& operator=(const GdiFontRasterizer&) = delete;

    // The mask width is the text's extent and its height is the font's cell height (tmHeight).
    // Empty text gives width 0 and an empty mask, yet the call still returns true.
    bool renderText(const std::string& fontName, int pixelSize, const std::string& utf8,
                    TextMask* out) override
    {
        if (!out)
        {
            return false;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        HFONT font = fontFor(fontName, pixelSize);
        if (!font || !ensureDc())
        {
            return false;
        }
        HGDIOBJ previous = SelectObject(mDc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(mDc, &metrics);
        const std::wstring text = ToWide(utf8);
        SIZE extent{};
        if (!text.empty())
        {
            GetTextExtentPoint32W(mDc, text.c_str(), static_cast<int>(text.size()), &extent);
        }
        out->width = static_cast<int>(std::max<LONG>(extent.cx, 0));
        out->height = static_cast<int>(std::max<LONG>(metrics.tmHeight, 1));
        out->ascent = static_cast<int>(metrics.tmAscent);
        out->alpha.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
        // When the surface cannot be made, the mask stays all zero and the call still succeeds.
        if (out->width > 0 && ensureSurface(out->width, out->height))
        {
            HGDIOBJ previousBitmap = SelectObject(mDc, mBitmap);
            // The whole surface is cleared, because a larger earlier line may have left pixels
            // where this one is read.
            std::memset(mBits, 0,
                        static_cast<size_t>(mSurfaceWidth) * static_cast<size_t>(mSurfaceHeight) *
                            4u);
            SetBkMode(mDc, TRANSPARENT);
            SetTextColor(mDc, RGB(255, 255, 255));
            SetTextAlign(mDc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
            // With TA_TOP at (0,0), the top of the character cell is row 0, so the baseline is at
            // row ascent.
            TextOutW(mDc, 0, 0, text.c_str(), static_cast<int>(text.size()));
            // GDI may batch drawing calls, so it is flushed before mBits is read directly.
            GdiFlush();
            for (int y = 0; y < out->height; ++y)
            {
                // Rows are mSurfaceWidth pixels apart, which can be more than the mask width.
                const uint32_t* row =
                    mBits + static_cast<size_t>(y) * static_cast<size_t>(mSurfaceWidth);
                uint8_t* dst =
                    out->alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(out->width);
                for (int x = 0; x < out->width; ++x)
                {
                    // Green: grey-scale smoothing writes one value to all three channels.
                    dst[x] = static_cast<uint8_t>((row[x] >> 8) & 0xffu);
                }
            }
            SelectObject(mDc, previousBitmap);
        }
        SelectObject(mDc, previous);
        return true;
    }

    // GDI substitutes another face when the named one is missing. GetTextFaceW reports the face
    // actually selected, and size 12 only picks a cache entry.
    std::string resolveFace(const std::string& fontName) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        HFONT font = fontFor(fontName, 12);
        if (!font || !ensureDc())
        {
            return {};
        }
        HGDIOBJ previous = SelectObject(mDc, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(mDc, LF_FACESIZE, face);
        SelectObject(mDc, previous);
        return ToUtf8(face);
    }

  private:
    HFONT fontFor(const std::string& fontName, int pixelSize)
    {
        // Clamping keeps the cache key bounded, so 0 becomes 1 and 5000 becomes 1000.
        pixelSize = std::clamp(pixelSize, 1, 1000);
        const auto key = std::make_pair(fontName, pixelSize);
        auto found = mFonts.find(key);
        if (found != mFonts.end())
        {
            return found->second;
        }
        LOGFONTW spec{};
        // Positive: the cell height (ascent plus descent), as the panel's sizes are meant.
        spec.lfHeight = pixelSize;
        spec.lfWeight = FW_NORMAL;
        spec.lfCharSet = DEFAULT_CHARSET;
        spec.lfOutPrecision = OUT_TT_PRECIS;
        spec.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        spec.lfQuality = ANTIALIASED_QUALITY;
        spec.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        const std::wstring face = ToWide(fontName);
        // At most LF_FACESIZE-1 characters are copied, and spec{} zeroed the last slot, so the
        // name is always terminated. Longer names are cut short.
        wcsncpy(spec.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&spec);
        if (font)
        {
            // Failed creations are not cached and are tried again on the next call.
            mFonts.emplace(key, font);
        }
        return font;
    }

    bool ensureDc()
    {
        if (!mDc)
        {
            // With no argument, the DC is compatible with the screen.
            mDc = CreateCompatibleDC(nullptr);
        }
        return mDc != nullptr;
    }

    bool ensureSurface(int width, int height)
    {
        // An existing surface is kept when the line fits. For example, a 200x20 surface serves a
        // 150x18 line, while a 300x20 line replaces it.
        if (mBitmap && width <= mSurfaceWidth && height <= mSurfaceHeight)
        {
            return true;
        }
        releaseSurface();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        // The minimum size is 64x16, so a 10x12 line gets a 64x16 surface, and short lines do not
        // cause a fresh allocation each time.
        info.bmiHeader.biWidth = std::max(width, 64);
        info.bmiHeader.biHeight = -std::max(height, 16); // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        mBitmap = CreateDIBSection(mDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!mBitmap || !bits)
        {
            releaseSurface();
            return false;
        }
        mBits = static_cast<uint32_t*>(bits);
        // The recorded size is the allocated one, minimums included, and later size checks and the
        // row stride depend on it.
        mSurfaceWidth = info.bmiHeader.biWidth;
        mSurfaceHeight = -info.bmiHeader.biHeight;
        return true;
    }

    void releaseSurface()
    {
        if (mBitmap)
        {
            DeleteObject(mBitmap);
        }
        mBitmap = nullptr;
        mBits = nullptr;
        mSurfaceWidth = 0;
        mSurfaceHeight = 0;
    }

    std::mutex mMutex;
    // Entries are never removed; the map grows by one font for each distinct name and size pair.
    std::map<std::pair<std::string, int>, HFONT> mFonts;
    HDC mDc = nullptr;
    HBITMAP mBitmap = nullptr;
    uint32_t* mBits = nullptr;
    int mSurfaceWidth = 0;
    int mSurfaceHeight = 0;
};
} // namespace

// The function-local static is built once, on the first call, with thread-safe initialization, and
// it lives until the process exits.
FontRasterizer& SharedFontRasterizer()
{
    static GdiFontRasterizer rasterizer;
    return rasterizer;
}
} // namespace platform
