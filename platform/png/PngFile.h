#pragma once
// Pictures written as PNG through libpng: the tree's one PNG writer, for the headless window's
// pictures, vantrel-render's screenshots and spectrograms, and the test tools' pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/EditorWindow.h"

namespace platform
{
// [any thread] The raster (0xAARRGGBB words, rows `stride` words apart) as an 8-bit RGBA PNG
// in memory. Empty when the raster is empty or libpng refuses it, with the reason in *error
// when given.
std::vector<uint8_t> EncodePng(const RasterView& raster, std::string* error = nullptr);

// [any thread] width x height pixels of three bytes each (red, green, blue), rows packed, as
// an 8-bit RGB PNG in memory; empty as above.
std::vector<uint8_t> EncodeRgbPng(const uint8_t* rgb, int width, int height,
                                  std::string* error = nullptr);

// [any thread] The picture as a PNG file, replacing the file in one step (the old one stays
// whole on failure). False when the picture is empty or the file cannot be written, with
// "cannot write 'PATH': reason" in *error when given.
bool WritePngFile(const std::string& path, const RasterView& raster, std::string* error = nullptr);
bool WriteRgbPngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                     std::string* error = nullptr);
} // namespace platform
