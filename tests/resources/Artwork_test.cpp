// The editor's artwork as the library carries it: every bitmap found by its resource number,
// decoded by libpng, with the size and frame stacking the panel layout relies on.

#include "platform/Resources.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Artwork
{
    int number;
    const char* file;
    unsigned width;
    unsigned height;
    unsigned frames;
};

const Artwork kArtwork[] = {
    {101, "back.png", 1072, 456, 1},       {102, "plug_off.png", 22, 18, 1},
    {103, "plug_on.png", 22, 18, 1},       {104, "knob.png", 32, 2080, 65},
    {105, "knob_big.png", 40, 2600, 65},   {106, "knob_small.png", 24, 1560, 65},
    {107, "switch2.png", 10, 40, 2},       {108, "switch3.png", 10, 78, 3},
    {109, "switch4.png", 40, 160, 4},      {110, "switch6.png", 40, 240, 6},
    {111, "switch2orange.png", 10, 40, 2}, {112, "switch2horiz.png", 20, 20, 2},
    {113, "led_on.png", 8, 8, 1},          {114, "button_off.png", 34, 18, 1},
    {115, "button_on.png", 34, 18, 1},     {116, "prev.png", 22, 44, 2},
    {117, "next.png", 22, 44, 2},          {118, "learn.png", 50, 44, 2},
    {119, "unlearn.png", 50, 44, 2},       {120, "kick.png", 16, 32, 2},
};

struct Decoded
{
    bool ok = false;
    std::string error;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB
};

// Decodes a PNG held in memory into 8-bit RGBA rows, whatever its colour type.
Decoded decodePng(const uint8_t* data, size_t size)
{
    Decoded out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
    {
        out.error = image.message;
        return out;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian words read as 0xAARRGGBB
    out.pixels.resize(size_t{image.width} * image.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
    {
        out.error = image.message;
        png_image_free(&image);
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    out.ok = true;
    return out;
}

uint32_t alphaOf(uint32_t pixel)
{
    return pixel >> 24;
}

// Every bitmap is found under its number, decodes, and has the documented size with whole
// frames; and no frame is blank (a frame the drawing script forgot would be).
TEST(Artwork, EveryBitmapIsFoundByNumberAndHasWholeFrames)
{
    for (const Artwork& art : kArtwork)
    {
        SCOPED_TRACE(art.file);
        const std::string name = "#" + std::to_string(art.number);
        platform::ResourceData resource;
        ASSERT_TRUE(platform::FindLibraryResource("PNG", name.c_str(), &resource));
        ASSERT_NE(resource.data, nullptr);
        const Decoded png = decodePng(resource.data, resource.size);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, art.width);
        EXPECT_EQ(png.height, art.height);
        ASSERT_EQ(png.height % art.frames, 0u);
        const unsigned frameHeight = png.height / art.frames;
        for (unsigned frame = 0; frame < art.frames; ++frame)
        {
            bool drawn = false;
            for (unsigned y = frame * frameHeight; y < (frame + 1) * frameHeight && !drawn; ++y)
            {
                for (unsigned x = 0; x < png.width; ++x)
                {
                    drawn = drawn || alphaOf(png.pixels[size_t{y} * png.width + x]) != 0;
                }
            }
            EXPECT_TRUE(drawn) << "frame " << frame + 1 << " is empty";
        }
    }
}

// The background is copied without blending, so it must be opaque everywhere.
TEST(Artwork, BackgroundIsOpaque)
{
    platform::ResourceData resource;
    ASSERT_TRUE(platform::FindLibraryResource("PNG", "#101", &resource));
    const Decoded png = decodePng(resource.data, resource.size);
    ASSERT_TRUE(png.ok) << png.error;
    size_t translucent = 0;
    for (uint32_t pixel : png.pixels)
    {
        translucent += alphaOf(pixel) != 255 ? 1 : 0;
    }
    EXPECT_EQ(translucent, 0u);
}

// Consecutive frames of a multi-frame control differ: the knob moves, the switch flips.
TEST(Artwork, ConsecutiveFramesDiffer)
{
    for (const Artwork& art : kArtwork)
    {
        if (art.frames < 2)
        {
            continue;
        }
        SCOPED_TRACE(art.file);
        platform::ResourceData resource;
        ASSERT_TRUE(platform::FindLibraryResource("PNG", ("#" + std::to_string(art.number)).c_str(),
                                                  &resource));
        const Decoded png = decodePng(resource.data, resource.size);
        ASSERT_TRUE(png.ok) << png.error;
        const size_t frameSize = size_t{png.width} * (png.height / art.frames);
        for (unsigned frame = 1; frame < art.frames; ++frame)
        {
            const uint32_t* previous = png.pixels.data() + (frame - 1) * frameSize;
            const uint32_t* current = png.pixels.data() + frame * frameSize;
            EXPECT_NE(std::memcmp(previous, current, frameSize * sizeof(uint32_t)), 0)
                << "frames " << frame << " and " << frame + 1 << " are identical";
        }
    }
}

// Numbers outside the artwork's range and the wrong type find nothing.
TEST(Artwork, UnknownNumbersAndTypesFindNothing)
{
    platform::ResourceData resource;
    EXPECT_FALSE(platform::FindLibraryResource("PNG", "#100", &resource));
    EXPECT_FALSE(platform::FindLibraryResource("PNG", "#121", &resource));
    EXPECT_FALSE(platform::FindLibraryResource("PROGDATA", "#101", &resource));
    EXPECT_FALSE(platform::FindLibraryResource("PNG", "101", &resource));
}
} // namespace
