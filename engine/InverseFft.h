// In-place inverse discrete Fourier transform of 2^bits complex values (radix 2, iterative):
// x[k] = sum over i of X[i] e^(+2 pi j i k / N). The twiddles come straight from cos and sin,
// so each output carries only a few rounding steps per stage (about 1e-15 for the wavetables'
// size). Header-only: the wavetables build their tables with it and vantrel-render's
// spectrograms analyse with it (for real input, |x[k]| is the magnitude of bin k).
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

class InverseFft
{
  public:
    // [any thread] Tables for transforms of 2^bits values; allocates.
    explicit InverseFft(int bits)
        : mSize(1 << bits), mCos(std::size_t(mSize / 2)), mSin(std::size_t(mSize / 2)),
          mReverse(std::size_t(mSize))
    {
        constexpr double kPi = 3.14159265358979323846;
        for (int m = 0; m < mSize / 2; ++m)
        {
            const double angle = 2 * kPi * m / mSize;
            mCos[static_cast<std::size_t>(m)] = std::cos(angle);
            mSin[static_cast<std::size_t>(m)] = std::sin(angle);
        }
        for (int k = 0; k < mSize; ++k)
        {
            int reversed = 0;
            for (int bit = 0; bit < bits; ++bit)
            {
                reversed |= ((k >> bit) & 1) << (bits - 1 - bit);
            }
            mReverse[static_cast<std::size_t>(k)] = reversed;
        }
    }

    int size() const { return mSize; }

    // [any thread] Transforms size() values of re and im in place.
    void run(double* re, double* im) const
    {
        for (int k = 0; k < mSize; ++k)
        {
            const int r = mReverse[static_cast<std::size_t>(k)];
            if (r > k)
            {
                std::swap(re[k], re[r]);
                std::swap(im[k], im[r]);
            }
        }
        for (int half = 1, stride = mSize / 2; half < mSize; half *= 2, stride /= 2)
        {
            for (int start = 0; start < mSize; start += 2 * half)
            {
                for (int m = 0; m < half; ++m)
                {
                    const double wr = mCos[static_cast<std::size_t>(m * stride)];
                    const double wi = mSin[static_cast<std::size_t>(m * stride)];
                    const int a = start + m;
                    const int b = a + half;
                    const double tr = re[b] * wr - im[b] * wi;
                    const double ti = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
            }
        }
    }

  private:
    int mSize;
    std::vector<double> mCos, mSin;
    std::vector<int> mReverse;
};
