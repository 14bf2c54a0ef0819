/*
 * Unpacks a raster of 32-bit pixels, alpha in the top byte, into tightly packed RGBA bytes. It
 * then encodes them to PNG in memory with libpng's simplified API and passes the result to
 * WriteFileAtomically.
 */
#include "platform/headless/PngFile.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/FileIO.h"

namespace platform
{
bool WritePngFile(const std::string& path, const RasterView& raster)
{
    if (!raster.pixels || raster.width <= 0 || raster.height <= 0 || raster.stride < raster.width)
    {
        return false;
    }
    const size_t width = static_cast<size_t>(raster.width);
    const size_t height = static_cast<size_t>(raster.height);
    std::vector<uint8_t> rgba(width * height * 4);
    for (size_t y = 0; y < height; ++y)
    {
        const uint32_t* row = raster.pixels + y * static_cast<size_t>(raster.stride);
        for (size_t x = 0; x < width; ++x)
        {
            // Each pixel 0xAARRGGBB becomes the bytes R, G, B, A, so 0xff336699 gives 33 66 99 ff.
            uint8_t* q = &rgba[(y * width + x) * 4];
            q[0] = static_cast<uint8_t>(row[x] >> 16);
            q[1] = static_cast<uint8_t>(row[x] >> 8);
            q[2] = static_cast<uint8_t>(row[x]);
            q[3] = static_cast<uint8_t>(row[x] >> 24);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    // The size is asked for first so the buffer can be allocated exactly; a row stride of 0 lets
    // libpng treat the rows as packed.
    if (!png_image_write_get_memory_size(image, bytes, 0, rgba.data(), 0, nullptr))
    {
        return false;
    }
    std::vector<uint8_t> encoded(bytes);
    if (!png_image_write_to_memory(&image, encoded.data(), &bytes, 0, rgba.data(), 0, nullptr))
    {
        return false;
    }
    return WriteFileAtomically(path, encoded.data(), bytes);
}
} // namespace platform
