// Spectral measurements for the modulation tests: a radix-2 FFT and a transfer-function
// estimate from a system's input and output.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace spectrum
{

// In-place iterative radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& data)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
        {
            j ^= bit;
        }
        j ^= bit;
        if (i < j)
        {
            std::swap(data[i], data[j]);
        }
    }
    const double pi = std::acos(-1.0);
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> unit = std::polar(1.0, -2.0 * pi / static_cast<double>(len));
        for (std::size_t start = 0; start < n; start += len)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + len / 2] * w;
                data[start + k] = even + odd;
                data[start + k + len / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

// |H(f)| per bin (bins 0..size/2) estimated from input x and output y as |sum Y X*| / sum |X|^2
// over consecutive Hann-windowed segments of the given size, which averages out the input's
// own spectrum.
inline std::vector<double> transferMagnitude(const std::vector<double>& x,
                                             const std::vector<double>& y, std::size_t size)
{
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> cross(size / 2 + 1);
    std::vector<double> power(size / 2 + 1);
    for (std::size_t start = 0; start + size <= x.size(); start += size)
    {
        std::vector<std::complex<double>> fx(size), fy(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            const double window =
                0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(size));
            fx[i] = x[start + i] * window;
            fy[i] = y[start + i] * window;
        }
        fft(fx);
        fft(fy);
        for (std::size_t k = 0; k <= size / 2; ++k)
        {
            cross[k] += fy[k] * std::conj(fx[k]);
            power[k] += std::norm(fx[k]);
        }
    }
    std::vector<double> magnitude(size / 2 + 1);
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        magnitude[k] = power[k] > 0.0 ? std::abs(cross[k]) / power[k] : 0.0;
    }
    return magnitude;
}

// Power per bin (bins 0..size/2) averaged over Hann-windowed segments.
inline std::vector<double> powerSpectrum(const std::vector<double>& x, std::size_t size)
{
    const double pi = std::acos(-1.0);
    std::vector<double> power(size / 2 + 1);
    for (std::size_t start = 0; start + size <= x.size(); start += size)
    {
        std::vector<std::complex<double>> fx(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            fx[i] = x[start + i] * (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) /
                                                         static_cast<double>(size)));
        }
        fft(fx);
        for (std::size_t k = 0; k <= size / 2; ++k)
        {
            power[k] += std::norm(fx[k]);
        }
    }
    return power;
}

} // namespace spectrum
