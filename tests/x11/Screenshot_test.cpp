// vantrel-render screenshot as a user runs it: the picture of an editor on the private Xvfb
// display, read back with libpng; and the clear refusals.
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/HostTestSupport.h"
#include "x11/VirtualDisplay.h"

namespace
{
// Holds a decoded picture as packed rows of 4-byte RGBA pixels, so `rgba` has width × height × 4
// bytes once `decode` has filled it.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint32_t rgb(int x, int y) const
    {
        // Pixel (x, y) starts at byte (y × width + x) × 4, worked in size_t. At width 1072, pixel
        // (212, 80) starts at byte (80 × 1072 + 212) × 4 = 343888. There is no bounds check, so x
        // and y must lie inside the picture.
        const uint8_t* p =
            &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                  4];
        // Packs red, green and blue as 0xRRGGBB and drops alpha, so results compare directly with
        // the hex colours the tests expect.
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

// Reads a PNG with libpng's simplified API into `picture`. It returns false when the file cannot
// be opened or its pixels cannot be read.
bool decode(const std::filesystem::path& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        return false;
    }
    // Begin-read fills `format` with the file's own layout. Overriding it here, before
    // PNG_IMAGE_SIZE, makes libpng convert to 8-bit RGBA and sizes the buffer for that. For
    // example, 1072 × 456 gives 1955328 bytes.
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed at width × 4 bytes, the layout `rgb` indexes.
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

class ScreenshotTest : public hosttest::ScratchTest
{
  protected:
    void SetUp() override
    {
        // The scratch folder is prepared before the display check, so a skipped test still runs
        // the base class's set-up.
        ScratchTest::SetUp();
        std::string whyNot;
        if (x11_test::StartVirtualDisplay(whyNot).empty())
        {
            GTEST_SKIP() << "no X display for the editor: " << whyNot;
        }
    }
};

TEST_F(ScreenshotTest, PicturesTheFixturePanel)
{
    const auto png = mScratch / "panel.png";
    const auto run =
        hosttest::runRender({"screenshot", VANTREL_EDITOR_FIXTURE, png.string()}, mScratch);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(decode(png, picture));
    EXPECT_EQ(picture.width, 1072);
    EXPECT_EQ(picture.height, 456);
    // The board, its band, the knob half filled (at its default 0.5), the switch off.
    EXPECT_EQ(picture.rgb(600, 300), 0x282c34u);
    EXPECT_EQ(picture.rgb(600, 10), 0x5a606eu);
    EXPECT_EQ(picture.rgb(212, 80), 0xe68c28u);
    EXPECT_EQ(picture.rgb(212, 55), 0x141414u);
    EXPECT_EQ(picture.rgb(165, 240), 0x505050u);
}

TEST_F(ScreenshotTest, PicturesTheProductPanel)
{
    const auto png = mScratch / "vantrel.png";
    const auto run = hosttest::runRender(
        {"screenshot", VANTREL_PLUGIN_PATH, png.string(), "--program", "3"}, mScratch);
    // The product may be built without a panel. Only exit status 1 together with that message
    // counts as a skip; any other failure fails the assertion below.
    if (run.status == 1 && run.err.find("has no editor") != std::string::npos)
    {
        GTEST_SKIP() << "the product has no editor in this build";
    }
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(decode(png, picture));
    EXPECT_EQ(picture.width, 1072);
    EXPECT_EQ(picture.height, 456);
}

// The product's panel at each zoom: the picture has the size the editor reports, and the 200 %
// one shrunk is the 100 % one (the same panel, drawn for the size).
TEST_F(ScreenshotTest, PicturesTheProductPanelAtEachZoom)
{
    const struct
    {
        const char* zoom;
        int width;
        int height;
    } sizes[] = {{"100", 1072, 456}, {"150", 1608, 684}, {"200", 2144, 912}};
    std::vector<Picture> pictures;
    for (const auto& size : sizes)
    {
        const auto png = mScratch / (std::string("vantrel-") + size.zoom + ".png");
        const auto run = hosttest::runRender(
            {"screenshot", VANTREL_PLUGIN_PATH, png.string(), "--zoom", size.zoom}, mScratch);
        if (run.status == 1 && run.err.find("has no editor") != std::string::npos)
        {
            GTEST_SKIP() << "the product has no editor in this build";
        }
        ASSERT_EQ(run.status, 0) << run.err;
        // The picture is added before decoding, so the vector's order follows `sizes`: index 0 is
        // 100 % and index 2 is 200 %.
        pictures.emplace_back();
        ASSERT_TRUE(decode(png, pictures.back()));
        EXPECT_EQ(pictures.back().width, size.width);
        EXPECT_EQ(pictures.back().height, size.height);
        // Kept for a person to look at.
        const std::string folder = std::string(VANTREL_BINARY_DIR) + "/screenshots";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(png, folder + "/x11-panel-" + size.zoom + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Each 2 x 2 block of the 200 % picture, averaged, against the 100 % pixel.
    double difference = 0.0;
    for (int y = 0; y < 456; ++y)
    {
        for (int x = 0; x < 1072; ++x)
        {
            // The shift picks one channel byte: 16 for red, 8 for green, 0 for blue.
            for (const int shift : {16, 8, 0})
            {
                int sum = 0;
                // d walks the 2 × 2 block: d % 2 is the column offset and d / 2 the row offset, so
                // d = 3 is (2x + 1, 2y + 1).
                for (int d = 0; d < 4; ++d)
                {
                    sum += static_cast<int>(
                        (pictures[2].rgb(2 * x + d % 2, 2 * y + d / 2) >> shift) & 0xff);
                }
                // Adding 2 before dividing by 4 rounds the average to the nearest integer. A sum
                // of 10 averages 3, not 2.
                difference += std::abs((sum + 2) / 4 -
                                       static_cast<int>((pictures[0].rgb(x, y) >> shift) & 0xff));
            }
        }
    }
    // The mean absolute difference per channel, over 1072 × 456 × 3 samples, must stay under 4 of
    // 255.
    EXPECT_LT(difference / (1072.0 * 456.0 * 3.0), 4.0);
}

TEST_F(ScreenshotTest, RefusesClearly)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        const char* message;
    };
    const std::string out = (mScratch / "out.png").string();
    // "DISPLAY=" runs the tool with an empty display variable. Per the table, status 1 marks
    // failures while running and status 2 marks bad arguments. Each message is looked for as a
    // substring of the error output.
    const Case cases[] = {
        {{"screenshot", VANTREL_EDITOR_FIXTURE, out}, {"DISPLAY="}, 1, "no X display"},
        {{"screenshot", VANTREL_RECORDER_PLUGIN, out}, {}, 1, "has no editor"},
        {{"screenshot", VANTREL_EDITOR_FIXTURE, out, "--program", "7"}, {}, 2, "no program 7"},
        {{"screenshot", VANTREL_EDITOR_FIXTURE, out, "--zoom", "175"}, {}, 2, "100, 150 or 200"},
        {{"screenshot", VANTREL_EDITOR_FIXTURE, out, "--zoom", "2x"}, {}, 2, "100, 150 or 200"},
        {{"screenshot", VANTREL_EDITOR_FIXTURE}, {}, 2, "give the plug-in and the PNG file"},
        {{"screenshot", VANTREL_EDITOR_FIXTURE, (mScratch / "missing" / "x.png").string()},
         {},
         1,
         "cannot write"},
    };
    for (const Case& c : cases)
    {
        const auto run = hosttest::runRender(c.arguments, mScratch, c.environment);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // None of these runs may leave out.png behind; the unwritable case aims at a missing folder
    // instead.
    EXPECT_FALSE(std::filesystem::exists(out));
}
} // namespace
