/*
 * Clips every drawing call to the raster and to a clip rectangle, then writes 0xAARRGGBB words row
 * by row. Each write is either a plain copy or a source-over mix through one routine, blendOver,
 * which Blit, BlendMask and Fill all share. blendOver picks a cheap path for the common opacities
 * and a weighted average for a translucent raster.
 */
#include "framework/graphics/IRaster.h"

#include <algorithm>
#include <cstring>

namespace
{
inline uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xffu;
}

// a * b / 255, rounded, for 0..255 operands.
inline uint32_t mul255(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128u;
    // Adding t >> 8 before dividing by 256 makes the result match division by 255: 255 * 255 gives
    // t = 65153, then 65153 + 254 = 65407, and >> 8 gives 255, so full stays full.
    return (t + (t >> 8)) >> 8;
}

// Source-over with straight alpha: sa is the source's opacity (0..255), the colour channels
// those of the source.
inline uint32_t blendOver(uint32_t dst, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t sa)
{
    if (sa == 0)
    {
        return dst;
    }
    const uint32_t da = channel(dst, 24);
    // An opaque source hides the destination, and a transparent destination adds nothing, so the
    // source is stored as it is.
    if (sa == 255 || da == 0)
    {
        return sa << 24 | sr << 16 | sg << 8 | sb;
    }
    const uint32_t inv = 255u - sa;
    if (da == 255)
    {
        // The usual case, an opaque panel: a plain mix by the source's opacity.
        const uint32_t r = mul255(sr, sa) + mul255(channel(dst, 16), inv);
        const uint32_t g = mul255(sg, sa) + mul255(channel(dst, 8), inv);
        const uint32_t b = mul255(sb, sa) + mul255(channel(dst, 0), inv);
        return 0xff000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
    }
    // For a translucent destination, the opacity is sa plus what shows through (never above 255),
    // and each channel is weighted by those two amounts. For example, sa = 128 over da = 128 gives
    // dw = 64 and oa = 192.
    const uint32_t dw = mul255(da, inv); // what shows of the destination
    const uint32_t oa = sa + dw;
    auto mix = [&](uint32_t s, uint32_t d)
    { return std::min((s * sa + d * dw + oa / 2) / oa, 255u); };
    return oa << 24 | mix(sr, channel(dst, 16)) << 16 | mix(sg, channel(dst, 8)) << 8 |
           mix(sb, channel(dst, 0));
}
} // namespace

void IRaster::Resize(int width, int height)
{
    // Negative sizes become 0, and every pixel is reset to transparent black, so the earlier
    // content is lost.
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    mPixels.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), 0u);
}

IRECT IRaster::bounds(const IRECT& clip) const
{
    return clip.Intersect(IRECT(0, 0, mWidth, mHeight));
}

void IRaster::Blit(const IImage& image, int srcX, int srcY, int w, int h, int dstX, int dstY,
                   const IRECT& clip, bool blend)
{
    // The destination area, limited by the clip, the raster and the source image.
    IRECT area = bounds(clip).Intersect(IRECT(dstX, dstY, dstX + w, dstY + h));
    // Places the whole image so that its srcX, srcY lands on dstX, dstY; this keeps each row and
    // column read inside the image.
    area = area.Intersect(
        IRECT(dstX - srcX, dstY - srcY, dstX - srcX + image.width, dstY - srcY + image.height));
    if (area.Empty())
    {
        return;
    }
    const int width = area.W();
    for (int y = area.T; y < area.B; ++y)
    {
        // The source is offset from its origin by as much as the destination is from dstX, dstY.
        const uint32_t* src =
            image.pixels.data() +
            static_cast<size_t>(y - dstY + srcY) * static_cast<size_t>(image.width) +
            static_cast<size_t>(area.L - dstX + srcX);
        uint32_t* dst = mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth) +
                        static_cast<size_t>(area.L);
        if (!blend)
        {
            // A copy also replaces the alpha, so translucent image pixels stay translucent in the
            // raster.
            std::memcpy(dst, src, static_cast<size_t>(width) * sizeof(uint32_t));
            continue;
        }
        for (int x = 0; x < width; ++x)
        {
            const uint32_t s = src[x];
            const uint32_t sa = s >> 24;
            if (sa == 255)
            {
                dst[x] = s;
            }
            else if (sa != 0)
            {
                dst[x] = blendOver(dst[x], channel(s, 16), channel(s, 8), channel(s, 0), sa);
            }
        }
    }
}

void IRaster::BlendMask(const uint8_t* mask, int maskW, int maskH, int dstX, int dstY,
                        const IColor& color, const IRECT& clip)
{
    const IRECT area = bounds(clip).Intersect(IRECT(dstX, dstY, dstX + maskW, dstY + maskH));
    if (area.Empty() || !mask || color.A <= 0)
    {
        return;
    }
    const uint32_t argb = color.ToARGB();
    const uint32_t ca = argb >> 24;
    const uint32_t cr = channel(argb, 16);
    const uint32_t cg = channel(argb, 8);
    const uint32_t cb = channel(argb, 0);
    for (int y = area.T; y < area.B; ++y)
    {
        const uint8_t* src = mask + static_cast<size_t>(y - dstY) * static_cast<size_t>(maskW) +
                             static_cast<size_t>(area.L - dstX);
        uint32_t* dst = mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth) +
                        static_cast<size_t>(area.L);
        for (int x = 0; x < area.W(); ++x)
        {
            if (src[x] != 0)
            {
                // Coverage is scaled by the colour's alpha: full coverage at alpha 128 blends at
                // 128, and coverage 128 blends at 64.
                dst[x] = blendOver(dst[x], cr, cg, cb, mul255(src[x], ca));
            }
        }
    }
}

void IRaster::Fill(const IColor& color, const IRECT& rect, const IRECT& clip)
{
    // An empty intersection is the zero rectangle, so both loops run no times.
    const IRECT area = bounds(clip).Intersect(rect);
    const uint32_t argb = color.ToARGB();
    for (int y = area.T; y < area.B; ++y)
    {
        uint32_t* dst = mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth);
        for (int x = area.L; x < area.R; ++x)
        {
            dst[x] = blendOver(dst[x], channel(argb, 16), channel(argb, 8), channel(argb, 0),
                               argb >> 24);
        }
    }
}
