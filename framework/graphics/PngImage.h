#pragma once
// PNG images through libpng: decoding from memory (the library's embedded bitmaps) into the
// panel's pixel form.

#include <cstddef>
#include <cstdint>

#include "framework/graphics/IGraphicsStructs.h"

// Images beyond this many pixels are refused: the panel's largest is 2144 x 912 (its 200 %
// background), and the limit keeps a damaged header from asking for gigabytes.
constexpr size_t kMaxPngPixels = size_t{1} << 24;

// [any thread] Decodes any PNG (palette, grey, 16-bit, interlaced, with or without alpha) into
// 0xAARRGGBB pixels. False for data that is not a whole, valid PNG.
bool DecodePng(const uint8_t* data, size_t size, IImage* out);
