#include "engine/Wavetable.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = Wavetable::kSize;

// Storage of the shared tables (704 KiB), written once by the first instance() call.
alignas(64) double gEntries[Wavetable::kTotalEntries];

// Harmonic i of table t in the sawtooth set: 1/i fall-off with a raised-cosine taper from 1.0
// at the fundamental to 0.54 at the table's top harmonic (a Hamming-shaped window).
double sawtoothWeight(int harmonicCount, int i)
{
    if (i == 1)
        return 0.5;
    return (0.54 + 0.46 * std::cos((i - 1) * (kPi / 2) / (harmonicCount - 1))) * 0.5 / i;
}

// Odd harmonics with 1/i^2 fall-off, no taper.
double triangleWeight(int i)
{
    return i == 1 ? 0.5 : 0.5 / (static_cast<double>(i) * i);
}

// In-place inverse discrete Fourier transform of kSize complex values (radix 2, iterative):
// x[k] = sum over i of X[i] e^(+2 pi j i k / kSize). The twiddles come straight from cos and
// sin, so each output carries only a few rounding steps per stage (about 1e-15 here), far
// below the 1e-12 the tables must match their direct sums to.
class InverseFft
{
  public:
    InverseFft() : mCos(kSize / 2), mSin(kSize / 2), mReverse(kSize)
    {
        for (int m = 0; m < kSize / 2; ++m)
        {
            const double angle = 2 * kPi * m / kSize;
            mCos[static_cast<std::size_t>(m)] = std::cos(angle);
            mSin[static_cast<std::size_t>(m)] = std::sin(angle);
        }
        for (int k = 0; k < kSize; ++k)
        {
            int reversed = 0;
            for (int bit = 0; bit < Wavetable::kSizeBits; ++bit)
                reversed |= ((k >> bit) & 1) << (Wavetable::kSizeBits - 1 - bit);
            mReverse[static_cast<std::size_t>(k)] = reversed;
        }
    }

    void run(double* re, double* im) const
    {
        for (int k = 0; k < kSize; ++k)
        {
            const int r = mReverse[static_cast<std::size_t>(k)];
            if (r > k)
            {
                std::swap(re[k], re[r]);
                std::swap(im[k], im[r]);
            }
        }
        for (int half = 1, stride = kSize / 2; half < kSize; half *= 2, stride /= 2)
        {
            for (int start = 0; start < kSize; start += 2 * half)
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
    std::vector<double> mCos, mSin;
    std::vector<int> mReverse;
};
} // namespace

void Wavetable::build(double* out)
{
    // One transform yields both sets of a table: with spectrum bins i and N - i holding
    // (c + s)/2 and (c - s)/2 for cosine weight c and sine weight s, the real part of the
    // inverse transform is the cosine (triangle) sum and the imaginary part the sine
    // (sawtooth) sum.
    const InverseFft fft;
    std::vector<double> re(kSize), im(kSize);
    for (int t = 0; t < kTableCount; ++t)
    {
        const int harmonicCount = kMaxHarmonics >> t;
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        for (int i = 1; i <= harmonicCount; ++i)
        {
            const double s = sawtoothWeight(harmonicCount, i);
            const double c = (i % 2 == 1) ? triangleWeight(i) : 0.0;
            re[static_cast<std::size_t>(i)] = (c + s) / 2;
            re[static_cast<std::size_t>(kSize - i)] = (c - s) / 2;
        }
        fft.run(re.data(), im.data());
        double* saw = out + offset(kSawtooth, t);
        double* tri = out + offset(kTriangle, t);
        for (int k = 0; k < kSize; ++k)
        {
            tri[k] = re[static_cast<std::size_t>(k)];
            saw[k] = im[static_cast<std::size_t>(k)];
        }
    }
}

Wavetable::Wavetable() : mEntries(gEntries)
{
    build(gEntries);
}

const Wavetable& Wavetable::instance()
{
    // A function-local static is built exactly once even when two threads arrive together.
    static const Wavetable shared;
    return shared;
}
