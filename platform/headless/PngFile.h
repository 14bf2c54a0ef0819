#pragma once
// Pixels of the panel written as a PNG file (libpng), for screenshots and tests.

#include <string>

#include "platform/EditorWindow.h"

namespace platform
{
// [any thread] The raster as an 8-bit RGBA PNG, replacing the file in one step. False when the
// raster is empty or the file cannot be written.
bool WritePngFile(const std::string& path, const RasterView& raster);
} // namespace platform
