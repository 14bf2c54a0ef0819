#pragma once
// Turns a line of text into an alpha mask (coverage 0..255 per pixel), which the graphics layer
// tints and blends into the panel. Font names are the ones the panel's design uses ("Arial",
// "Verdana", "Tahoma"); each system resolves them to the best face it has (Linux: fontconfig,
// with metric-compatible free faces; Windows: GDI).

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
// One rendered line. The mask is width x height, row by row; ascent is the distance from the
// top of the mask to the baseline. The mask's height is the font's line height (ascent plus
// descent), whatever the letters, so lines of one style line up.
struct TextMask
{
    int width = 0;  // advance width of the whole line, pixels
    int height = 0; // line height, pixels
    int ascent = 0;
    std::vector<uint8_t> alpha;
};

class FontRasterizer
{
  public:
    virtual ~FontRasterizer() = default;
    // [UI thread] Renders UTF-8 text at pixelSize, the height of the line's cell (ascent plus
    // descent, as Windows measures a positive font height). False when no face
    // could be found at all; empty text gives an empty mask of line height.
    virtual bool renderText(const std::string& fontName, int pixelSize, const std::string& utf8,
                            TextMask* out) = 0;
    // [UI thread] The file of the face that fontName resolves to (for diagnostics and tests).
    virtual std::string resolveFace(const std::string& fontName) = 0;
};

// [any thread] The process's rasterizer (one per process; it guards itself with a lock, as
// several plug-in instances may draw from one host).
FontRasterizer& SharedFontRasterizer();
} // namespace platform
