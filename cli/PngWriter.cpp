#include "cli/PngWriter.h"

#if VANTREL_HAVE_PNG
#include <png.h>
#endif

namespace vantrel::host
{

bool writePngFile(const std::string& path, const void* pixels, int width, int height,
                  PngPixels layout, std::string& error)
{
#if VANTREL_HAVE_PNG
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // 0xAARRGGBB words lie in memory as B, G, R, A on the little-endian machines we build for.
    image.format = layout == PngPixels::Rgb ? PNG_FORMAT_RGB : PNG_FORMAT_BGRA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) == 0)
    {
        error = "cannot write '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
#else
    (void)pixels;
    (void)width;
    (void)height;
    (void)layout;
    error = "cannot write '" + path + "': this build has no PNG writer";
    return false;
#endif
}

} // namespace vantrel::host
