#pragma once
// The frequency of a spectral peak, for signals with several notes in them: a
// Hann-windowed FFT, the strongest bin near the expected frequency, refined by
// the parabola through the log magnitudes of it and its neighbours (within a
// few hundredths of a bin for a Hann window).
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/Fft.h"

namespace spectrumtest {

constexpr double kPi = 3.14159265358979323846;

/// Magnitudes of x[from .. from + n) under a Hann window (n a power of two).
inline std::vector<double> spectrum(const std::vector<float>& x, size_t from, size_t n) {
    std::vector<std::complex<double>> a(n);
    for (size_t k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
        a[k] = w * static_cast<double>(x[from + k]);
    }
    dsp::fft(a.data(), a.size());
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
