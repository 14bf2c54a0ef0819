// Text in the panel's six styles: the faces they resolve to, colour and alpha of the drawn
// pixels, and where the line lands for each alignment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "platform/FontRasterizer.h"

using namespace graphics_test;

namespace
{
// Each style carries a label that is streamed into every failure message, so a failing iteration
// names its style.
struct Style
{
    const char* name;
    IText text;
};

// Six styles cover Near and Center alignment, alphas from 64 to 255 and three faces. The last
// entry, at index 5, is reused by TextLineRedrawsOnlyWhenItsTextChanges.
const Style kStyles[] = {
    {"program display", IText("Arial", 15, IColor(160, 255, 255, 255), IText::Align::Center)},
    {"version label", IText("Verdana", 12, IColor(128, 255, 255, 255), IText::Align::Near)},
    {"knob value", IText("Verdana", 12, IColor(64, 255, 160, 0), IText::Align::Center)},
    {"selector", IText("Tahoma", 11, IColor(255, 0, 0, 0), IText::Align::Center)},
    {"controller selector", IText("Tahoma", 11, IColor(160, 255, 255, 255), IText::Align::Center)},
    {"info", IText("Arial", 12, IColor(128, 255, 255, 255), IText::Align::Near)},
};

// Opaque mid grey in the packed layout that channelOf reads: alpha in the top byte, then red,
// green and blue. It equals the IColor(255, 128, 128, 128) fill, so any pixel still equal to it
// was not touched by text.
constexpr uint32_t kGrey = 0xff808080u;

int channelOf(uint32_t px, int shift)
{
    return static_cast<int>((px >> shift) & 0xff);
}

// Only a substring of the resolved path is checked, so the face file may live in any folder. A
// failure prints the full resolved path.
TEST(Text, PanelFacesResolveToMetricCompatibleFreeFaces)
{
    platform::FontRasterizer& fonts = platform::SharedFontRasterizer();
    EXPECT_NE(fonts.resolveFace("Arial").find("LiberationSans-Regular"), std::string::npos)
        << fonts.resolveFace("Arial");
    EXPECT_NE(fonts.resolveFace("Verdana").find("DejaVuSans.ttf"), std::string::npos)
        << fonts.resolveFace("Verdana");
    EXPECT_NE(fonts.resolveFace("Tahoma").find("DejaVuSansCondensed.ttf"), std::string::npos)
        << fonts.resolveFace("Tahoma");
    // A face nobody has still draws, in fontconfig's nearest face.
    EXPECT_FALSE(fonts.resolveFace("No Such Face 9").empty());
}

// Each style gets its own plug and a 200 by 40 raster filled with grey, so the grey comparison
// below finds exactly the pixels this draw changed.
TEST(Text, SixStylesDrawTheirColourAtTheirAlphaInsideTheirBox)
{
    const std::string line = "HIL 1.2.2";
    for (const Style& style : kStyles)
    {
        TestPlug plug;
        IGraphics g(&plug, 200, 40);
        g.FillIRect(IColor(255, 128, 128, 128), IRECT(0, 0, 200, 40));
        // The box is exactly one line tall (the style's size), so the vertical checks below can
        // require every glyph to stay inside it.
        const IRECT box(40, 10, 160, 10 + style.text.mSize);
        ASSERT_TRUE(g.DrawIText(style.text, line, box)) << style.name;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(g.MeasureIText(style.text, line, &width, &height));
        EXPECT_EQ(height, style.text.mSize) << style.name;
        EXPECT_GT(width, style.text.mSize * 3) << style.name; // nine characters, not nothing

        // Where the pixels changed, and the one most covered.
        int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
        // This starts below any real distance, so the first changed pixel always becomes best. If
        // nothing changed, best stays grey and the nothing-drawn assertion stops the case.
        int bestDistance = -1;
        uint32_t best = kGrey;
        for (int y = 0; y < 40; ++y)
        {
            for (int x = 0; x < 200; ++x)
            {
                const uint32_t px = g.Raster().Pixel(x, y);
                ASSERT_EQ(px >> 24, 0xffu);
                if (px == kGrey)
                {
                    continue;
                }
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                // Manhattan distance from grey over the three channels. The pixel furthest from
                // grey is taken as the one most covered by a glyph.
                const int distance = std::abs(channelOf(px, 16) - 128) +
                                     std::abs(channelOf(px, 8) - 128) +
                                     std::abs(channelOf(px, 0) - 128);
                if (distance > bestDistance)
                {
                    bestDistance = distance;
                    best = px;
                }
            }
        }
        ASSERT_GE(maxX, 0) << style.name << ": nothing drawn";
        // The most covered pixels show the colour at the style's alpha over the grey: each
        // channel is the same fraction (the coverage, near full on a stem) of the way from the
        // grey to the colour at full coverage.
        const IColor& c = style.text.mColor;
        // The value a fully covered pixel would take: the colour at alpha A laid over grey. For
        // the knob value style (alpha 64, colour 255,160,0), red gives 128 + 127*64/255, about
        // 159.9, and blue gives 128 - 128*64/255, about 95.9.
        auto full = [&](int channel) { return 128.0 + (channel - 128) * c.A / 255.0; };
        const double fullRGB[3] = {full(c.R), full(c.G), full(c.B)};
        const int got[3] = {channelOf(best, 16), channelOf(best, 8), channelOf(best, 0)};
        // Coverage is measured on the channel that moves furthest from grey, so the division below
        // has the largest denominator and the least rounding error.
        int widest = 0;
        for (int k = 1; k < 3; ++k)
        {
            if (std::abs(fullRGB[k] - 128) > std::abs(fullRGB[widest] - 128))
            {
                widest = k;
            }
        }
        // The fraction of the way from grey to the full-coverage value. The range 0.9 to 1.01
        // accepts a stem pixel with slight antialiasing loss or a rounding excess.
        const double coverage = (got[widest] - 128) / (fullRGB[widest] - 128);
        EXPECT_GE(coverage, 0.9) << style.name;
        EXPECT_LE(coverage, 1.01) << style.name;
        for (int k = 0; k < 3; ++k)
        {
            // One coverage value must explain all three channels to within 2 levels, which checks
            // the hue as well as the strength.
            EXPECT_NEAR(got[k], 128 + (fullRGB[k] - 128) * coverage, 2.0)
                << style.name << " channel " << k;
        }
        // The line sits in its cell from the box's top.
        EXPECT_GE(minY, box.T) << style.name;
        EXPECT_LT(maxY, box.T + style.text.mSize) << style.name;
        if (style.text.mAlign == IText::Align::Near)
        {
            EXPECT_LE(std::abs(minX - box.L), 2) << style.name;
        }
        else
        {
            // Midpoint of the inked span, rounded up. For Center it must lie within 2 pixels of
            // the box's centre, (40 + 160) / 2 = 100.
            const int middle = (minX + maxX + 1) / 2;
            EXPECT_LE(std::abs(middle - (box.L + box.R) / 2), 2) << style.name;
        }
    }
}

TEST(Text, ALineWiderThanItsBoxIsCutWithAnEllipsisInsideIt)
{
    const IText near("Arial", 15, IColor(255, 255, 255, 255), IText::Align::Near);
    // The box is 80 pixels wide (120 - 40), and the test relies on forty W characters not fitting
    // in it, so every alignment must cut the line.
    const std::string line(40, 'W');
    const IRECT box(40, 10, 120, 25);
    // What the cut should show: the most letters that fit with "..." after them.
    std::string expected = "...";
    // The visible prefix grows one letter at a time and the loop stops at the first one whose text
    // plus "..." is wider than the box. So expected holds the longest prefix that fits; if not
    // even one letter fits, it stays "...".
    for (size_t n = 1; n < line.size(); ++n)
    {
        TestPlug plug;
        IGraphics g(&plug, 10, 10);
        int width = 0;
        ASSERT_TRUE(g.MeasureIText(near, line.substr(0, n) + "...", &width, nullptr));
        if (width > box.W())
        {
            break;
        }
        expected = line.substr(0, n) + "...";
    }
    // For every alignment, no pixel outside the box may change, since the cut line is clipped to
    // it.
    for (const IText::Align align : {IText::Align::Near, IText::Align::Center, IText::Align::Far})
    {
        IText style = near;
        style.mAlign = align;
        TestPlug plug;
        IGraphics g(&plug, 300, 40);
        g.FillIRect(IColor(255, 128, 128, 128), IRECT(0, 0, 300, 40));
        ASSERT_TRUE(g.DrawIText(style, line, box));
        for (int y = 0; y < 40; ++y)
        {
            for (int x = 0; x < 300; ++x)
            {
                if (!box.Contains(x, y))
                {
                    ASSERT_EQ(g.Raster().Pixel(x, y), kGrey)
                        << "drawn outside at " << x << ", " << y;
                }
            }
        }
        // Only the Near cut is compared pixel for pixel. Drawing the expected string into a box
        // with the same left and top edges, but wide enough that nothing is cut, must give the
        // identical raster.
        if (align == IText::Align::Near)
        {
            IGraphics wide(&plug, 300, 40);
            wide.FillIRect(IColor(255, 128, 128, 128), IRECT(0, 0, 300, 40));
            ASSERT_TRUE(wide.DrawIText(style, expected, IRECT(40, 10, 300, 25)));
            for (int x = 0; x < 300; ++x)
            {
                for (int y = 0; y < 40; ++y)
                {
                    ASSERT_EQ(g.Raster().Pixel(x, y), wide.Raster().Pixel(x, y))
                        << "not \"" << expected << "\" at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(Text, CharactersTheFaceLacksComeFromAFaceThatHasThem)
{
    platform::FontRasterizer& fonts = platform::SharedFontRasterizer();
    // Renders through the shared rasterizer directly, not through IGraphics, and returns the
    // coverage mask. A failed render is reported together with its text.
    const auto draw = [&](const std::string& text)
    {
        platform::TextMask mask;
        EXPECT_TRUE(fonts.renderText("Arial", 15, text, &mask)) << text;
        return mask;
    };
    const std::string noFaceHasIt = "\xEE\x80\x80"; // U+E000, private use: a box
    struct Case
    {
        const char* what;
        std::string text;
        std::string asBoxes; // what it looks like when each lacking character is a box
    };
    const Case cases[] = {
        {"Hebrew", "\xD7\x90\xD7\x91", noFaceHasIt + noFaceHasIt},
        {"Arabic", "\xD8\xA8\xD8\xB3", noFaceHasIt + noFaceHasIt},
        {"emoji", "\xF0\x9F\x98\x80", noFaceHasIt},
        {"combining acute", "e\xCC\x81", "e" + noFaceHasIt},
        // An overlong "/" is not a slash (nor anything but replacement marks).
        {"overlong slash", "\xC0\xAF", "/"},
    };
    for (const Case& c : cases)
    {
        const platform::TextMask shown = draw(c.text);
        const platform::TextMask boxes = draw(c.asBoxes);
        // Passes when the real text and its asBoxes counterpart differ in width or in coverage.
        // Identical masks would mean the text drew exactly like the string of boxes (or, for the
        // overlong case, like a slash).
        EXPECT_TRUE(shown.width != boxes.width || shown.alpha != boxes.alpha) << c.what;
    }
}

TEST(Text, TextLineRedrawsOnlyWhenItsTextChanges)
{
    EditorHarness h;
    // An ITextControl in the info style. The two Redraw counts below show it becomes dirty only
    // when the new text differs from the text it shows.
    auto* line = new ITextControl(h.plug.get(), IRECT(10, 10, 170, 22), kStyles[5].text);
    h.gui().AttachControl(line);
    h.gui().Redraw();
    line->SetTextFromPlug("Input: -5 to 5 Volt");
    EXPECT_EQ(h.gui().Redraw(), 1);
    line->SetTextFromPlug("Input: -5 to 5 Volt");
    EXPECT_EQ(h.gui().Redraw(), 0);
}
} // namespace
