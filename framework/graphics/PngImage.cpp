/*
 * Turns a PNG held in memory into 0xAARRGGBB pixels through libpng's simplified reader, writing to
 * out only after the whole image has been read.
 */
#include "framework/graphics/PngImage.h"

#include <png.h>

#include <cstring>
#include <vector>

bool DecodePng(const uint8_t* data, size_t size, IImage* out)
{
    if (!data || size == 0 || !out)
    {
        return false;
    }
    // libpng's simplified interface: every colour type and depth becomes 8-bit RGBA, and errors
    // come back as a failed call rather than a long jump.
    png_image image;
    // The simplified reader needs a zeroed control structure with its version set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
    {
        return false;
    }
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // The pixel count is checked before the buffer is allocated.
    if (image.width == 0 || image.height == 0 || pixels > kMaxPngPixels)
    {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(pixels * 4);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
    {
        const uint8_t* p = &rgba[i * 4];
        // libpng gives R, G, B, A bytes, which are repacked with alpha in the top byte.
        out->pixels[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                         static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]);
    }
    return true;
}
