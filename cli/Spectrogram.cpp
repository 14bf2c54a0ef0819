/*
 * Each column of the picture is one 2048-sample Hann-windowed frame centred on that column's
 * moment, run through the `InverseFft` object, and each row of that column shows the loudest bin
 * of a band of bins. The band edges for each row are worked out once before the columns are drawn.
 * Each column's bin magnitudes are then turned into decibels against full scale and coloured along
 * a five-stop ramp. `writeSpectrogramPng` draws at the fixed size from the header and hands the
 * bytes to the platform's PNG writer.
 */
#include "cli/Spectrogram.h"

#include "platform/png/PngFile.h"

#include "engine/InverseFft.h"

#include <algorithm>
#include <cmath>

namespace vantrel::host
{

namespace
{
// 2048-point frames: 23 Hz bins at 48 kHz, fine enough to part a bass's harmonics.
constexpr int kFrameBits = 11;
// Bottom edge of the lowest row; the guard below needs the rate above 80 Hz so that the Nyquist
// frequency lies above it and the logarithmic scale rises.
constexpr double kLowestHz = 40.0;
// Maps to black: the level is (dB - floor) / 96, so -48 dB gives 0.5 and 0 dB gives 1.
constexpr double kFloorDb = -96.0;
constexpr double kPi = 3.14159265358979323846;

// Black, blue, red, yellow, white at equal steps of the level.
void colourFor(double level, uint8_t* pixel)
{
    static const double kStops[][3] = {
        {0, 0, 0}, {0, 0, 160}, {200, 0, 60}, {255, 200, 0}, {255, 255, 255}};
    constexpr int kLastStop = 4;
    // Example: level 0.6 gives at 2.4, low 2 and mix 0.4, between red and yellow: 200 + 55 * 0.4 =
    // 222, 200 * 0.4 = 80 and 60 - 60 * 0.4 = 36.
    const double at = std::clamp(level, 0.0, 1.0) * kLastStop;
    // At level 1 the value of at is 4; this keeps low at 3 with mix 1, so `low + 1` stays inside
    // the table.
    const int low = std::min(static_cast<int>(at), kLastStop - 1);
    const double mix = at - low;
    for (int c = 0; c < 3; ++c)
    {
        const double value = kStops[low][c] + (kStops[low + 1][c] - kStops[low][c]) * mix;
        pixel[c] = static_cast<uint8_t>(std::lround(value));
    }
}
} // namespace

std::vector<uint8_t> spectrogramPixels(const std::vector<float>& signal, double sampleRate,
                                       int width, int height)
{
    std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3, 0);
    // Empty or unusable input gives the zero-filled buffer, a black picture.
    if (signal.empty() || width <= 0 || height <= 0 || sampleRate <= 2 * kLowestHz)
    {
        return pixels;
    }
    const InverseFft transform(kFrameBits);
    const int frameSize = transform.size();
    const int bins = frameSize / 2;
    // A Hann window; its coherent gain 0.5 is taken out so a full-scale sine reads 0 dB.
    std::vector<double> window(static_cast<std::size_t>(frameSize));
    for (int i = 0; i < frameSize; ++i)
    {
        window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * i / frameSize);
    }
    // A full-scale sine peaks at N/2 in its bin, times the window's coherent gain of 0.5: 2048 / 2
    // * 0.5 = 512.
    const double fullScale = frameSize * 0.5 / 2.0;
    // Each row covers a band of bins between two frequencies on the logarithmic scale.
    const double nyquist = sampleRate / 2;
    std::vector<int> rowFirst(static_cast<std::size_t>(height));
    std::vector<int> rowLast(static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
    {
        // Example at 48 kHz with 96 rows: 24000 / 40 = 600, and row 0 spans 40 Hz to 40 *
        // 600^(1/96), about 42.8 Hz. Both edges round to bin 2, so neighbouring low rows can show
        // the same bin.
        const double lowHz = kLowestHz * std::pow(nyquist / kLowestHz, double(row) / height);
        const double highHz = kLowestHz * std::pow(nyquist / kLowestHz, double(row + 1) / height);
        // The clamp to 1 leaves out the DC bin. The last bin is never below the first, so each
        // band holds at least one bin.
        const int first =
            std::clamp(static_cast<int>(std::lround(lowHz / nyquist * bins)), 1, bins - 1);
        rowFirst[std::size_t(row)] = first;
        rowLast[std::size_t(row)] =
            std::clamp(static_cast<int>(std::lround(highHz / nyquist * bins)), first, bins - 1);
    }
    std::vector<double> re(static_cast<std::size_t>(frameSize));
    std::vector<double> im(static_cast<std::size_t>(frameSize));
    std::vector<double> magnitude(static_cast<std::size_t>(bins));
    const auto length = static_cast<double>(signal.size());
    for (int column = 0; column < width; ++column)
    {
        // The frame centred on the column's moment; outside the signal counts as silence.
        const auto centre = static_cast<long long>(length * (column + 0.5) / width);
        for (int i = 0; i < frameSize; ++i)
        {
            // The frame starts half a frame before the centre, so the early and late columns read
            // silence past the ends of the signal.
            const long long at = centre - frameSize / 2 + i;
            const double sample = (at >= 0 && at < static_cast<long long>(signal.size()))
                                      ? static_cast<double>(signal[std::size_t(at)])
                                      : 0.0;
            re[std::size_t(i)] = sample * window[std::size_t(i)];
            im[std::size_t(i)] = 0.0;
        }
        // Works in place: afterwards re and im hold the frame's spectrum, of which the first half
        // of the bins is used.
        transform.run(re.data(), im.data());
        for (int bin = 0; bin < bins; ++bin)
        {
            magnitude[std::size_t(bin)] = std::hypot(re[std::size_t(bin)], im[std::size_t(bin)]);
        }
        for (int row = 0; row < height; ++row)
        {
            double loudest = 0.0;
            for (int bin = rowFirst[std::size_t(row)]; bin <= rowLast[std::size_t(row)]; ++bin)
            {
                loudest = std::max(loudest, magnitude[std::size_t(bin)]);
            }
            // The 1e-12 floor keeps log10 away from zero. It gives -240 dB, which the colour
            // ramp's clamp turns to black.
            const double decibels = 20.0 * std::log10(std::max(loudest / fullScale, 1e-12));
            // Rows are counted from the bottom and pixels from the top.
            const int y = height - 1 - row;
            colourFor((decibels - kFloorDb) / -kFloorDb,
                      &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(column)) * 3]);
        }
    }
    return pixels;
}

bool writeSpectrogramPng(const std::vector<float>& signal, double sampleRate,
                         const std::string& path, std::string& error)
{
    const std::vector<uint8_t> pixels =
        spectrogramPixels(signal, sampleRate, kSpectrogramWidth, kSpectrogramHeight);
    // Always the fixed 256 x 96 size.
    return platform::WriteRgbPngFile(path, pixels.data(), kSpectrogramWidth, kSpectrogramHeight,
                                     &error);
}

} // namespace vantrel::host
