// The resonant filter against the two-pole formula, its glides and its floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "EffectsTestUtil.h"
#include "effects/ResonantFilter.h"

using namespace effectstest;

namespace {

// A filter at its engine identities, switched on, with the oscillator sweep
// off unless a test sets it. `set` applies a real value through the record's
// text, `load` does so with the loading flag raised (a program change).
struct Filter {
    ResonantFilter f;
    bool loading = false;
    explicit Filter(double fs = 44100.0) {
        f.bindParameters();
        f.setSampleRate(fs);
        f.setLoadingFlag(&loading);
        load(param::kFilterOnOff, 1);
        load(param::kLfoDepth, 0);
        load(param::kCutoff, 1535.06);
    }
    void set(int index, double value) { f.setParameterFromText(index, std::to_string(value)); }
    void load(int index, double value) {
        loading = true;
        set(index, value);
        loading = false;
    }
    void wheel(float v) { f.handleEvent({0, EngineEvent::kController, 1, v, 0.0f}); }
    MonoStage stage() {
        return [this](float* b, int32_t n) { f.process(b, n); };
    }
    // The cutoff of every sample of `frames`, found one sample at a time.
    std::vector<float> cutoffTrace(int64_t frames) {
        std::vector<float> fc(static_cast<size_t>(frames));
        float x = 0.0f;
        for (auto& v : fc) {
            f.process(&x, 1);
            v = f.lastCutoff();
        }
        return fc;
    }
};

// |H| of the two-pole with its poles at radius e^(-pi fc / (Q fs)) and angle
// 2 pi fc / fs, normalised to unity at 0 Hz.
double twoPoleGain(double fs, double fc, double q, double freq) {
    const double r = std::exp(-kPi * fc / (q * fs));
    const double a1 = 2 * r * std::cos(2 * kPi * fc / fs), a2 = -r * r, b0 = 1 - a1 - a2;
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * freq / fs);
    return std::abs(b0 / (1.0 - a1 * z1 - a2 * z1 * z1));
}

}  // namespace

TEST(ResonantFilter, SettledFilterPassesAConstant) {
    for (double fc : {100.0, 1535.06, 4000.0}) {
        for (double q : {1.0, 5.5, 10.0}) {
            SCOPED_TRACE(testing::Message() << "fc " << fc << " Q " << q);
            Filter flt;
            flt.load(param::kCutoff, fc);
            flt.set(param::kQ, q);
            auto out = run(flt.stage(), 44100, [](int64_t) { return 0.5; });
            EXPECT_NEAR(out.back(), 0.5, 1e-3);
            EXPECT_NEAR(out[out.size() - 1000], 0.5, 1e-3);
        }
    }
}

TEST(ResonantFilter, ResonanceAtTheCutoffGrowsWithQ) {
    // The per-sample polynomials against exp and cos: the measured gain at and
    // above the cutoff matches the exact two-pole, up to the top of the range.
    for (double fs : {44100.0, 96000.0}) {
        for (double fc : {1000.0, 4000.0}) {
            double previous = 0.0;
            for (double q : {1.0, 2.0, 5.5, 10.0}) {
                SCOPED_TRACE(testing::Message() << "fs " << fs << " fc " << fc << " Q " << q);
                Filter flt(fs);
                flt.load(param::kCutoff, fc);
                flt.set(param::kQ, q);
                const double g = sineGain(flt.stage(), fs, fc, 0.3);
                EXPECT_NEAR(g, twoPoleGain(fs, fc, q, fc), 0.001 * g);
                EXPECT_GT(g, previous * 1.3);
                previous = g;
                const double above = twoPoleGain(fs, fc, q, 2 * fc);
                EXPECT_NEAR(sineGain(flt.stage(), fs, 2 * fc, 0.2), above, 0.002 * above);
            }
            EXPECT_GT(previous, 8.0);  // Q 10
        }
    }
}

TEST(ResonantFilter, CutoffGlidesUnlessAProgramIsLoading) {
    for (double fs : {44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(fs);
        Filter flt(fs);
        EXPECT_FLOAT_EQ(flt.f.smoothedCutoff(), 1535.06f);
        flt.set(param::kCutoff, 400);
        // 16 ms is one time constant of the 10 Hz glide, at every rate.
        const int32_t frames = static_cast<int32_t>(std::lround(0.016 * fs));
        std::vector<float> block(static_cast<size_t>(frames), 0.0f);
        flt.f.process(block.data(), frames);
        const double remaining = std::pow(double(flt.f.glidePole()), double(frames));
        EXPECT_NEAR(remaining, 0.3657, 2e-3);
        EXPECT_NEAR(flt.f.smoothedCutoff(), 400 + (1535.06 - 400) * remaining, 0.05);
        EXPECT_NEAR(flt.f.lastCutoff(), flt.f.smoothedCutoff(), 1e-3);

        flt.load(param::kCutoff, 2000);  // jumps at once
        EXPECT_FLOAT_EQ(flt.f.smoothedCutoff(), 2000.0f);
        flt.f.process(block.data(), 1);
        EXPECT_NEAR(flt.f.lastCutoff(), 2000.0f, 0.01f);

        // Q alone: damping follows at once, the cutoff does not move.
        flt.set(param::kQ, 2);
        EXPECT_FLOAT_EQ(flt.f.damping(), 0.5f);
        EXPECT_FLOAT_EQ(flt.f.smoothedCutoff(), 2000.0f);
    }
}

TEST(ResonantFilter, WheelLowersTheCutoffThroughItsGlide) {
    Filter flt;
    flt.load(param::kCutoff, 3000);
    flt.load(param::kWheelCutoff, -1000);
    flt.wheel(1.0f);
    auto fc = flt.cutoffTrace(706);
    const double reached = 1 - std::pow(double(flt.f.glidePole()), 706.0);
    EXPECT_NEAR(fc.back(), 3000 - 1000 * reached, 0.1);
    EXPECT_TRUE(std::is_sorted(fc.rbegin(), fc.rend()));  // falling all the way
    fc = flt.cutoffTrace(88200);
    EXPECT_NEAR(fc.back(), 2000.0, 0.1);
}

// At low cutoffs the pole angle is small: the float filter still follows the
// exact two-pole run in double precision (the same offsets included), to
// at least 70 dB below the signal, at the highest rates as at 44.1 kHz.
TEST(ResonantFilter, LowCutoffKeepsItsPrecisionAtHighRates) {
    for (double fs : {44100.0, 96000.0, 192000.0}) {
        for (double fc : {40.0, 200.0}) {
            SCOPED_TRACE(testing::Message() << "fs " << fs << " fc " << fc);
            Filter flt(fs);
            flt.load(param::kCutoff, fc);
            flt.set(param::kQ, 10);
            const double q = 10.0;
            const double r = std::exp(-kPi * fc / (q * fs));
            const double a1 = 2 * r * std::cos(2 * kPi * fc / fs), a2 = -r * r, b0 = 1 - a1 - a2;
            // Noise and a tone near the resonance, from a fixed seed.
            uint32_t seed = 12345;
            std::vector<double> x(static_cast<size_t>(fs));
            for (size_t i = 0; i < x.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                x[i] = 0.2 * (double(seed >> 8) / double(1 << 24) - 0.5) + 0.3 * std::sin(2 * kPi * fc * 0.97 * double(i) / fs);
            }
            const auto out = run(flt.stage(), int64_t(x.size()), [&x](int64_t i) { return float(x[size_t(i)]); });
            double y1 = 0, y2 = 0, off = 1.0e-7, err = 0, power = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                const double y = a1 * y1 + a2 * y2 + b0 * double(float(x[i])) + off;
                off = -off;
                y2 = y1;
                y1 = y;
                err += (out[i] - y) * (out[i] - y);
                power += y * y;
            }
            EXPECT_LT(10.0 * std::log10(err / power), -70.0);
        }
    }
}

TEST(ResonantFilter, OscillatorAndWheelSetTheSweepDepth) {
    struct Case { double lfoDepth, wheelLfoDepth; float wheel; };
    for (const Case& c : {Case{500, 0, 0.0f}, Case{0, 600, 0.5f}, Case{200, 400, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.lfoDepth << " + " << c.wheelLfoDepth << " * " << c.wheel);
        Filter flt;
        flt.load(param::kCutoff, 2000);
        flt.load(param::kWheelCutoff, 0);
        flt.set(param::kLfoDepth, c.lfoDepth);
        flt.set(param::kWheelLfoDepth, c.wheelLfoDepth);
        flt.set(param::kFilterSpeed, 1.0);  // 10 Hz triangle
        flt.wheel(c.wheel);
        const auto fc = flt.cutoffTrace(8820);
        const double depth = c.lfoDepth + c.wheelLfoDepth * c.wheel;
        EXPECT_NEAR(*std::min_element(fc.begin(), fc.end()), 2000 - depth, 0.01 * depth);
        EXPECT_NEAR(*std::max_element(fc.begin(), fc.end()), 2000 + depth, 0.01 * depth);
    }
}

TEST(ResonantFilter, CutoffNeverFallsBelowFortyHertz) {
    Filter flt;
    flt.load(param::kCutoff, 40);
    flt.load(param::kWheelCutoff, -1000);
    flt.set(param::kLfoDepth, 1000);
    flt.set(param::kFilterSpeed, 1.0);
    flt.set(param::kFilterWave, 1);  // the sine overshoots -1 a little
    flt.wheel(1.0f);
    const auto fc = flt.cutoffTrace(44100);
    EXPECT_EQ(*std::min_element(fc.begin(), fc.end()), 40.0f);
    EXPECT_GT(std::count(fc.begin(), fc.end(), 40.0f), 20000);
}

TEST(ResonantFilter, NoUpperLimitAtNormalRatesAndStableAtLowOnes) {
    Filter flt;
    flt.load(param::kCutoff, 4000);
    flt.load(param::kWheelCutoff, 1000);
    flt.set(param::kLfoDepth, 1000);
    flt.set(param::kFilterSpeed, 1.0);
    flt.wheel(1.0f);
    const auto fc = flt.cutoffTrace(44100);
    EXPECT_NEAR(*std::max_element(fc.begin(), fc.end()), 6000.0f, 5.0f);

    // At 8 kHz the same settings would put the cutoff past the range where the
    // sixth-power cosine keeps the recursion stable; the output stays bounded.
    for (double fs : {8000.0, 11025.0, 22050.0}) {
        SCOPED_TRACE(fs);
        Filter low(fs);
        low.load(param::kCutoff, 4000);
        low.load(param::kWheelCutoff, 1000);
        low.set(param::kQ, 10);
        low.set(param::kLfoDepth, 1000);
        low.set(param::kFilterSpeed, 1.0);
        low.wheel(1.0f);
        auto out = run(low.stage(), int64_t(fs * 2), [fs](int64_t i) { return std::sin(2 * kPi * 3000 / fs * double(i)); });
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_LT(peak, 40.0f);
    }
}
