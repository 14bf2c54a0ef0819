/*
 * Turns pictures into PNG bytes with libpng's simplified write API and writes them to files.
 * EncodePng first unpacks 0xAARRGGBB words into packed RGBA bytes; EncodeRgbPng passes its bytes
 * through unchanged. Both end in encode, which asks libpng for the size and then writes into a
 * buffer of that size. The file writers encode first, then give the bytes and the encoder's reason
 * to writeFile.
 */
#include "platform/png/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FileIO.h"

namespace platform
{
namespace
{
// Callers that pass no error pointer get only the empty result or false.
void tell(std::string* error, std::string reason)
{
    if (error)
    {
        *error = std::move(reason);
    }
}

// 8-bit samples in the given libpng layout (PNG_FORMAT_RGBA or PNG_FORMAT_RGB), rows packed.
std::vector<uint8_t> encode(const uint8_t* samples, int width, int height, png_uint_32 format,
                            std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t bytes = 0;
    std::vector<uint8_t> encoded;
    // Row stride 0 means rows are packed. The first call only measures; the second writes and sets
    // bytes to the real length, so the later resize can shrink the buffer.
    if (png_image_write_get_memory_size(image, bytes, 0, samples, 0, nullptr))
    {
        encoded.resize(bytes);
        if (png_image_write_to_memory(&image, encoded.data(), &bytes, 0, samples, 0, nullptr))
        {
            encoded.resize(bytes);
            return encoded;
        }
    }
    // Both failure paths end here, with libpng's own reason taken from image.message.
    tell(error, std::string("PNG encoding failed: ") + image.message);
    png_image_free(&image);
    return {};
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& encoded,
               const std::string& whyEmpty, std::string* error)
{
    // An empty encoding means the encoder failed. Its reason, whyEmpty, is reported and nothing is
    // written, so the old file stays whole.
    if (encoded.empty())
    {
        tell(error, "cannot write '" + path + "': " + whyEmpty);
        return false;
    }
    // The reason, when the system gave one while writing.
    errno = 0;
    if (WriteFileAtomically(path, encoded.data(), encoded.size()))
    {
        return true;
    }
    // errno is read at once, because building the message strings may allocate and change it.
    const int cause = errno;
    tell(error, "cannot write '" + path + "'" +
                    (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()));
    return false;
}
} // namespace

std::vector<uint8_t> EncodePng(const RasterView& raster, std::string* error)
{
    // A stride shorter than the width would make rows overlap, so such a raster counts as empty.
    if (!raster.pixels || raster.width <= 0 || raster.height <= 0 || raster.stride < raster.width)
    {
        tell(error, "the picture is empty");
        return {};
    }
    // Byte order by shifts, so the file is the same on any machine.
    const size_t width = static_cast<size_t>(raster.width);
    const size_t height = static_cast<size_t>(raster.height);
    std::vector<uint8_t> rgba(width * height * 4);
    for (size_t y = 0; y < height; ++y)
    {
        // The offset is computed in size_t, so y times stride cannot overflow int on large
        // pictures.
        const uint32_t* row = raster.pixels + y * static_cast<size_t>(raster.stride);
        for (size_t x = 0; x < width; ++x)
        {
            uint8_t* q = &rgba[(y * width + x) * 4];
            // Each cast keeps the low byte. For example, 0x80FF2010 gives R=0xFF, G=0x20, B=0x10
            // and A=0x80.
            q[0] = static_cast<uint8_t>(row[x] >> 16);
            q[1] = static_cast<uint8_t>(row[x] >> 8);
            q[2] = static_cast<uint8_t>(row[x]);
            q[3] = static_cast<uint8_t>(row[x] >> 24);
        }
    }
    return encode(rgba.data(), raster.width, raster.height, PNG_FORMAT_RGBA, error);
}

std::vector<uint8_t> EncodeRgbPng(const uint8_t* rgb, int width, int height, std::string* error)
{
    if (!rgb || width <= 0 || height <= 0)
    {
        tell(error, "the picture is empty");
        return {};
    }
    return encode(rgb, width, height, PNG_FORMAT_RGB, error);
}

bool WritePngFile(const std::string& path, const RasterView& raster, std::string* error)
{
    std::string reason;
    const std::vector<uint8_t> encoded = EncodePng(raster, &reason);
    // The reason stays empty when encoding succeeds, and writeFile reads it only for an empty
    // encoding.
    return writeFile(path, encoded, reason, error);
}

bool WriteRgbPngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                     std::string* error)
{
    std::string reason;
    const std::vector<uint8_t> encoded = EncodeRgbPng(rgb, width, height, &reason);
    return writeFile(path, encoded, reason, error);
}
} // namespace platform
