// The graphics layer at a zoom: panel and window pixels map onto each other without gaps or
// overlaps, and a bitmap is drawn from the set registered for the zoom (or, lacking one,
// enlarged by repeating its pixels).

#include <gtest/gtest.h>

#include <memory>

#include "GraphicsFixture.h"
#include "framework/graphics/BitmapCache.h"

using namespace graphics_test;

namespace
{
std::shared_ptr<const IImage> image(int width, int height, uint32_t (*colour)(int x, int y))
{
    auto out = std::make_shared<IImage>();
    out->width = width;
    out->height = height;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            out->pixels.push_back(colour(x, y));
        }
    }
    return out;
}

TEST(GraphicsZoom, EveryWindowPixelBelongsToExactlyOnePanelPixel)
{
    EditorHarness h;
    h.gui().CloseWindow();
    for (const int zoom : {100, 125, 150, 200, 300})
    {
        ASSERT_TRUE(h.gui().SetZoom(zoom));
        EXPECT_EQ(h.gui().Width(), IGraphics::ScaleToWindow(320, zoom));
        for (int v = -20; v <= 400; ++v)
        {
            ASSERT_EQ(h.gui().ToPanel(h.gui().ToWindow(v)), v) << zoom << " " << v;
        }
        for (int x = -30; x <= 1300; ++x)
        {
            const int p = h.gui().ToPanel(x);
            ASSERT_LE(h.gui().ToWindow(p), x) << zoom << " " << x;
            ASSERT_GT(h.gui().ToWindow(p + 1), x) << zoom << " " << x;
        }
    }
}

TEST(GraphicsZoom, BitmapsComeFromTheSetOfTheZoomOrAreEnlarged)
{
    constexpr int kOwnSet = 901, kOwnSetAt200 = 902, kNoSet = 903, kWrongSet = 904,
                  kWrongSetAt200 = 905;
    // 4 x 4 pictures: a checkerboard of red and blue.
    auto board = [](int x, int y) { return (x + y) % 2 ? 0xffff0000u : 0xff0000ffu; };
    BitmapCache::Put(kOwnSet, image(4, 4, board));
    BitmapCache::Put(kOwnSetAt200, image(8, 8, [](int, int) { return 0xff00ff00u; }));
    BitmapCache::Put(kNoSet, image(4, 4, board));
    BitmapCache::Put(kWrongSet, image(4, 4, board));
    BitmapCache::Put(kWrongSetAt200, image(7, 7, [](int, int) { return 0xff00ff00u; }));
    IGraphics::SetZoomedResource(kOwnSet, 200, kOwnSetAt200);
    IGraphics::SetZoomedResource(kWrongSet, 200, kWrongSetAt200);

    EditorHarness h;
    h.gui().CloseWindow();
    for (const int id : {kOwnSet, kNoSet, kWrongSet})
    {
        h.gui().AttachControl(
            new IBitmapControl(h.plug.get(), 10 * (id - 900), 10, IGraphics::LoadIBitmap(id)));
    }
    ASSERT_TRUE(h.gui().SetZoom(200));
    h.gui().DrawAll();
    const IRaster& raster = h.gui().Raster();
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            EXPECT_EQ(raster.Pixel(20 + x, 20 + y), 0xff00ff00u); // its own set
            const uint32_t enlarged = board(x / 2, y / 2);
            EXPECT_EQ(raster.Pixel(60 + x, 20 + y), enlarged); // none: pixels repeated
            EXPECT_EQ(raster.Pixel(80 + x, 20 + y), enlarged); // a set of the wrong size
        }
    }
    // Back at 100 % the bitmaps' own pixels.
    ASSERT_TRUE(h.gui().SetZoom(100));
    h.gui().DrawAll();
    EXPECT_EQ(h.gui().Raster().Pixel(10, 10), board(0, 0));
    EXPECT_EQ(h.gui().Raster().Pixel(11, 10), board(1, 0));
}

TEST(GraphicsZoom, AnOpenWindowWaitsForTheHostsConsent)
{
    EditorHarness h; // the test plug-in's host refuses to resize
    EXPECT_FALSE(h.gui().SetZoom(150));
    EXPECT_EQ(h.gui().Zoom(), 100);
    EXPECT_EQ(h.gui().NextZoom(), 150);
    EXPECT_EQ(h.window().width(), 320);
    h.gui().CloseWindow();
    EXPECT_EQ(h.gui().Zoom(), 150);
    EXPECT_EQ(h.gui().Width(), 480);
    EXPECT_EQ(h.gui().Height(), 300);
}
} // namespace
