// Low-cut and shelving equaliser against their one-pole formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "EffectsTestUtil.h"
#include "effects/LowCut.h"
#include "effects/ShelfEq.h"

using namespace effectstest;

namespace {

// ShelfEq with its two parameters at their engine identities.
struct Eq {
    ShelfEq eq;
    explicit Eq(double fs, double lpDb, double hpDb) {
        eq.bindParameters();
        eq.setSampleRate(fs);
        eq.setParameter(param::kLpGain, normalizedOf(lpDb, -15, 15));
        eq.setParameter(param::kHpGain, normalizedOf(hpDb, -15, 15));
        eq.reset();  // a fresh stage at these gains, not on its way to them
    }
    MonoStage stage() {
        return [this](float* b, int32_t n) { eq.process(b, n); };
    }
};

// |1 + gl Hl + gh Hh| of the equaliser at `freq`, from the one-pole formulas.
double eqGain(double fs, double lpDb, double hpDb, double freq) {
    const double pl = std::exp(-2 * kPi * 100 / fs), ph = std::exp(-2 * kPi * 12000 / fs);
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * freq / fs);  // z^-1
    const auto hl = (1 - pl) / (1.0 - pl * z1);
    const auto hh = (1 + ph) / 2 * (1.0 - z1) / (1.0 - ph * z1);
    const double gl = std::pow(10, lpDb / 20) - 1, gh = std::pow(10, hpDb / 20) - 1;
    return std::abs(1.0 + gl * hl + gh * hh);
}

}  // namespace

TEST(LowCut, ConstantDecaysWithFiftyHertzTimeConstantAtEveryRate) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(fs);
        LowCut cut;
        cut.setSampleRate(fs);
        const double p = cut.pole();
        EXPECT_NEAR(p, std::exp(-2 * kPi * 50 / fs), 1e-7);
        EXPECT_FLOAT_EQ(cut.gain(), (1 + cut.pole()) / 2);
        auto out = run([&](float* b, int32_t n) { cut.process(b, n); }, int64_t(fs * 0.05), [](int64_t) { return 1.0; });
        // Step response of the highpass: (1 + p)/2 * p^k, give or take the
        // anti-denormal offset summed by the recursion.
        const double offsetTerm = 1.0e-7 / (1 - p);
        for (size_t k = 0; k < out.size(); k += 37)
            ASSERT_NEAR(out[k], (1 + p) / 2 * std::pow(p, double(k)), offsetTerm + 3e-6) << "sample " << k;
        // One time constant, 1/(2 pi 50) s, leaves 1/e of the step.
        const size_t tau = size_t(std::lround(fs / (2 * kPi * 50)));
        EXPECT_NEAR(out[tau], (1 + p) / 2 * std::exp(-1.0), 2e-3);
        // 50 ms: gone, but for the anti-denormal offset, which alternates
        // from sample to sample and stays far below 1e-7 / (1 - p).
        EXPECT_LT(std::fabs(out.back()), offsetTerm + 1e-6);
    }
}

TEST(LowCut, PassesNyquistAndOutputsOnlyItsOffsetBeforeTheRateIsKnown) {
    LowCut cut;
    float silence[64] = {};
    float signal[64];
    for (int i = 0; i < 64; ++i) signal[i] = 0.5f;
    cut.process(signal, 64);  // no coefficients yet: nothing but the offset
    for (float v : signal) ASSERT_NEAR(v, 0.0f, 1e-6f);
    cut.process(silence, 64);
    for (float v : silence) ASSERT_LT(std::fabs(v), 1e-6f);

    cut.setSampleRate(44100.0);
    // The anti-denormal offset leaves a DC term of 1e-7 / (1 - p) on top.
    EXPECT_NEAR(sineGain([&](float* b, int32_t n) { cut.process(b, n); }, 44100.0, 22050.0), 1.0, 3e-5);
    EXPECT_NEAR(sineGain([&](float* b, int32_t n) { cut.process(b, n); }, 44100.0, 1000.0), 1.0, 2e-3);
}

TEST(ShelfEq, ZeroDecibelsPassesTheSignalUnchanged) {
    Eq e(44100.0, 0.0, 0.0);
    std::vector<float> in(4000);
    uint32_t seed = 1;
    for (auto& v : in) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed) / 2147483648.0);
    }
    std::vector<float> out = in;
    e.eq.process(out.data(), 1000);
    e.eq.process(out.data() + 1000, 3000);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << i;
}

// A new gain is reached in a straight line over 5 ms: at 0 Hz the low band
// passes 1, the high band nothing, so the output is 1 + gl, sample by sample.
TEST(ShelfEq, GainsMoveInAStraightLine) {
    Eq e(44100.0, 0.0, 6.0);
    std::vector<float> dc(20000, 1.0f);
    e.eq.process(dc.data(), 20000);  // settled on the constant
    e.eq.setParameter(param::kLpGain, normalizedOf(12.0, -15, 15));
    const double gl1 = std::pow(10.0, 12.0 / 20.0) - 1.0;
    std::vector<float> out(400, 1.0f);
    e.eq.process(out.data(), 150);
    e.eq.process(out.data() + 150, 250);
    const int n = int(std::lround(0.005 * 44100.0));
    for (int k = 0; k < 400; ++k) {
        const double gl = k + 1 >= n ? gl1 : gl1 * (k + 1) / n;
        ASSERT_NEAR(out[size_t(k)], 1.0 + gl, 2e-4) << k;
    }
}

TEST(ShelfEq, BassBoostApproachesItsShelfTowardsZeroHertz) {
    Eq e(44100.0, 15.0, 0.0);
    const double shelf = std::pow(10.0, 0.75);  // 5.62
    double previous = 0.0;
    for (double f : {2000.0, 400.0, 100.0, 25.0, 5.0}) {
        SCOPED_TRACE(f);
        const double g = sineGain(e.stage(), 44100.0, f, f < 50 ? 1.0 : 0.3);
        EXPECT_NEAR(g, eqGain(44100.0, 15, 0, f), 2e-3 * shelf);
        EXPECT_GT(g, previous);
        previous = g;
    }
    EXPECT_GT(previous, 0.99 * shelf);
    // A constant settles on the shelf itself.
    auto out = run(e.stage(), 44100, [](int64_t) { return 0.25; });
    EXPECT_NEAR(out.back(), 0.25 * shelf, 1e-4);
}

TEST(ShelfEq, TrebleCutReachesItsShelfExactlyAtNyquist) {
    Eq e(44100.0, 0.0, -15.0);
    EXPECT_NEAR(sineGain(e.stage(), 44100.0, 22050.0, 0.1), std::pow(10.0, -0.75), 1e-5);  // 0.178
    EXPECT_NEAR(sineGain(e.stage(), 44100.0, 12000.0, 0.1), eqGain(44100, 0, -15, 12000), 2e-3);
    EXPECT_NEAR(sineGain(e.stage(), 44100.0, 100.0, 0.1), 1.0, 5e-3);
}

TEST(ShelfEq, CornersStayInHertzWhenTheRateChanges) {
    for (double f : {30.0, 100.0, 1000.0, 12000.0}) {
        SCOPED_TRACE(f);
        Eq a(44100.0, 15.0, -15.0), b(96000.0, 15.0, -15.0);
        const double ga = sineGain(a.stage(), 44100.0, f, 0.3), gb = sineGain(b.stage(), 96000.0, f, 0.3);
        EXPECT_NEAR(ga, eqGain(44100, 15, -15, f), 3e-3 * ga);
        EXPECT_NEAR(gb, eqGain(96000, 15, -15, f), 3e-3 * gb);
        // Far below the rate the one-poles hardly warp: the same gain at both.
        if (f <= 100.0) {
            EXPECT_NEAR(ga, gb, 0.01 * ga);
        }
    }
}
