#pragma once
// A radix-2 discrete Fourier transform for analysis: a note's drive at its
// start (DriveShaper::foldedHarmonicsDb), the bank tool's and the tests'
// spectra. Not for the sample path.
#include <complex>
#include <cstddef>
#include <utility>

namespace dsp {

/// In place, forward (X[k] = sum x[j] e^(-2 pi i j k / n)), n a power of two.
/// No allocation.
inline void fft(std::complex<double>* a, size_t n) {
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -kTwoPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> v(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k, v *= w) {
                const std::complex<double> p = a[i + k], q = a[i + k + len / 2] * v;
                a[i + k] = p + q;
                a[i + k + len / 2] = p - q;
            }
        }
    }
}

}  // namespace dsp
