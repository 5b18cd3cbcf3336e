#pragma once
// Signal helpers for the effect-module tests: drive a mono in-place stage
// with a test signal in host-sized blocks and measure what comes out.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace effectstest {

constexpr double kPi = 3.14159265358979323846;

/// A mono in-place stage: process(buffer, frames).
using MonoStage = std::function<void(float*, int32_t)>;

/// Runs `signal` (sample index -> value) through the stage in blocks of
/// `block` samples and answers the output.
inline std::vector<float> run(const MonoStage& stage, int64_t frames, const std::function<double(int64_t)>& signal,
                              int32_t block = 512) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<float>(signal(i));
    for (int64_t start = 0; start < frames; start += block) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, frames - start));
        stage(out.data() + start, n);
    }
    return out;
}

/// Steady-state gain of the stage for a sine at `freq`: `settle` seconds are
/// discarded, then the amplitude over a whole number of cycles is found by
/// correlating with the sine and cosine at that frequency. At fs/2 the
/// alternating sequence +1, -1 is used.
inline double sineGain(const MonoStage& stage, double fs, double freq, double settle = 0.5) {
    const int64_t settleFrames = static_cast<int64_t>(settle * fs);
    if (freq >= fs / 2.0) {
        const int64_t n = settleFrames + 1000;
        auto out = run(stage, n, [](int64_t i) { return (i & 1) ? -1.0 : 1.0; });
        double peak = 0.0;
        for (int64_t i = settleFrames; i < n; ++i) peak = std::max(peak, std::fabs(double(out[size_t(i)])));
        return peak;
    }
    const double cycles = std::max(20.0, std::ceil(freq * 0.25));
    const int64_t measure = static_cast<int64_t>(std::llround(cycles * fs / freq));
    const double w = 2.0 * kPi * freq / fs;
    auto out = run(stage, settleFrames + measure, [w](int64_t i) { return std::sin(w * double(i)); });
    double s = 0.0, c = 0.0;
    for (int64_t i = settleFrames; i < settleFrames + measure; ++i) {
        s += out[size_t(i)] * std::sin(w * double(i));
        c += out[size_t(i)] * std::cos(w * double(i));
    }
    return 2.0 / double(measure) * std::sqrt(s * s + c * c);
}

/// Normalised value that gives the integer `value` on a linear range min..max.
inline float normalizedOf(double value, double min, double max) { return float((value - min) / (max - min)); }

}  // namespace effectstest
