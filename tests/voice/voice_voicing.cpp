// The voice's key-scaled decay and its darkening stage, measured against
// their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "dsp/VoiceLowpass.h"
#include "engine/ParameterTable.h"
#include "voice/PianoVoice.h"

namespace {

constexpr double kFs = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDbPerNeper = 8.685889638065035;

struct Voice {
    VoiceCommon common;
    PianoVoice v;
    Voice() {
        v.setCommon(&common);
        v.setSampleRate(kFs);
        v.bindParameters();
    }
    void set(param::Id id, const char* text) { v.setParameterFromText(id, text); }
    void start(int note, float value) {
        EngineEvent e;
        e.number = note;
        e.value = value;
        e.gate = 1.0f;
        v.noteEvent(e);
    }
    std::vector<float> render(double seconds) {
        std::vector<float> out(static_cast<size_t>(seconds * kFs), 0.0f);
        for (size_t at = 0; at < out.size(); at += 512)
            v.render(out.data() + at, static_cast<int32_t>(std::min<size_t>(512, out.size() - at)));
        return out;
    }
};

// The magnitude of frequency f in a Hann-windowed stretch of n samples
// centred on `centre`.
double toneAt(const std::vector<float>& x, double f, size_t centre, size_t n = 4096) {
    std::complex<double> sum = 0.0;
    const size_t from = centre - n / 2;
    for (size_t k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
        sum += w * static_cast<double>(x[from + k]) * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(from + k) / kFs);
    }
    return std::abs(sum);
}

// The slope (dB per second) of a least-squares line through the tone's level
// at centres from `from` to `to` seconds.
double toneSlope(const std::vector<float>& x, double f, double from, double to) {
    double st = 0, sl = 0, stt = 0, stl = 0;
    int n = 0;
    for (double t = from; t <= to + 1e-9; t += 0.05, ++n) {
        const double l = 20.0 * std::log10(toneAt(x, f, static_cast<size_t>(t * kFs)));
        st += t;
        sl += l;
        stt += t * t;
        stl += t * l;
    }
    return (n * stl - st * sl) / (n * stt - st * st);
}

// Power above `hz` and the power of the tone at f, in one Hann window of 4096
// samples centred on `centre` (a plain DFT).
struct Bands {
    double high = 0.0, fundamental = 0.0;
};
Bands bandsAt(const std::vector<float>& x, double hz, double f, size_t centre) {
    constexpr size_t n = 4096;
    std::vector<double> w(n);
    const size_t from = centre - n / 2;
    for (size_t k = 0; k < n; ++k)
        w[k] = (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / n)) * static_cast<double>(x[from + k]);
    Bands b;
    for (size_t bin = static_cast<size_t>(hz * n / kFs); bin < n / 2; ++bin) {
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi * static_cast<double>(bin) / n);
        std::complex<double> rot = 1.0;
        for (size_t k = 0; k < n; ++k, rot *= step) sum += w[k] * rot;
        b.high += std::norm(sum);
    }
    b.fundamental = std::pow(toneAt(x, f, centre), 2.0);
    return b;
}

}  // namespace

TEST(VoiceKeyDecay, SlopesFollowTheirFormulaAtEveryKey) {
    // A quiet note (the drive linear), the envelope held at 1: what falls is
    // the resonators, exp(-t / decay) with decay = D 2^(-amount (key - 60) / 12).
    struct Case {
        int key;
        const char* amount;
    };
    for (const Case c : {Case{36, "0"}, Case{36, "1"}, Case{60, "2"}, Case{96, "0.5"}, Case{96, "1"}, Case{108, "0.5"}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", amount " << c.amount);
        Voice fundamental;
        fundamental.set(param::kFDecay, "2");
        fundamental.set(param::kFKeyDecay, c.amount);
        fundamental.set(param::kHGain, "0");
        fundamental.set(param::kDrive, "0.25");
        fundamental.set(param::kTime, "0");
        fundamental.set(param::kLevel, "1");
        fundamental.start(c.key, 0.1f);
        const std::vector<float> out = fundamental.render(1.3);
        const double amount = std::stod(c.amount);
        const double decay = std::min(2.0 * std::exp2(-amount * (c.key - 60) / 12.0), 60.0);
        const double expected = -kDbPerNeper / decay;
        EXPECT_NEAR(toneSlope(out, fundamental.v.fundamental(), 0.1, 1.2), expected, 0.02 * std::fabs(expected) + 0.02);

        // The partial near six alone: HDecay scaled by HKeyDecay.
        Voice partial;
        partial.set(param::kFGain, "0");
        partial.set(param::kHGain, "0.05");
        partial.set(param::kHDecay, "0.5");
        partial.set(param::kHKeyDecay, c.amount);
        partial.set(param::kDrive, "0.25");
        partial.set(param::kTime, "0");
        partial.set(param::kLevel, "1");
        partial.start(c.key, 0.1f);
        const double six = static_cast<double>(partial.v.fundamental()) * partial.common.partialRatio;
        if (six > 0.45 * kFs) continue;  // above the resonators' limit: silent
        const std::vector<float> rings = partial.render(0.6);
        const double partialDecay = std::min(0.5 * std::exp2(-amount * (c.key - 60) / 12.0), 60.0);
        const double partialExpected = -kDbPerNeper / partialDecay;
        // Short decays give few windows before the tone sinks: the start.
        EXPECT_NEAR(toneSlope(rings, six, 0.1, partialDecay < 0.2 ? 0.2 : 0.5), partialExpected,
                    0.03 * std::fabs(partialExpected) + 0.05);
    }
}

TEST(VoiceKeyDecay, ScaledDecaysStayWithinTheirLimit) {
    EXPECT_EQ(PianoVoice::keyScaledDecay(3.7f, 0.0f, 21), 3.7f);  // exactly today's at amount 0
    EXPECT_FLOAT_EQ(PianoVoice::keyScaledDecay(5.0f, 2.0f, 0), 60.0f);  // 5 s 2^10, held at the limit
    EXPECT_GT(PianoVoice::keyScaledDecay(0.05f, 2.0f, 127), 0.0f);
}

TEST(VoiceDarkening, StageSettlesOnTheOnePoleOfItsEndCutoff) {
    // The key lowpass and the darkening stage together: DC passes whole;
    // once the coefficient has fallen, a sine at the end cutoff fe passes at
    // |H1| |H2|^2: the key's one-pole and the stage's two sections.
    for (const float darken : {0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(darken);
        VoiceLowpass lp;
        lp.setSampleRate(kFs);
        lp.setBandwidth(0.5f);
        lp.setDarkening(darken, 0.01f);
        const float key = 261.63f;
        lp.setKeyFrequency(key);
        lp.restartDarkening();
        std::vector<float> dc(static_cast<size_t>(kFs), 1.0f);
        lp.process(dc.data(), static_cast<int32_t>(dc.size()));
        EXPECT_NEAR(dc.back(), 1.0f, 1e-4f);

        const double fe = std::pow(16000.0, 1.0 - darken) * std::pow(static_cast<double>(key), darken);
        const double w = 2.0 * kPi * fe / kFs;
        auto onePole = [w](double g) { return g / std::abs(1.0 - (1.0 - g) * std::polar(1.0, -w)); };
        const double a = std::exp(-2.0 * kPi * lp.cutoff() / kFs);
        const double expected = onePole(1.0 - a) * std::pow(onePole(1.0 - std::exp(-w)), 2.0);
        std::vector<float> sine(static_cast<size_t>(kFs / 2));
        for (size_t k = 0; k < sine.size(); ++k) sine[k] = static_cast<float>(std::sin(w * static_cast<double>(k)));
        lp.process(sine.data(), static_cast<int32_t>(sine.size()));
        float peak = 0.0f;
        for (size_t k = sine.size() / 2; k < sine.size(); ++k) peak = std::max(peak, std::fabs(sine[k]));
        EXPECT_NEAR(peak, expected, 0.01 * expected);
    }
}

TEST(VoiceDarkening, HighBandFallsFarBelowTheFundamental) {
    // A hard-struck C4, driven: between 0.15 and 0.95 s the energy above
    // 4 kHz falls at least 20 dB more than the fundamental with the stage,
    // and less than that without it.
    auto fall = [](const char* darken) {
        Voice v;
        v.set(param::kFGain, "3");
        v.set(param::kHGain, "0.02");
        v.set(param::kHDecay, "1");
        v.set(param::kDrive, "1.5");
        v.set(param::kFDecay, "3");
        v.set(param::kDarken, darken);
        v.set(param::kDarkTime, "0.3");
        v.start(60, 1.0f);
        const std::vector<float> out = v.render(1.1);
        const double f = v.v.fundamental();
        const Bands a = bandsAt(out, 4000.0, f, static_cast<size_t>(0.15 * kFs));
        const Bands b = bandsAt(out, 4000.0, f, static_cast<size_t>(0.95 * kFs));
        return 10.0 * std::log10(a.high / b.high) - 10.0 * std::log10(a.fundamental / b.fundamental);
    };
    const double without = fall("0"), with = fall("0.6");
    EXPECT_LT(without, 20.0);
    EXPECT_GE(with, 20.0);
}

TEST(VoiceNeutral, AppendedValuesBackAtTheirDefaultsRenderAsBefore) {
    // Moved away and back, each appended value leaves the voice rendering
    // exactly what a fresh voice renders.
    auto render = [](bool moved) {
        Voice v;
        if (moved) {
            for (param::Id id : {param::kFKeyDecay, param::kHKeyDecay, param::kDarken, param::kDarkTime,
                                 param::kVeloRange, param::kSpread}) {
                v.v.setParameter(id, 0.7f);
                v.start(84, 0.9f);
                v.render(0.01);
                v.v.setParameter(id, param::info(id).defaultValue);
            }
        }
        v.start(40, 0.8f);
        return v.render(0.2);
    };
    const std::vector<float> fresh = render(false), moved = render(true);
    ASSERT_EQ(fresh.size(), moved.size());
    for (size_t k = 0; k < fresh.size(); ++k) ASSERT_EQ(fresh[k], moved[k]) << k;
}
