#pragma once
// The frequency of a spectral peak, for signals with several notes in them: a
// Hann-windowed FFT, the strongest bin near the expected frequency, refined by
// the parabola through the log magnitudes of it and its neighbours (within a
// few hundredths of a bin for a Hann window).
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace spectrumtest {

constexpr double kPi = 3.14159265358979323846;

/// In place, size a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * kPi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

/// Magnitudes of x[from .. from + n) under a Hann window (n a power of two).
inline std::vector<double> spectrum(const std::vector<float>& x, size_t from, size_t n) {
    std::vector<std::complex<double>> a(n);
    for (size_t k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
        a[k] = w * static_cast<double>(x[from + k]);
    }
    fft(a);
    std::vector<double> m(n / 2);
    for (size_t k = 0; k < n / 2; ++k) m[k] = std::abs(a[k]);
    return m;
}

/// The peak's frequency within +-`searchCents` of `expected`; 0 when none.
inline double peakFrequency(const std::vector<double>& magnitudes, double rate, size_t n, double expected,
                            double searchCents = 60.0) {
    const double bin = rate / static_cast<double>(n);
    const double lo = expected * std::pow(2.0, -searchCents / 1200.0) / bin;
    const double hi = expected * std::pow(2.0, searchCents / 1200.0) / bin;
    size_t best = 0;
    for (size_t k = static_cast<size_t>(std::max(1.0, std::floor(lo))); k <= static_cast<size_t>(std::ceil(hi)); ++k)
        if (k + 1 < magnitudes.size() && (best == 0 || magnitudes[k] > magnitudes[best])) best = k;
    if (best == 0) return 0.0;
    const double a = std::log(magnitudes[best - 1]), b = std::log(magnitudes[best]), c = std::log(magnitudes[best + 1]);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(best) + offset) * bin;
}

}  // namespace spectrumtest
