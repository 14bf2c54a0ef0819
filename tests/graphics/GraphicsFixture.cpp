/*
 * Builds the fixtures the graphics tests share: a six-parameter plug-in that acts as its own host,
 * PNG encoders for several layouts, and synthesised artwork. makeArtwork draws each artwork image
 * and ArtworkPng encodes it once per process behind a mutex. The embedded-resource table hands
 * those same byte buffers to the library as its resources. EditorHarness builds the plug-in,
 * creates an IGraphics for it and opens the editor in a headless window.
 */
#include "GraphicsFixture.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Resources.h"
#include "platform/png/PngFile.h"

namespace graphics_test
{
TestPlug::TestPlug() : IPlugBase(Config())
{
    // Registering the plug-in as its own host sends every BeginEdit, Automate and EndEdit into the
    // calls vector.
    SetHost(this);
    GetParam(0)->InitDouble("Level", 0.25, 0.0, 1.0, 0.01);
    GetParam(1)->InitDouble("Tune", 0.0, -100.0, 100.0, 0.1, "ct");
    GetParam(2)->InitBool("Hold", false);
    static const char* const modes[] = {"A", "B", "C"};
    GetParam(3)->InitEnum("Mode", 0, 3, modes);
    // No state names are given here, so the six states of this enum have no labels.
    GetParam(4)->InitEnum("Wave", 0, 6);
    GetParam(5)->InitDouble("Fine", 0.5, 0.0, 1.0, 0.001);
}

namespace
{
IPlugConfig config()
{
    IPlugConfig c;
    c.nParams = TestPlug::kParams;
    c.nPrograms = 1;
    return c;
}
} // namespace

// Config is static so the base-class initialiser can call it before TestPlug exists; nParams is
// taken from kParams so GetParam(0) to GetParam(5) all exist.
IPlugConfig TestPlug::Config()
{
    return config();
}

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int width, int height,
                               unsigned format)
{
    platform::RasterView view;
    view.pixels = pixels.data();
    view.width = width;
    view.height = height;
    view.stride = width;
    std::vector<uint8_t> encoded = platform::EncodePng(view);
    // An RGBA request, or an empty result from the platform encoder, is returned as it is; only
    // other layouts go through libpng.
    if (format == PNG_FORMAT_RGBA || encoded.empty())
    {
        return encoded;
    }
    // Another layout (grey, colour-mapped, ...), as other tools write them: the RGBA file read
    // back in that layout, and libpng converts while writing it again.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, encoded.data(), encoded.size());
    image.format = format;
    std::vector<uint8_t> converted(PNG_IMAGE_SIZE(image));
    // The colour map holds up to 256 entries of the widest component count the format allows;
    // libpng fills it only for colour-mapped formats.
    std::vector<uint8_t> colormap(PNG_IMAGE_MAXIMUM_COLORMAP_COMPONENTS(format) * 256);
    png_image_finish_read(&image, nullptr, converted.data(), 0, colormap.data());
    // Writing starts from the image description that was read, without the read's libpng control
    // block.
    image.opaque = nullptr;
    png_alloc_size_t bytes = 0;
    // This first call only measures: bytes receives the encoded size, the buffer is sized to
    // match, and the second call fills it.
    png_image_write_get_memory_size(image, bytes, 0, converted.data(), 0, colormap.data());
    encoded.assign(bytes, 0);
    png_image_write_to_memory(&image, encoded.data(), &bytes, 0, converted.data(), 0,
                              colormap.data());
    // The measured size can be larger than what is written, so the vector is trimmed to the bytes
    // actually produced.
    encoded.resize(bytes);
    return encoded;
}

namespace
{
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the output vector passed to png_set_write_fn, so each chunk that libpng
    // emits is appended to it.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void noFlush(png_structp) {}
} // namespace

std::vector<uint8_t> EncodePalettePng(const std::vector<uint8_t>& indices, int width, int height,
                                      const uint32_t* palette, int paletteSize)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here; the structures are freed and the caller gets an empty
    // vector.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    // Bit depth 2 allows palette indices 0 to 3, so paletteSize and every index must stay within
    // four entries.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 2,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(static_cast<size_t>(paletteSize));
    std::vector<png_byte> alphas(static_cast<size_t>(paletteSize));
    for (int i = 0; i < paletteSize; ++i)
    {
        // For 0xAARRGGBB, 0x80ff0000 gives the colour (255, 0, 0) and a tRNS alpha of 0x80.
        colours[static_cast<size_t>(i)] =
            png_color{static_cast<png_byte>(palette[i] >> 16),
                      static_cast<png_byte>(palette[i] >> 8), static_cast<png_byte>(palette[i])};
        alphas[static_cast<size_t>(i)] = static_cast<png_byte>(palette[i] >> 24);
    }
    png_set_PLTE(png, info, colours.data(), paletteSize);
    png_set_tRNS(png, info, alphas.data(), paletteSize, nullptr);
    png_write_info(png, info);
    // Indices come one per byte, and packing squeezes them into 2-bit samples as they are written.
    png_set_packing(png);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // The rows need non-const pointers, so a copy of the indices is used.
    std::vector<uint8_t> pixels = indices;
    for (int y = 0; y < height; ++y)
    {
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y * width);
    }
    // png_write_image writes every Adam7 pass from the full row array.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace
{
// A knob strip: frame f (0-based) of n has a bright dot whose row is f, on a transparent field
// with an opaque disc, so a test can read the frame back from the pixels.
std::vector<uint32_t> strip(int w, int h, int frames)
{
    // Frames are stacked vertically: frame f, row y starts at word (f * h + y) * w, so in a 10 x
    // 20 strip frame 1 starts at word 200.
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h * frames), 0u);
    for (int f = 0; f < frames; ++f)
    {
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const double dx = x - (w - 1) / 2.0;
                const double dy = y - (h - 1) / 2.0;
                // The disc is centred on the frame with radius w / 2; pixels outside it stay 0,
                // which is fully transparent.
                if (dx * dx + dy * dy <= (w / 2.0) * (w / 2.0))
                {
                    // Frame number in the green channel of every disc pixel.
                    px[static_cast<size_t>((f * h + y) * w + x)] =
                        0xff400000u | static_cast<uint32_t>(f) << 8 | 0x20u;
                }
            }
        }
    }
    return px;
}

std::vector<uint8_t> makeArtwork(int resourceId)
{
    switch (resourceId)
    {
    case kBackground:
    {
        std::vector<uint32_t> px(320 * 200);
        for (int y = 0; y < 200; ++y)
        {
            for (int x = 0; x < 320; ++x)
            {
                // Opaque, with red set to x % 64 and blue set to y % 64, so the colour repeats
                // every 64 pixels in each direction.
                px[static_cast<size_t>(y * 320 + x)] = 0xff000000u |
                                                       static_cast<uint32_t>(x % 64) << 16 |
                                                       static_cast<uint32_t>(y % 64);
            }
        }
        return EncodePng(px, 320, 200, PNG_FORMAT_RGBA);
    }
    case kKnob:
        return EncodePng(strip(32, 32, 65), 32, 32 * 65, PNG_FORMAT_RGBA);
    case kSmallKnob:
        return EncodePng(strip(24, 24, 65), 24, 24 * 65, PNG_FORMAT_RGBA);
    case kSwitch2:
        return EncodePng(strip(10, 20, 2), 10, 40, PNG_FORMAT_RGBA);
    case kSwitch3:
        return EncodePng(strip(10, 26, 3), 10, 78, PNG_FORMAT_RGBA);
    case kSwitch6:
        return EncodePng(strip(40, 40, 6), 40, 240, PNG_FORMAT_RGBA);
    case kLed:
    {
        std::vector<uint32_t> px(64, 0x80ff0000u); // half-transparent red rim
        for (int y = 2; y < 6; ++y)
        {
            for (int x = 2; x < 6; ++x)
            {
                // The 4 x 4 centre (columns and rows 2 to 5) is opaque; the other pixels keep the
                // rim value.
                px[static_cast<size_t>(y * 8 + x)] = 0xffff2000u;
            }
        }
        return EncodePng(px, 8, 8, PNG_FORMAT_RGBA);
    }
    default:
        // An unknown number gives empty bytes.
        return {};
    }
}
} // namespace

const std::vector<uint8_t>& ArtworkPng(int resourceId)
{
    static std::mutex mutex;
    // std::map nodes do not move when more are inserted, so the returned references and their data
    // pointers stay valid for the life of the process.
    static std::map<int, std::vector<uint8_t>> images;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = images.find(resourceId);
    if (found == images.end())
    {
        // The image is built while the lock is held, so concurrent first requests for one id build
        // it only once; an unknown id is cached as an empty vector.
        found = images.emplace(resourceId, makeArtwork(resourceId)).first;
    }
    return found->second;
}

EditorHarness::EditorHarness() : plug(std::make_unique<TestPlug>())
{
    // The plug-in is constructed first because IGraphics needs its pointer.
    graphics = new IGraphics(plug.get(), 320, 200);
    auto window = std::make_unique<platform::HeadlessWindow>();
    // The raw pointer is taken before the unique_ptr is moved away below.
    headless = window.get();
    // Kept for OpenWindow below; the plug-in owns the editor from here on.
    plug->AttachEditor(graphics);
    graphics->OpenWindow(nullptr, std::move(window));
}
} // namespace graphics_test

// The test binary's "library resources": the synthesised artwork under type "PNG", "#<n>".
extern "C" const EmbeddedResource* VantrelEmbeddedResources(size_t* count)
{
    using namespace graphics_test;
    static const int ids[] = {kBackground, kKnob, kSmallKnob, kSwitch2, kSwitch3, kSwitch6, kLed};
    static std::vector<std::string> names;
    static std::vector<EmbeddedResource> table;
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // All names are built before any c_str is taken, because a reallocation of names can
            // move short strings and would leave earlier pointers dangling.
            for (const int id : ids)
            {
                names.push_back("#" + std::to_string(id));
            }
            for (size_t i = 0; i < names.size(); ++i)
            {
                const std::vector<uint8_t>& png = ArtworkPng(ids[i]);
                // The data pointers point into ArtworkPng's cached buffers, which live as long as
                // the process.
                table.push_back(EmbeddedResource{"PNG", names[i].c_str(), png.data(), png.size()});
            }
        });
    *count = table.size();
    return table.data();
}
