#pragma once
// PNG files the command line writes (spectrograms, editor pictures), through libpng.

#include <string>

namespace vantrel::host
{

enum class PngPixels
{
    Rgb,  // three bytes a pixel: red, green, blue
    Argb, // 0xAARRGGBB words in the machine's order
};

// Writes width x height pixels, row by row, to path. False with the reason in error (the file
// cannot be written, or this build has no PNG writer).
bool writePngFile(const std::string& path, const void* pixels, int width, int height,
                  PngPixels layout, std::string& error);

} // namespace vantrel::host
