// The editor's artwork as the library carries it: every bitmap found by its resource number,
// decoded by libpng, with the size and frame stacking the panel layout relies on.

#include "platform/Resources.h"

#include "ArtworkNumbers.h"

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

// The numbers come from the table the library is built from; the sizes are the panel's.
const Artwork kArtwork[] = {
    {kBack, "back.png", 1072, 456, 1},
    {kPlugOff, "plug_off.png", 22, 18, 1},
    {kPlugOn, "plug_on.png", 22, 18, 1},
    {kKnob, "knob.png", 32, 2080, 65},
    {kKnobBig, "knob_big.png", 40, 2600, 65},
    {kKnobSmall, "knob_small.png", 24, 1560, 65},
    {kSwitch2, "switch2.png", 10, 40, 2},
    {kSwitch3, "switch3.png", 10, 78, 3},
    {kSwitch4, "switch4.png", 40, 160, 4},
    {kSwitch6, "switch6.png", 40, 240, 6},
    {kSwitch2Orange, "switch2orange.png", 10, 40, 2},
    {kSwitch2Horiz, "switch2horiz.png", 20, 20, 2},
    {kLedOn, "led_on.png", 8, 8, 1},
    {kButtonOff, "button_off.png", 34, 18, 1},
    {kButtonOn, "button_on.png", 34, 18, 1},
    {kPrev, "prev.png", 22, 44, 2},
    {kNext, "next.png", 22, 44, 2},
    {kLearn, "learn.png", 50, 44, 2},
    {kUnlearn, "unlearn.png", 50, 44, 2},
    {kKick, "kick.png", 16, 32, 2},
};
static_assert(sizeof kArtwork / sizeof kArtwork[0] == kArtEnd - kBack,
              "one row per bitmap of the artwork table");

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

// "#101": how a numbered resource is named on both systems.
std::string resourceName(int number)
{
    return "#" + std::to_string(number);
}

// The bitmap the library carries under this number, decoded.
Decoded loadArt(int number)
{
    platform::ResourceData resource;
    if (!platform::FindLibraryResource("PNG", resourceName(number).c_str(), &resource) ||
        resource.data == nullptr)
    {
        Decoded missing;
        missing.error = "no PNG " + resourceName(number);
        return missing;
    }
    return decodePng(resource.data, resource.size);
}

// Every bitmap is found under its number, decodes, and has the documented size with whole
// frames; and no frame is blank (a frame the drawing script forgot would be).
TEST(Artwork, EveryBitmapIsFoundByNumberAndHasWholeFrames)
{
    for (const Artwork& art : kArtwork)
    {
        SCOPED_TRACE(art.file);
        const Decoded png = loadArt(art.number);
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

// Each larger set holds the same bitmaps in the same order, drawn for its zoom: both sides
// scaled, so the frames stay whole and stacked alike. A set numbered out of step with the
// table would put one bitmap's picture under another's number, and its size would show it.
TEST(Artwork, EveryZoomedSetHoldsTheSameBitmapsAtItsScale)
{
    for (const ArtSet& set : kArtSets)
    {
        for (const Artwork& art : kArtwork)
        {
            SCOPED_TRACE(std::string(art.file) + " at " + std::to_string(set.percent) + " %");
            const Decoded png = loadArt(set.first + art.number - kBack);
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(png.width, art.width * unsigned(set.percent) / 100);
            EXPECT_EQ(png.height, art.height * unsigned(set.percent) / 100);
            EXPECT_EQ(png.height % art.frames, 0u);
        }
    }
}

// The background is copied without blending, so it must be opaque everywhere, at every zoom.
TEST(Artwork, BackgroundIsOpaque)
{
    std::vector<int> backgrounds = {kBack};
    for (const ArtSet& set : kArtSets)
    {
        backgrounds.push_back(set.first);
    }
    for (int number : backgrounds)
    {
        const Decoded png = loadArt(number);
        ASSERT_TRUE(png.ok) << png.error;
        size_t translucent = 0;
        for (uint32_t pixel : png.pixels)
        {
            translucent += alphaOf(pixel) != 255 ? 1 : 0;
        }
        EXPECT_EQ(translucent, 0u) << resourceName(number);
    }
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
        const Decoded png = loadArt(art.number);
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

// Numbers just outside every set and the wrong type or spelling find nothing.
TEST(Artwork, UnknownNumbersAndTypesFindNothing)
{
    std::vector<int> firsts = {kBack};
    for (const ArtSet& set : kArtSets)
    {
        firsts.push_back(set.first);
    }
    platform::ResourceData resource;
    for (int first : firsts)
    {
        const int after = first + (kArtEnd - kBack);
        EXPECT_FALSE(
            platform::FindLibraryResource("PNG", resourceName(first - 1).c_str(), &resource))
            << first - 1;
        EXPECT_FALSE(platform::FindLibraryResource("PNG", resourceName(after).c_str(), &resource))
            << after;
    }
    EXPECT_FALSE(platform::FindLibraryResource("PROGDATA", resourceName(kBack).c_str(), &resource));
    EXPECT_FALSE(platform::FindLibraryResource("PNG", std::to_string(kBack).c_str(), &resource));
}
} // namespace
