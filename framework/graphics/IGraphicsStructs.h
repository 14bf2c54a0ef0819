#pragma once
// The small value types of the editor: rectangles, colours, text styles, mouse modifiers and
// bitmaps (a decoded image with its frame count).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A rectangle in panel pixels: left and top inclusive, right and bottom exclusive.
struct IRECT
{
    int L = 0;
    int T = 0;
    int R = 0;
    int B = 0;

    IRECT() = default;
    IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

    int W() const { return R - L; }
    int H() const { return B - T; }
    bool Empty() const { return R <= L || B <= T; }
    // Left and top edges inside, right and bottom edges outside.
    bool Contains(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
    bool Intersects(const IRECT& other) const
    {
        return !Empty() && !other.Empty() && L < other.R && other.L < R && T < other.B &&
               other.T < B;
    }
    IRECT Intersect(const IRECT& other) const
    {
        IRECT r(std::max(L, other.L), std::max(T, other.T), std::min(R, other.R),
                std::min(B, other.B));
        return r.Empty() ? IRECT() : r;
    }
    // The smallest rectangle holding both (an empty one adds nothing).
    IRECT Union(const IRECT& other) const
    {
        if (Empty())
        {
            return other;
        }
        if (other.Empty())
        {
            return *this;
        }
        return IRECT(std::min(L, other.L), std::min(T, other.T), std::max(R, other.R),
                     std::max(B, other.B));
    }
    bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
    bool operator!=(const IRECT& o) const { return !(*this == o); }
};

// A colour with its opacity, each 0..255.
struct IColor
{
    int A = 255;
    int R = 0;
    int G = 0;
    int B = 0;

    IColor() = default;
    IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
    uint32_t ToARGB() const
    {
        auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
        return c(A) << 24 | c(R) << 16 | c(G) << 8 | c(B);
    }
    bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
};

// A text style: font, pixel size, colour (its alpha makes the text translucent) and
// horizontal alignment. Text is drawn from the top of its rectangle.
struct IText
{
    enum class Align
    {
        Near,
        Center,
        Far
    };

    std::string mFont = "Arial";
    int mSize = 12;
    IColor mColor{255, 0, 0, 0};
    Align mAlign = Align::Center;
    // Colours of a text-entry box opened from a control with this style.
    IColor mTextEntryBGColor{255, 255, 255, 255};
    IColor mTextEntryFGColor{255, 0, 0, 0};

    IText() = default;
    IText(const char* font, int size, const IColor& color, Align align)
        : mFont(font), mSize(size), mColor(color), mAlign(align)
    {
    }
};

// Buttons and keys held during a mouse event.
struct IMouseMod
{
    bool L = false; // left button
    bool R = false; // right button
    bool S = false; // Shift
    bool C = false; // Control
    bool A = false; // Alt
};

// A decoded image: 0xAARRGGBB pixels, straight (not premultiplied) alpha, rows of width.
struct IImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// An image and how many frames it holds, stacked vertically (frame 1 on top). Copies share the
// decoded pixels, which live as long as any bitmap refers to them.
struct IBitmap
{
    std::shared_ptr<const IImage> mImage;
    int W = 0;   // image width
    int H = 0;   // whole image height (all frames)
    int N = 1;   // frame count
    int mID = 0; // resource number, 0 for an image made in memory

    IBitmap() = default;
    IBitmap(std::shared_ptr<const IImage> image, int nFrames, int resourceId = 0)
        : mImage(std::move(image)), N(std::max(nFrames, 1)), mID(resourceId)
    {
        if (mImage)
        {
            W = mImage->width;
            H = mImage->height;
        }
    }
    bool IsValid() const { return mImage != nullptr; }
    int FrameHeight() const { return H / N; }
};
