// The overview's measurements against first principles: a sine's level and where its
// spectrogram lights up, and the picture written through libpng and read back.
#include "cli/ProgramOverview.h"
#include "cli/Spectrogram.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine(double hz, double amplitude, double seconds)
{
    std::vector<float> signal(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < signal.size(); ++i)
    {
        signal[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * double(i) / kRate));
    }
    return signal;
}

// The row (from the top) whose band holds this frequency on the picture's scale.
int rowOf(double hz, int height)
{
    const double position = std::log(hz / 40.0) / std::log(kRate / 2 / 40.0);
    return height - 1 - static_cast<int>(position * height);
}

TEST(Spectrogram, ASineLightsItsOwnRowAtItsLevel)
{
    const int width = 32;
    const int height = 96;
    // Bin centres of the 2048-point frames at 48 kHz (23.4375 Hz apart): 12, 43 and 341 bins.
    for (const double hz : {281.25, 1007.8125, 7992.1875})
    {
        SCOPED_TRACE(hz);
        const auto pixels =
            vantrel::host::spectrogramPixels(sine(hz, 1.0, 1.0), kRate, width, height);
        ASSERT_EQ(pixels.size(), size_t(width * height * 3));
        // In a middle column, the brightest row is the sine's (within the two rows a low bin can
        // span), and a full-scale sine is white.
        const int column = width / 2;
        int brightest = -1;
        int brightestSum = -1;
        for (int row = 0; row < height; ++row)
        {
            const size_t at = (size_t(row) * size_t(width) + size_t(column)) * 3;
            const int sum = pixels[at] + pixels[at + 1] + pixels[at + 2];
            if (sum > brightestSum)
            {
                brightestSum = sum;
                brightest = row;
            }
        }
        EXPECT_NEAR(brightest, rowOf(hz, height), 2);
        EXPECT_GE(brightestSum, 3 * 250);
    }
    // Silence is black throughout.
    const auto silent =
        vantrel::host::spectrogramPixels(std::vector<float>(48000, 0.0f), kRate, width, height);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](uint8_t v) { return v == 0; }));
}

TEST(Spectrogram, PictureIsAPngOfTheOverviewsSize)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("vantrel-spectrogram-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
    std::string error;
    ASSERT_TRUE(
        vantrel::host::writeSpectrogramPng(sine(440.0, 0.5, 0.5), kRate, path.string(), error))
        << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
    EXPECT_EQ(image.width, unsigned(vantrel::host::kSpectrogramWidth));
    EXPECT_EQ(image.height, unsigned(vantrel::host::kSpectrogramHeight));
    png_image_free(&image);
    std::filesystem::remove(path);

    EXPECT_FALSE(vantrel::host::writeSpectrogramPng(sine(440.0, 0.5, 0.5), kRate,
                                                    "/nonexistent-folder/x.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
}

TEST(LevelMeter, SineReadsItsRmsOverThePhraseAndItsPeakOverAll)
{
    // A full-scale sine for the phrase, then a tail at half scale: RMS -3.01 dB over the
    // phrase only, peak 0 dB.
    const auto loud = sine(1000.0, 1.0, 1.0);
    const auto quiet = sine(1000.0, 0.5, 1.0);
    vantrel::host::LevelMeter meter(static_cast<int64_t>(loud.size()));
    for (const auto* part : {&loud, &quiet})
    {
        const float* channels[2] = {part->data(), part->data()};
        meter.add(channels, 2, static_cast<int32_t>(part->size()));
    }
    EXPECT_NEAR(meter.rmsDb(), -3.0103, 0.01);
    EXPECT_NEAR(meter.peakDb(), 0.0, 0.01);
    EXPECT_EQ(meter.mono().size(), loud.size() + quiet.size());
}

TEST(ProgramOverview, NamesAreEscaped)
{
    EXPECT_EQ(vantrel::host::escapeHtml("S&H <b>\"x\" 'y'"),
              "S&amp;H &lt;b&gt;&quot;x&quot; &#39;y&#39;");
}
} // namespace
