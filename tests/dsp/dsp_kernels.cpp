#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/DriveShaper.h"
#include "dsp/ResonatorBank.h"
#include "dsp/VoiceEnvelope.h"
#include "dsp/VoiceLowpass.h"
#include "engine/CpuFeatures.h"

namespace {

constexpr double kFs = 44100.0;
constexpr double kPi = 3.141592653589793;

bool haveSse() { return probeCpu().sse; }

// A bank with one audible resonator: the others sit above 0.49 fs.
ResonatorBank singleResonator(float f, float decay, bool difference = false) {
    ResonatorBank bank;
    bank.setSampleRate(kFs);
    bank.setDifferenceForm(difference);
    bank.setDecays(decay, decay, decay, decay);
    bank.setFrequencies(f, 30000.0f, 30000.0f, 30000.0f);
    bank.setGains(1.0f, 1.0f, 1.0f, 1.0f);
    bank.resetState();
    return bank;
}

}  // namespace

TEST(ResonatorBank, ImpulseResponseOnBothPaths) {
    struct Case {
        float f, decay, e;
    } cases[] = {{440.0f, 0.5f, 0.25f}, {65.4f, 4.0f, 1.0f}, {27.5f, 4.0f, 1.0f}, {5000.0f, 0.01f, 0.5f},
                 {21000.0f, 0.1f, 0.8f}};
    for (bool difference : {false, true})
    for (bool simd : {false, true}) {
        if (simd && !haveSse()) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(difference ? "difference form" : "direct form");
            ResonatorBank bank = singleResonator(c.f, c.decay, difference);
            bank.excite(c.e);
            std::vector<float> out(2000, 0.0f);
            const ResonatorBank::State before = bank.state();
            if (simd) {
                bank.processSse(out.data(), static_cast<int32_t>(out.size()));
            } else {
                bank.processScalar(out.data(), static_cast<int32_t>(out.size()));
            }
            (void)before;
            // r and theta as the stored (float) coefficients realise them;
            // they sit close to the requested decay and frequency. In the
            // difference form a1 and a2 hold c = a1 + a2 - 1 and q = -a2,
            // which keep the pole angle to the float's relative precision.
            const ResonatorBank::State& st = bank.state();
            const double a1f = difference ? 1.0 + double(st.a1[0]) + double(st.a2[0]) : st.a1[0];
            const double a2f = difference ? -double(st.a2[0]) : st.a2[0];
            const double bf = st.b[0];
            const double r = std::sqrt(-a2f);
            const double theta = std::acos(a1f / (2.0 * r));
            const double wanted = 2.0 * kPi / kFs * c.f;
            EXPECT_NEAR(r, std::exp(-1.0 / (kFs * c.decay)), 1e-7);
            EXPECT_NEAR(theta, wanted, difference ? 1e-6 * wanted : 2e-5);
            // The anti-denormal offset, alternating in sign from the first
            // sample on, adds the response of the recurrence to it;
            // superposition separates it. Near full scale the offset is partly
            // lost to float rounding, which the DC gain 1 / (1 - a1 - a2) of the
            // recursion amplifies.
            double off = bank.state().offset;  // an even run ends on the sign it began with
            const double a1 = a1f, a2 = a2f;
            double o1 = 0.0, o2 = 0.0;
            // The 4-wide path lets the excitation in at the first sample, the
            // scalar path one sample later.
            const int delay = simd ? 0 : 1;
            for (int k = 0; k < static_cast<int>(out.size()); ++k) {
                const double o = a1 * o1 + a2 * o2 + off;
                off = -off;
                o2 = o1;
                o1 = o;
                const int j = k - delay;
                const double impulse = j < 0 ? 0.0 : c.e * bf * std::pow(r, j) * std::sin((j + 1) * theta) / std::sin(theta);
                const double expected = impulse + o;
                ASSERT_NEAR(out[k], expected, 1e-6 + 1e-4 * c.e + 2e-7 / (1.0 - a1 - a2))
                    << (simd ? "sse " : "scalar ") << c.f << " Hz, sample " << k;
            }
        }
    }
}

TEST(ResonatorBank, ResonatorsAboveTheLimitAreSilent) {
    ResonatorBank bank;
    bank.setSampleRate(kFs);
    const float limit = static_cast<float>(0.49 * kFs);
    bank.setFrequencies(limit, std::nextafter(limit, 1e9f), 30000.0f, 100.0f);
    EXPECT_TRUE(bank.state().enabled[0]);
    EXPECT_FALSE(bank.state().enabled[1]);
    EXPECT_FALSE(bank.state().enabled[2]);
    EXPECT_TRUE(bank.state().enabled[3]);
    EXPECT_EQ(bank.state().maskedGain[1], 0.0f);

    for (bool simd : {false, true}) {
        if (simd && !haveSse()) continue;
        ResonatorBank silent;
        silent.setSampleRate(kFs);
        silent.setFrequencies(25000.0f, 25000.0f, 25000.0f, 25000.0f);
        silent.excite(1.0f);
        std::vector<float> out(64, 0.0f);
        if (simd) silent.processSse(out.data(), 64);
        else silent.processScalar(out.data(), 64);
        for (float v : out) ASSERT_EQ(v, 0.0f);
        // Neither path leaves anything in them, nor an excitation waiting.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(silent.state().y1[i], 0.0f);
            EXPECT_EQ(silent.state().y2[i], 0.0f);
        }
        EXPECT_FALSE(silent.state().excitationWaits());
    }
}

// A ringing resonator bent above 0.49 fs drops its energy; bent back it starts
// from rest: what it then adds is the response to the anti-denormal offsets
// alone, with no step and no stale ringing. Its neighbour rings on untouched.
TEST(ResonatorBank, BentAboveTheLimitAndBackReturnsFromRest) {
    for (bool difference : {false, true})
    for (bool simd : {false, true}) {
        if (simd && !haveSse()) continue;
        SCOPED_TRACE(testing::Message() << (simd ? "sse" : "scalar") << (difference ? ", difference form" : ""));
        auto make = [&](float partial) {
            ResonatorBank bank;
            bank.setSampleRate(kFs);
            bank.setDifferenceForm(difference);
            bank.setUseSimd(simd);
            bank.setDecays(2.0f, 2.0f, 2.0f, 2.0f);
            bank.setFrequencies(2000.0f, 20000.0f, 30000.0f, 30000.0f);
            bank.setPartials(1.0f, partial, 0.0f, 0.0f);
            bank.setGains(1.0f, 1.0f, 0.0f, 0.0f);
            bank.resetState();
            return bank;
        };
        // The bent bank against one whose second resonator never sounds.
        ResonatorBank bent = make(10.0f), plain = make(0.0f);
        plain.setFrequencies(2000.0f, 30000.0f, 30000.0f, 30000.0f);
        std::vector<float> a(512, 0.0f), b(512, 0.0f);
        auto run = [&](int32_t n) {
            std::fill(a.begin(), a.end(), 0.0f);
            std::fill(b.begin(), b.end(), 0.0f);
            bent.process(a.data(), n);
            plain.process(b.data(), n);
        };
        bent.excite(1.0f);
        plain.excite(1.0f);
        run(300);
        ASSERT_GT(std::fabs(bent.state().y1[1]), 1e-3f);
        bent.bend(2300.0f);  // 23 kHz: above the limit
        plain.bend(2300.0f);
        EXPECT_FALSE(bent.state().enabled[1]);
        EXPECT_EQ(bent.state().y1[1], 0.0f);
        run(257);
        EXPECT_EQ(bent.state().y1[1], 0.0f);
        EXPECT_EQ(bent.state().y2[1], 0.0f);
        for (int k = 0; k < 257; ++k) ASSERT_EQ(a[k], b[k]) << k;
        bent.bend(2000.0f);
        plain.bend(2000.0f);
        EXPECT_TRUE(bent.state().enabled[1]);
        run(512);
        // The difference is the returned resonator's response to the offsets
        // of 1e-7 (a few 1e-6 at 20 kHz); its ringing before the bend was
        // about 0.3.
        double most = 0.0;
        for (int k = 0; k < 512; ++k) most = std::max(most, std::fabs(double(a[k]) - double(b[k])));
        EXPECT_LT(most, 1e-5);
        EXPECT_EQ(bent.state().y1[0], plain.state().y1[0]);
    }
}

TEST(ResonatorBank, ScalarExcitationSurvivesOneSampleCalls) {
    ResonatorBank whole = singleResonator(300.0f, 0.2f), split = singleResonator(300.0f, 0.2f);
    whole.excite(0.5f);
    split.excite(0.5f);
    std::vector<float> a(16, 0.0f), b(16, 0.0f);
    whole.processScalar(a.data(), 16);
    for (int k = 0; k < 16; ++k) split.processScalar(b.data() + k, 1);
    // The offsets differ with the call pattern; the impulse does not get lost.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], 5e-5f) << k;
    EXPECT_LT(b[1], -1e-3f);
}

TEST(DriveShaper, PolynomialClampAndDrive) {
    auto reference = [](double g, double s, double x) {
        const double norm = g < 1.0 ? 1.0 / g : 1.0;
        double u = g * x;
        u = u * (1.0 - s + s * u);
        u = std::fmax(-5.9, std::fmin(5.9, u));
        const double u2 = u * u;
        return norm * u *
               (DriveShaper::kC1 + u2 * (DriveShaper::kC3 + u2 * (DriveShaper::kC5 + u2 * (DriveShaper::kC7 + u2 * DriveShaper::kC9))));
    };
    struct Case {
        double g, s;
    } cases[] = {{1.0, 0.0}, {1.5, 0.3}, {0.5, 0.0}, {0.25, 1.0}};
    const float inputs[] = {0.0f, 1e-4f, -0.3f, 0.7f, 2.0f, -2.0f, 50.0f, -50.0f, 4.0f, 0.01f, -1e-3f};
    constexpr int n = sizeof(inputs) / sizeof(inputs[0]);
    for (bool simd : {false, true}) {
        if (simd && !haveSse()) continue;
        for (const Case& c : cases) {
            DriveShaper d;
            d.setDrive(c.g);
            d.setSymmetry(c.s);
            alignas(16) float buf[n];
            for (int k = 0; k < n; ++k) buf[k] = inputs[k];
            if (simd) d.processSse(buf, n);
            else d.processScalar(buf, n);
            for (int k = 0; k < n; ++k) {
                const double want = reference(c.g, c.s, inputs[k]);
                // The 4-wide path computes its groups of four in single precision.
                const double tol = simd && k < 8 ? 2e-6 * std::fabs(want) + 1e-9 : 1e-7 * std::fabs(want) + 1e-12;
                EXPECT_NEAR(buf[k], want, tol) << "g " << c.g << " s " << c.s << " x " << inputs[k];
            }
        }
    }
    DriveShaper unity;
    alignas(16) float z[4] = {0.0f, 1e-6f, 100.0f, -100.0f};
    unity.processScalar(z, 4);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_NEAR(z[1] / 1e-6f, DriveShaper::kC1, 1e-6);  // slope c1 at the origin
    EXPECT_NEAR(z[2], 1.505, 1e-3);                     // held at the clamp
    EXPECT_NEAR(z[3], -1.505, 1e-3);
    // Below unity drive the level is restored: drive 0.5 scales by 2 after the halving.
    DriveShaper half;
    half.setDrive(0.5);
    alignas(16) float h[1] = {0.1f};
    half.processScalar(h, 1);
    EXPECT_NEAR(h[0], 2.0 * reference(1.0, 0.0, 0.05), 1e-7);
}

TEST(DriveShaper, VectorTailIsComputedLikeTheScalarPath) {
    if (!haveSse()) GTEST_SKIP();
    DriveShaper d;
    d.setDrive(1.5);
    d.setSymmetry(0.3);
    alignas(16) float v[7], s[7];
    for (int k = 0; k < 7; ++k) v[k] = s[k] = 0.1f * static_cast<float>(k) - 0.25f;
    d.processSse(v, 7);
    d.processScalar(s, 7);
    for (int k = 4; k < 7; ++k) EXPECT_EQ(v[k], s[k]);
}

TEST(VoiceEnvelope, DecayFloorHoldAndRelease) {
    VoiceEnvelope env;
    env.setSampleRate(kFs);
    const float t = 0.2f;
    env.setDecayTime(t);
    // 80 dB in 2 t + 0.001 seconds.
    const double samples80 = (2.0 * t + 0.001) * kFs;
    EXPECT_NEAR(std::pow(static_cast<double>(env.state().decayFactor), samples80), 1e-4, 2e-6);
    env.setFloor(0.05f);
    EXPECT_EQ(env.state().floor, 0.1f);
    env.setFloor(0.5f);
    env.gate(1.0f);
    EXPECT_FALSE(env.finished());

    // A fall that meets the floor in mid-buffer holds from that sample on.
    std::vector<float> ones(20000, 1.0f);
    env.process(ones.data(), static_cast<int32_t>(ones.size()));
    int crossing = -1;
    for (int k = 0; k < static_cast<int>(ones.size()); ++k)
        if (ones[k] == 0.5f) {
            crossing = k;
            break;
        }
    ASSERT_GT(crossing, 0);
    const double expectedCrossing = std::log(0.5) / std::log(static_cast<double>(env.state().decayFactor));
    EXPECT_NEAR(crossing, expectedCrossing, 2.0);
    for (int k = crossing; k < static_cast<int>(ones.size()); ++k) ASSERT_EQ(ones[k], 0.5f);
    EXPECT_EQ(env.stateKind(), VoiceEnvelope::kHolding);

    // Release: 80 dB in 10 r + 0.0001 seconds, finished only at a buffer end.
    const float r = 0.05f;
    env.setReleaseTime(r);
    env.gate(0.0f);
    const double rf = env.state().releaseFactor;
    EXPECT_NEAR(std::pow(rf, (10.0 * r + 0.0001) * kFs), 1e-4, 2e-6);
    const int releaseSamples = static_cast<int>((10.0 * r + 0.0001) * kFs);
    std::vector<float> tail(static_cast<size_t>(releaseSamples) + 2000, 1.0f);
    const double startOffset = env.state().offset;
    env.process(tail.data(), static_cast<int32_t>(tail.size()));
    // level_k = L rf^(k+1) + o_k, where o_k = rf o_(k-1) + offset (-1)^k is the
    // alternating offset's share; it stays below the offset itself, where an
    // offset of one sign would build up to 1e-7 / (1 - rf) = 2.4e-4 and hold
    // the level above the finishing threshold.
    double o = 0.0;
    for (int k = 0; k <= releaseSamples; ++k) {
        o = rf * o + ((k & 1) != 0 ? -startOffset : startOffset);
        if (k == 0 || k == 100 || k == 5000 || k == releaseSamples) {
            const double p = std::pow(rf, k + 1);
            EXPECT_NEAR(tail[static_cast<size_t>(k)], 0.5 * p + o, 1e-6 + 1e-7 * k * p) << k;
            EXPECT_LE(std::fabs(o), 1.01e-7);
        }
    }
    EXPECT_TRUE(env.finished());
    EXPECT_EQ(env.stateKind(), VoiceEnvelope::kSilent);
    std::vector<float> after(8, 3.0f);
    env.process(after.data(), 8);
    for (float v : after) EXPECT_EQ(v, 0.0f);

    // A release that is still above the threshold at a buffer end goes on.
    env.gate(1.0f);
    env.setReleaseTime(1.0f);
    env.gate(0.0f);
    std::vector<float> some(64, 1.0f);
    env.process(some.data(), 64);
    EXPECT_FALSE(env.finished());
}

TEST(VoiceEnvelope, FloorOfOneHoldsFromTheFirstSample) {
    VoiceEnvelope env;
    env.setDecayTime(0.5f);
    env.setFloor(1.0f);
    env.gate(1.0f);
    std::vector<float> x(16, 2.0f);
    env.process(x.data(), 16);
    for (float v : x) EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(env.stateKind(), VoiceEnvelope::kHolding);
}

TEST(VoiceLowpass, CutoffFollowsBandwidth) {
    struct Case {
        float key, bw;
        double cutoff;
    } cases[] = {{440.0f, 0.0f, 440.0}, {440.0f, 1.0f, 16000.0}, {440.0f, 0.5f, 8220.0},
                 {440.0f, 2.0f, 16000.0}, {440.0f, -1.0f, 440.0}, {100.0f, 0.25f, 4075.0}};
    for (const Case& c : cases) {
        VoiceLowpass lp;
        lp.setSampleRate(kFs);
        lp.setKeyFrequency(c.key);
        lp.setBandwidth(c.bw);
        EXPECT_NEAR(lp.cutoff(), c.cutoff, 1e-3 * c.cutoff);
        EXPECT_NEAR(lp.state().a, std::exp(-2.0 * kPi * c.cutoff / kFs), 1e-6);

        // Gain at 0 Hz is 1; a sine at the cutoff passes with the one-pole gain.
        const double w = 2.0 * kPi * c.cutoff / kFs;
        const double a = lp.state().a;
        const double expected = (1.0 - a) / std::sqrt(1.0 - 2.0 * a * std::cos(w) + a * a);
        std::vector<float> x(40000);
        for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(std::sin(w * static_cast<double>(k)));
        lp.process(x.data(), static_cast<int32_t>(x.size()));
        double peak = 0.0;
        for (size_t k = 20000; k < x.size(); ++k) peak = std::fmax(peak, std::fabs(x[k]));
        EXPECT_NEAR(peak, expected, 2e-3) << c.key << " Hz, Bw " << c.bw;
        std::vector<float> dc(20000, 1.0f);
        lp.process(dc.data(), 20000);
        EXPECT_NEAR(dc.back(), 1.0f, 1e-4f);
    }
}

namespace {

// The strongest component of x (a Blackman-Harris window, every bin) that is
// not within 100 Hz (the window's main lobe) of a harmonic of f or of 0 Hz, below `limit` Hz, in dB re the
// strongest harmonic.
double inBandAliasDb(const std::vector<float>& x, double f, double limit) {
    const size_t n = x.size();
    std::vector<double> w(n);
    for (size_t k = 0; k < n; ++k) {
        const double t = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n - 1);
        w[k] = (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t)) * x[k];
    }
    double harmonic = 0.0, alias = 0.0;
    for (size_t b = 1; b < n / 2; ++b) {
        const double hz = kFs * static_cast<double>(b) / static_cast<double>(n);
        if (hz > limit) break;
        double re = 0.0, im = 0.0;
        const double step = 2.0 * kPi * static_cast<double>(b) / static_cast<double>(n);
        for (size_t k = 0; k < n; ++k) {
            re += w[k] * std::cos(step * static_cast<double>(k));
            im -= w[k] * std::sin(step * static_cast<double>(k));
        }
        const double m = std::hypot(re, im);
        const double nearest = std::round(hz / f) * f;
        if (hz < 100.0) continue;  // the asymmetry's offset
        if (nearest > 0.0 && std::fabs(hz - nearest) < 100.0) harmonic = std::max(harmonic, m);
        else alias = std::max(alias, m);
    }
    return 20.0 * std::log10(alias / harmonic);
}

// A sine of frequency f and amplitude a, ringing in bank 0's form, through a
// drive of 1.5 with asymmetry 0.3 (harmonics up to the 18th, no clamping at
// amplitude 2), plain or
// oversampled; the first 1024 samples are dropped.
std::vector<float> drivenSine(float f, float a, bool oversample, bool simd) {
    ResonatorBank bank = singleResonator(f, 100.0f, true);
    bank.setGains(a, 0.0f, 0.0f, 0.0f);
    bank.excite(1.0f);
    DriveShaper d;
    d.setDrive(1.5);
    d.setSymmetry(0.3);
    d.setUseSimd(simd);
    d.setOversampling(oversample);
    const float c = bank.state().a1[0], q = bank.state().a2[0];
    d.setBandPoles(&c, &q, 1);
    std::vector<float> buf(1024 + 2048, 0.0f);
    bank.processScalar(buf.data(), static_cast<int32_t>(buf.size()));
    d.process(buf.data(), static_cast<int32_t>(buf.size()));
    return std::vector<float>(buf.begin() + 1024, buf.end());
}

}  // namespace

// A sweep over the top octave: the plain shaper folds its harmonics back into
// the band; the oversampled form keeps every inharmonic component in the
// half-band filter's pass band (below 0.42 of half the rate) 80 dB below the
// strongest harmonic, on the scalar and the vector path alike.
TEST(DriveShaper, OversampledFormKeepsAliasesOutOfTheBand) {
    for (float f : {2637.0f, 3136.0f, 3520.0f, 4186.0f}) {
        EXPECT_GT(inBandAliasDb(drivenSine(f, 2.0f, false, false), f, 18500.0), -50.0) << f;  // what it mends
        for (bool simd : {false, true}) {
            if (simd && !haveSse()) continue;
            EXPECT_LT(inBandAliasDb(drivenSine(f, 2.0f, true, simd), f, 18500.0), -80.0) << f << " simd " << simd;
        }
    }
}

// The half-sample value is exact for any sum of the two resonators the taps
// were made for; the scalar and vector paths give the same samples.
TEST(DriveShaper, HalfSampleValueAndPathsAgree) {
    const double fs = kFs;
    const double f0 = 1318.5, f1 = 6.1 * f0, d0 = 1.2, d1 = 0.3;
    auto ring = [](double f, double decay, double t) { return std::exp(-t / decay) * std::sin(2.0 * kPi * f * t); };
    auto poles = [fs](double f, double decay, float& c, float& q) {
        const double r = std::exp(-1.0 / (fs * decay)), th = 2.0 * kPi * f / fs;
        c = static_cast<float>(2.0 * r * std::cos(th) - r * r - 1.0);
        q = static_cast<float>(r * r);
    };
    float c[2], q[2];
    poles(f0, d0, c[0], q[0]);
    poles(f1, d1, c[1], q[1]);
    DriveShaper d;
    d.setBandPoles(c, q, 2);
    const float* t = d.state().taps;
    for (int k = 3; k < 400; k += 37) {
        auto x = [&](double n) { return 0.8 * ring(f0, d0, n / fs) + 0.3 * ring(f1, d1, n / fs); };
        const double mid = t[0] * x(k) + t[1] * x(k - 1) + t[2] * x(k - 2) + t[3] * x(k - 3);
        EXPECT_NEAR(mid, x(k - 0.5), 2e-6) << k;
    }
    if (!haveSse()) return;
    DriveShaper a, b;
    for (DriveShaper* s : {&a, &b}) {
        s->setDrive(2.0);
        s->setSymmetry(0.6);
        s->setOversampling(true);
        s->setBandPoles(c, q, 2);
    }
    a.setUseSimd(false);
    b.setUseSimd(true);
    alignas(16) float va[301], vb[301];
    for (int k = 0; k < 301; ++k) va[k] = vb[k] = static_cast<float>(3.0 * std::sin(0.37 * k) * std::exp(-0.004 * k));
    // Calls of several lengths: the state carries over.
    for (int from = 0, len = 1; from < 301; from += len, len = len * 2 + 1) {
        const int n = std::min(len, 301 - from);
        a.process(va + from, n);
        b.process(vb + from, n);
    }
    for (int k = 0; k < 301; ++k) ASSERT_EQ(va[k], vb[k]) << k;
}

// The estimate that chooses the oversampled form: harmonics above half the
// rate exist only where the polynomial's order times the pitch passes it;
// it agrees with the plain shaper's measured aliasing (drivenSine above).
TEST(DriveShaper, FoldedHarmonicsEstimate) {
    DriveShaper d;
    d.setDrive(1.5);
    d.setSymmetry(0.3);
    // Degree 18 at 1000 Hz: nothing reaches 22 kHz, unless the clamp acts.
    EXPECT_LT(d.foldedHarmonicsDb(2.0, 0.0, 1000.0, kFs), -140.0);  // the float output's rounding
    EXPECT_GT(d.foldedHarmonicsDb(4.0, 0.0, 1000.0, kFs), -96.0);  // clamped: a corner
    // At 4186 Hz the 6th harmonic and above fold back: strongly at amplitude
    // 2, hardly at 0.05; the partial near six brings its own.
    EXPECT_GT(d.foldedHarmonicsDb(2.0, 0.0, 4186.0, kFs), -50.0);
    EXPECT_LT(d.foldedHarmonicsDb(0.05, 0.0, 4186.0, kFs), -96.0);
    EXPECT_GT(d.foldedHarmonicsDb(0.05, 0.5, 2000.0, kFs), d.foldedHarmonicsDb(0.05, 0.0, 2000.0, kFs) + 20.0);
}
