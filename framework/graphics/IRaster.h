#pragma once
// The panel's offscreen picture: 0xAARRGGBB words, straight alpha, rows of width words. Bitmap
// frames are copied (the background) or blended over what is there; text arrives as a coverage
// mask tinted with its colour, the colour's alpha scaling the coverage. Every operation is
// clipped to the raster and to a clip rectangle.

#include <cstdint>
#include <vector>

#include "framework/graphics/IGraphicsStructs.h"

class IRaster
{
  public:
    IRaster() = default;
    IRaster(int width, int height) { Resize(width, height); }

    void Resize(int width, int height);
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    const uint32_t* Pixels() const { return mPixels.data(); }
    uint32_t* Pixels() { return mPixels.data(); }
    uint32_t Pixel(int x, int y) const
    {
        return mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) +
                       static_cast<size_t>(x)];
    }

    // The w x h part of image at srcX, srcY to dstX, dstY: a plain copy, or source-over
    // blending by the image's alpha.
    void Blit(const IImage& image, int srcX, int srcY, int w, int h, int dstX, int dstY,
              const IRECT& clip, bool blend);
    // An 8-bit coverage mask (maskW x maskH) in colour at dstX, dstY.
    void BlendMask(const uint8_t* mask, int maskW, int maskH, int dstX, int dstY,
                   const IColor& color, const IRECT& clip);
    // Source-over fill with the colour's alpha.
    void Fill(const IColor& color, const IRECT& rect, const IRECT& clip);

  private:
    IRECT bounds(const IRECT& clip) const;

    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint32_t> mPixels;
};
