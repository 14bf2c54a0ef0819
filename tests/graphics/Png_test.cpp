// PNG bitmaps: decoding what libpng writes, in the formats artwork tools produce, refusing
// damaged data, and the process-wide cache that decodes each resource once.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "GraphicsFixture.h"
#include "framework/graphics/BitmapCache.h"
#include "framework/graphics/PngImage.h"
#include "platform/FileIO.h"
#include "platform/png/PngFile.h"

using namespace graphics_test;

namespace
{
std::vector<uint32_t> gradient(int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // Alpha rises by row from 0 to 255; with h = 8, row 1 gets 36. h must be at least 2 to
            // avoid dividing by zero.
            const uint32_t a = static_cast<uint32_t>(y * 255 / (h - 1));
            // Red is x * 17 and blue is 255 - x * 17, so w must be at most 16 for both to fit in a
            // byte (x = 15 gives red 255).
            px[static_cast<size_t>(y * w + x)] = a << 24 | static_cast<uint32_t>(x * 17) << 16 |
                                                 0x3300u | static_cast<uint32_t>(255 - x * 17);
        }
    }
    return px;
}

TEST(PngDecode, ReadsWhatLibpngWritesInEachFormat)
{
    const int w = 16;
    const int h = 8;
    const std::vector<uint32_t> source = gradient(w, h);
    struct Case
    {
        const char* what;
        unsigned format;
        bool keepsAlpha;
        bool keepsColour;
    };
    const Case cases[] = {
        {"RGBA", PNG_FORMAT_RGBA, true, true},
        {"RGB", PNG_FORMAT_RGB, false, true},
        {"grey with alpha", PNG_FORMAT_GA, true, false},
    };
    for (const Case& c : cases)
    {
        // Each case encodes the same gradient in its own layout, so only the channels that layout
        // keeps are compared.
        const std::vector<uint8_t> png = EncodePng(source, w, h, c.format);
        IImage image;
        ASSERT_TRUE(DecodePng(png.data(), png.size(), &image)) << c.what;
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        for (size_t i = 0; i < source.size(); ++i)
        {
            const uint32_t got = image.pixels[i];
            if (c.keepsAlpha)
            {
                EXPECT_NEAR(static_cast<int>(got >> 24), static_cast<int>(source[i] >> 24), 1)
                    << c.what << " pixel " << i;
            }
            else
            {
                // A format without alpha must decode as fully opaque.
                EXPECT_EQ(got >> 24, 0xffu) << c.what;
            }
            // Colour is compared only where the source alpha is 0xff; with h = 8 that is only row
            // 7.
            if (c.keepsColour && (source[i] >> 24) == 0xff)
            {
                EXPECT_EQ(got & 0xffffffu, source[i] & 0xffffffu) << c.what << " pixel " << i;
            }
        }
    }
}

TEST(PngDecode, ReadsPalettesWithTransparency)
{
    // Four colours, one half transparent and one fully transparent, in a 2-bit palette image.
    const uint32_t palette[] = {0xff102030u, 0x80ff0000u, 0x00000000u, 0xff00ff00u};
    std::vector<uint8_t> indices(6 * 4);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        // Indices cycle 0 to 3 across rows six wide, so every row starts at a different palette
        // entry.
        indices[i] = static_cast<uint8_t>(i % 4);
    }
    const std::vector<uint8_t> png = EncodePalettePng(indices, 6, 4, palette, 4);
    IImage image;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &image));
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 4);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const uint32_t want = palette[indices[i]];
        // For a fully transparent entry only the alpha is checked, not the colour.
        if ((want >> 24) == 0)
        {
            EXPECT_EQ(image.pixels[i] >> 24, 0u);
        }
        else
        {
            EXPECT_EQ(image.pixels[i], want) << "pixel " << i;
        }
    }
}

TEST(PngDecode, RefusesDamagedData)
{
    const std::vector<uint8_t> png = EncodePng(gradient(16, 8), 16, 8, PNG_FORMAT_RGBA);
    IImage image;
    // Only half the bytes: the image ends partway through.
    EXPECT_FALSE(DecodePng(png.data(), png.size() / 2, &image)); // truncated
    std::vector<uint8_t> corrupt = png;
    corrupt[png.size() / 2] ^= 0x5a; // a damaged data chunk
    EXPECT_FALSE(DecodePng(corrupt.data(), corrupt.size(), &image));
    // sizeof also counts the terminating zero byte; the bytes do not start with the PNG signature.
    const uint8_t notPng[] = "GIF89a not a png at all";
    EXPECT_FALSE(DecodePng(notPng, sizeof notPng, &image));
    EXPECT_FALSE(DecodePng(nullptr, 0, &image));
}

TEST(BitmapCache, EachResourceDecodedOncePerProcessAndShared)
{
    // Clearing the cache first makes the size checks below count only this test's entries.
    BitmapCache::Clear();
    std::vector<std::shared_ptr<const IImage>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        // Eight threads race to the first Get; each writes only its own slot, so no lock is needed
        // on seen.
        threads.emplace_back([&seen, i] { seen[i] = BitmapCache::Get(kKnob); });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (const auto& image : seen)
    {
        EXPECT_EQ(image, seen[0]); // one image, whoever asked first
    }
    EXPECT_EQ(BitmapCache::Size(), 1);
    const IBitmap knob = IGraphics::LoadIBitmap(kKnob, 65);
    EXPECT_EQ(knob.mImage, seen[0]);
    EXPECT_EQ(knob.W, 32);
    // The 2080-pixel-high strip split into 65 frames gives 32-pixel frames.
    EXPECT_EQ(knob.FrameHeight(), 32);
    // A number the library does not hold gives an invalid bitmap, and is not cached.
    EXPECT_FALSE(IGraphics::LoadIBitmap(199).IsValid());
    EXPECT_EQ(BitmapCache::Size(), 1);
}

TEST(PanelPng, TheWindowsPictureWritesAsAPngThatReadsBackTheSame)
{
    EditorHarness h;
    h.gui().AttachBackground(IGraphics::LoadIBitmap(kBackground));
    h.gui().AttachControl(
        new IKnobMultiControl(h.plug.get(), 100, 50, 0, IGraphics::LoadIBitmap(kKnob, 65)));
    h.gui().AttachControl(new IBitmapControl(h.plug.get(), 20, 20, IGraphics::LoadIBitmap(kLed)));
    h.gui().Redraw();
    const std::string path = testing::TempDir() + "/graphics_panel.png";
    // The saved file is decoded again and compared word for word with the window's screen pixels.
    ASSERT_TRUE(h.window().savePng(path));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, &bytes));
    IImage image;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), &image));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.pixels, h.window().screen());
    std::remove(path.c_str());
}

// A PNG file read back by libpng as 0xAARRGGBB words, exactly as stored; empty when unreadable.
std::vector<uint32_t> readBack(const std::string& path, int* width, int* height)
{
    // Zero-initialising leaves opaque null, as png_image_begin_read_from_file requires.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // width and height are written only after a successful read.
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        png_image_free(&image);
        return {};
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    std::vector<uint32_t> pixels(rgba.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // libpng returns bytes in R, G, B, A order; they are repacked into 0xAARRGGBB, for example
        // (1, 2, 3, 255) becomes 0xff010203.
        pixels[i] = uint32_t{rgba[i * 4 + 3]} << 24 | uint32_t{rgba[i * 4]} << 16 |
                    uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + 2];
    }
    return pixels;
}

// The one PNG writer: a window of a wider raster keeps every pixel and its alpha, three-byte
// pixels come back opaque, and a picture it cannot write fails with the path named and leaves
// the file that was there whole.
TEST(PngWriter, WritesRastersAndRgbExactlyAndFailsWithoutHarm)
{
    const std::string path = testing::TempDir() + "/png_writer.png";
    const std::vector<uint32_t> source = gradient(16, 8);
    // Columns 3..12 of the gradient: a raster whose rows lie 16 words apart.
    const platform::RasterView window{source.data() + 3, 10, 8, 16};
    std::string error;
    ASSERT_TRUE(platform::WritePngFile(path, window, &error)) << error;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels = readBack(path, &width, &height);
    ASSERT_EQ(width, 10);
    ASSERT_EQ(height, 8);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 10; ++x)
        {
            ASSERT_EQ(pixels[size_t(y * 10 + x)], source[size_t(y * 16 + x + 3)]) << x << ", " << y;
        }
    }

    // Six pixels of three bytes each, making a 3 x 2 image.
    const uint8_t rgb[] = {255, 0, 0, 0, 128, 255, 1, 2, 3, 250, 250, 250, 0, 0, 0, 9, 8, 7};
    ASSERT_TRUE(platform::WriteRgbPngFile(path, rgb, 3, 2, &error)) << error;
    pixels = readBack(path, &width, &height);
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    for (size_t i = 0; i < 6; ++i)
    {
        // The expected values are the same bytes made fully opaque, since the RGB file has no
        // alpha to read back.
        const uint32_t want = 0xff000000u | uint32_t{rgb[i * 3]} << 16 |
                              uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
        EXPECT_EQ(pixels[i], want) << "pixel " << i;
    }

    // Nothing to write, and a folder that does not exist: refused, the old picture intact.
    const platform::RasterView nothing{source.data(), 0, 8, 16};
    // A width of 0 is refused, and the error message must name the path.
    EXPECT_FALSE(platform::WritePngFile(path, nothing, &error));
    EXPECT_NE(error.find("cannot write '" + path + "'"), std::string::npos) << error;
    EXPECT_FALSE(platform::WriteRgbPngFile(path, nullptr, 3, 2, &error));
    // The 3 x 2 picture from before must still read back as six pixels after both refused writes.
    EXPECT_EQ(readBack(path, &width, &height).size(), 6u);
    const std::string nowhere = testing::TempDir() + "/no-such-folder/x.png";
    // Writing into a missing folder fails, and the message names the full path.
    EXPECT_FALSE(platform::WritePngFile(nowhere, window, &error));
    EXPECT_NE(error.find("cannot write '" + nowhere + "'"), std::string::npos) << error;
    std::remove(path.c_str());
}
} // namespace
