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

// Feeds a stereo pair to a meter whose phrase is all of it.
vantrel::host::SoundFigures figuresOf(const std::vector<float>& left,
                                      const std::vector<float>& right, int64_t onset = 0,
                                      int64_t note = 0)
{
    vantrel::host::LevelMeter meter(static_cast<int64_t>(left.size()));
    const float* channels[2] = {left.data(), right.data()};
    meter.add(channels, 2, static_cast<int32_t>(left.size()));
    return meter.figures(kRate, onset, note > 0 ? note : static_cast<int64_t>(left.size()));
}

std::vector<float> mixed(const std::vector<float>& a, double gainA, const std::vector<float>& b,
                         double gainB)
{
    std::vector<float> out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        out[i] = static_cast<float>(gainA * a[i] + gainB * b[i]);
    }
    return out;
}

TEST(LevelMeter, WidthAndBalanceFollowTheSideAgainstTheMid)
{
    const auto x = sine(440.0, 0.5, 1.0);
    const auto y = sine(659.0, 0.5, 1.0);
    const std::vector<float> silence(x.size(), 0.0f);
    struct Case
    {
        const char* image;
        std::vector<float> left, right;
        double widthDb, balanceDb;
    };
    const Case cases[] = {
        // One signal on both sides: no side at all.
        {"centred", x, x, -150.0, 0.0},
        // Side and mid of two unrelated sines, the side at half the mid's amplitude: -6.02 dB.
        {"spread", mixed(x, 1.0, y, 0.5), mixed(x, 1.0, y, -0.5), -6.0206, 0.0},
        // Two unrelated signals, one a side: as much side as mid, the mono sum 3 dB down.
        {"two sources", x, y, 0.0, 0.0},
        // All on the left: as wide by this measure, but not balanced.
        {"one side", x, silence, 0.0, 150.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.image);
        const auto f = figuresOf(c.left, c.right);
        EXPECT_NEAR(f.widthDb, c.widthDb, 0.05);
        EXPECT_NEAR(f.balanceDb, c.balanceDb, 0.05);
    }
}

TEST(LevelMeter, OffsetReadsAgainstTheLevel)
{
    // A full-scale sine riding on 0.01: level sqrt(0.5 + 0.0001), offset 0.01: -36.99 dB.
    auto offset = sine(1000.0, 1.0, 1.0);
    for (float& sample : offset)
    {
        sample += 0.01f;
    }
    EXPECT_NEAR(figuresOf(offset, offset).dcDb, -36.99, 0.05);
    // The larger channel counts.
    const auto clean = sine(1000.0, 1.0, 1.0);
    EXPECT_NEAR(figuresOf(clean, offset).dcDb, -36.99, 0.05);
    EXPECT_LT(figuresOf(clean, clean).dcDb, -80.0);
}

TEST(LevelMeter, SpectrumGivesTheLoudestOctaveAndTheCentreOfGravity)
{
    struct Case
    {
        double hz;
        double band;
    };
    // Octave bands centred on 31.25 Hz times powers of two, a half octave either side.
    for (const Case c : {Case{40.0, 31.25}, Case{50.0, 62.5}, Case{1000.0, 1000.0},
                         Case{3000.0, 4000.0}, Case{12000.0, 16000.0}})
    {
        SCOPED_TRACE(c.hz);
        const auto tone = sine(c.hz, 0.5, 2.0);
        const auto f = figuresOf(tone, tone);
        EXPECT_EQ(f.bandHz, c.band);
        EXPECT_NEAR(f.centroidHz, c.hz, c.hz * 0.03 + 6.0);
    }
    // Two sines of one amplitude: the centre of gravity lies half way between them.
    const auto pair = mixed(sine(200.0, 0.5, 2.0), 1.0, sine(3000.0, 0.5, 2.0), 1.0);
    EXPECT_NEAR(figuresOf(pair, pair).centroidHz, 1600.0, 40.0);
}

TEST(LevelMeter, AttackTimesTheRiseOfTheFirstNote)
{
    // 100 ms of silence, then a sine whose amplitude rises linearly over 50 ms and holds: its
    // power reaches half the highest at amplitude 1/sqrt(2), 35.4 ms after the onset.
    const auto onset = static_cast<int64_t>(0.1 * kRate);
    auto note = sine(1000.0, 1.0, 0.6);
    const double rise = 0.05 * kRate;
    for (size_t i = 0; i < note.size(); ++i)
    {
        const double t = double(i) - double(onset);
        note[i] *= static_cast<float>(std::clamp(t / rise, 0.0, 1.0));
    }
    const auto f = figuresOf(note, note, onset, static_cast<int64_t>(0.4 * kRate));
    EXPECT_NEAR(f.attackMs, 35.4, 1.5);
    // A note that starts at full level reads no attack at all.
    const auto hit = sine(1000.0, 1.0, 0.5);
    EXPECT_NEAR(figuresOf(hit, hit).attackMs, 0.0, 1.0);
}

TEST(ProgramOverview, FiguresOutsideTheirWindowsAreMarked)
{
    using vantrel::host::ProgramKind;
    vantrel::host::SoundFigures f;
    f.rmsDb = -26.0;
    f.peakDb = -6.0;
    f.widthDb = -150.0;
    f.bandHz = 31.25;
    f.centroidHz = 1200.0;
    f.attackMs = 5.0;
    f.dcDb = -60.0;
    // A centred pad is marked for its width; a centred lead is not.
    EXPECT_TRUE(outsideWindows(f, windowsFor(ProgramKind::Pad, true), -26.0).width);
    EXPECT_FALSE(outsideWindows(f, windowsFor(ProgramKind::Lead, false), -26.0).any());
    // The same lead with its ensemble on is held to the wide sounds' width.
    EXPECT_TRUE(outsideWindows(f, windowsFor(ProgramKind::Lead, true), -26.0).width);
    // A bass whose energy sits in the lowest octave, a peak over full scale.
    const auto bass = outsideWindows(f, windowsFor(ProgramKind::Bass, false), -26.0);
    EXPECT_TRUE(bass.band);
    f.peakDb = 0.5;
    EXPECT_TRUE(outsideWindows(f, windowsFor(ProgramKind::Keys, false), -26.0).peak);
    // Level counts from the bank's median.
    EXPECT_TRUE(outsideWindows(f, windowsFor(ProgramKind::Lead, false), -20.0).level);
    // One table row per kind, in the order of the kinds.
    const auto& table = vantrel::host::categoryWindows();
    ASSERT_EQ(table.size(), 8u);
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(static_cast<size_t>(table[i].kind), i);
    }
}

TEST(ProgramOverview, NamesAreEscaped)
{
    EXPECT_EQ(vantrel::host::escapeHtml("S&H <b>\"x\" 'y'"),
              "S&amp;H &lt;b&gt;&quot;x&quot; &#39;y&#39;");
}
} // namespace
