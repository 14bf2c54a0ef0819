// A small picture of a sound's spectrum over time, for looking through a bank: time runs left to
// right, frequency bottom to top on a logarithmic scale (so octaves take equal room), level as
// colour from black (-96 dB) through blue, red and yellow to white (0 dB full scale).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

constexpr int kSpectrogramWidth = 256;
constexpr int kSpectrogramHeight = 96;

// [main thread] The picture's pixels, row by row from the top, three bytes (red, green, blue) a
// pixel. The signal is one channel; the lowest row shows 40 Hz, the top row half the rate.
std::vector<uint8_t> spectrogramPixels(const std::vector<float>& signal, double sampleRate,
                                       int width, int height);

// [main thread] Writes the picture as a PNG file (the platform's PNG writer). False with
// `error` when the file cannot be written.
bool writeSpectrogramPng(const std::vector<float>& signal, double sampleRate,
                         const std::string& path, std::string& error);

} // namespace vantrel::host
