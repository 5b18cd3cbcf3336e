// Oscillator rates and shapes, and the tremolo's gain ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectsTestUtil.h"
#include "effects/Lfo.h"
#include "effects/ResonantFilter.h"
#include "effects/Tremolo.h"

using namespace effectstest;

namespace {

constexpr double kFs = 44100.0;

// The tremolo's Lfo (Speed, Sync, Wave, WheelSpeed) on a tempo source.
struct Osc {
    Lfo lfo;
    bool changed = false;
    double bpm = 120.0;
    Osc() {
        lfo.bindParameters(param::kTremoloLfo);
        lfo.setTempoSource(&changed, &bpm);
        lfo.setSampleRate(kFs);
    }
    void sync(int k) { lfo.setParameter(param::kTremoloSync, normalizedOf(k, 0, 30)); }
    std::vector<float> render(int64_t frames, int32_t block = 4096) {
        std::vector<float> out(static_cast<size_t>(frames));
        for (int64_t s = 0; s < frames; s += block) lfo.render(out.data() + s, int32_t(std::min<int64_t>(block, frames - s)));
        return out;
    }
};

// Rising crossings of zero: a cosine-shaped wave crosses upwards once a cycle.
std::vector<double> risingCrossings(const std::vector<float>& v) {
    std::vector<double> at;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f) at.push_back(double(i - 1) + v[i - 1] / double(v[i - 1] - v[i]));
    return at;
}

double measuredFrequency(const std::vector<float>& v) {
    const auto at = risingCrossings(v);
    if (at.size() < 2) return 0.0;
    return kFs * double(at.size() - 1) / (at.back() - at.front());
}

}  // namespace

TEST(Lfo, SynchronisedRatesAtTempo120) {
    struct Case { int k; const char* label; double hz; };
    const Case cases[] = {
        {20, "1/4", 2.0}, {21, "1/4T", 3.0}, {19, "1/4.", 4.0 / 3}, {14, "1/1", 0.5},
        {17, "1/2", 1.0}, {26, "1/16", 8.0}, {30, "1/32T", 24.0}, {6, "8/T", 3.0 / 32},
        {2, "16/1", 1.0 / 32}, {1, "16/1.", 1.0 / 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Osc o;
        o.sync(c.k);
        EXPECT_EQ(o.lfo.syncIndex(), c.k);
        EXPECT_NEAR(o.lfo.rate(), c.hz, 1e-9);
        if (c.hz >= 1.0) {
            // The rendered wave really runs at that rate (six seconds of it).
            o.lfo.setParameter(param::kTremoloWave, 1.0f);  // sine
            EXPECT_NEAR(measuredFrequency(o.render(int64_t(6 * kFs))), c.hz, 2e-3 * c.hz);
        }
    }
}

TEST(Lfo, SixteenDottedWholeNotesTakeFortyEightSecondsPerCycle) {
    Osc o;
    o.sync(1);  // "16/1."
    o.lfo.setParameter(param::kTremoloWave, 1.0f);
    // Phase 0 is the crest: the first crossing upwards comes after 3/4 of a
    // cycle, the next one a whole cycle later.
    const auto at = risingCrossings(o.render(int64_t(90 * kFs)));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0] / kFs, 36.0, 0.5);
    EXPECT_NEAR((at[1] - at[0]) / kFs, 48.0, 0.5);  // the float phase steps in 0.9e-6 increments
}

TEST(Lfo, FreeRateWheelOffsetAndTempo) {
    Osc o;
    o.lfo.setParameter(param::kTremoloSpeed, 0.0f);
    EXPECT_NEAR(o.lfo.rate(), 0.01, 1e-9);  // Speed 0, wheel at rest
    o.lfo.setParameter(param::kTremoloSpeed, 1.0f);
    EXPECT_NEAR(o.lfo.rate(), 10.01, 1e-6);
    o.lfo.setParameter(param::kTremoloWheelSpeed, 1.0f);  // WheelSpeed 1
    o.lfo.setWheel(0.5f);
    EXPECT_NEAR(o.lfo.rate(), 15.01, 1e-6);
    EXPECT_NEAR(o.lfo.increment(), 2 * 15.01 / kFs, 1e-9);

    // A free oscillator ignores the tempo.
    o.bpm = 90.0;
    o.render(64);
    EXPECT_NEAR(o.lfo.rate(), 15.01, 1e-6);

    // Synchronised: the wheel adds wheel * WheelSpeed * 10 Hz, and a tempo
    // change is taken at the next render.
    o.bpm = 120.0;
    o.sync(20);
    EXPECT_NEAR(o.lfo.rate(), 2.0 + 5.0, 1e-6);
    o.bpm = 60.0;
    EXPECT_NEAR(o.lfo.rate(), 7.0, 1e-6);  // not before
    o.render(64);
    EXPECT_NEAR(o.lfo.rate(), 1.0 + 5.0, 1e-6);
    o.lfo.setWheel(0.0f);
    EXPECT_NEAR(o.lfo.rate(), 1.0, 1e-9);
}

TEST(Lfo, TempoSourceThatReportsNothingUsable) {
    Lfo lfo;  // no tempo source: 120
    lfo.bindParameters(param::kTremoloLfo);
    lfo.setSampleRate(kFs);
    lfo.setParameter(param::kTremoloSync, normalizedOf(20, 0, 30));
    EXPECT_NEAR(lfo.rate(), 2.0, 1e-9);
    // A zero, negative or NaN tempo keeps the last usable one rather than
    // stopping or reversing the phase.
    bool changed = true;
    for (double bad : {0.0, -100.0, std::nan("")}) {
        double bpm = bad;
        lfo.setTempoSource(&changed, &bpm);
        std::vector<float> out(256);
        lfo.render(out.data(), 256);
        EXPECT_NEAR(lfo.rate(), 2.0, 1e-9) << bad;
        for (float v : out) ASSERT_TRUE(v >= -1.01f && v <= 1.0f);
    }
}

TEST(Lfo, ShapesFollowThePhase) {
    Osc o;
    o.lfo.setParameter(param::kTremoloSpeed, 1.0f);  // 10.01 Hz
    // Triangle, from phase 0: -1 at phase 0, +1 at phase +-1.
    const float inc = o.lfo.increment();
    auto tri = o.render(3000);
    for (size_t k = 0; k < tri.size(); ++k) {
        double p = std::fmod(double(k + 1) * inc + 1.0, 2.0) - 1.0;
        ASSERT_NEAR(tri[k], 2 * (std::fabs(p) - 0.5), 2e-4) << k;
    }
    EXPECT_NEAR(*std::min_element(tri.begin(), tri.end()), -1.0f, 3 * inc);
    EXPECT_NEAR(*std::max_element(tri.begin(), tri.end()), 1.0f, 3 * inc);

    // Switching to the sine keeps the phase: the next value is cos(pi p) of
    // the phase where the triangle stopped.
    const float phase = o.lfo.phase();
    o.lfo.setParameter(param::kTremoloWave, 1.0f);
    EXPECT_EQ(o.lfo.phase(), phase);
    auto sine = o.render(8820);
    double lowest = 1.0;
    for (size_t k = 0; k < sine.size(); ++k) {
        double p = std::fmod(double(phase) + double(k + 1) * inc + 1.0, 2.0) - 1.0;
        ASSERT_NEAR(sine[k], std::cos(kPi * p), 2e-3) << k;  // tenth-power Taylor series
        lowest = std::min(lowest, double(sine[k]));
    }
    EXPECT_NEAR(lowest, -1.0018, 3e-4);
    EXPECT_NEAR(*std::max_element(sine.begin(), sine.end()), 1.0f, 1e-5f);
}

namespace {

// A tremolo at rest on a constant input of 1: the outputs are the gains.
struct Trem {
    Tremolo t;
    Trem(double depth, bool stereo, double wheelDepth = 0.0, float wheel = 0.0f) {
        t.bindParameters();
        t.setSampleRate(kFs);
        t.setParameter(param::kTremoloDepth, float(depth));
        t.setParameter(param::kTremoloMono, stereo ? 1.0f : 0.0f);
        t.setParameter(param::kTremoloOnOff, 1.0f);
        t.setParameter(param::kTremoloWheelDepth, float(wheelDepth));
        t.setParameter(param::kTremoloSpeed, 1.0f);  // 10 Hz, triangle
        EngineEvent wheelMove{0, EngineEvent::kController, 1, wheel, 0.0f};
        t.handleEvent(wheelMove);
    }
    void render(std::vector<float>& l, std::vector<float>& r, size_t n = 8820) {
        std::vector<float> in(n, 1.0f);
        l.resize(n);
        r.resize(n);
        t.process(in.data(), l.data(), r.data(), int32_t(n));
    }
};

}  // namespace

TEST(Tremolo, GainRanges) {
    struct Case { double depth, wheelDepth; float wheel; bool stereo; double lo, hi; };
    const Case cases[] = {
        {0.5, 0.0, 0.0f, false, 0.5, 1.0}, {1.0, 0.0, 0.0f, false, 0.0, 1.0},
        {1.0, 1.0, 1.0f, false, 0.0, 2.0}, {0.0, 1.0, 0.5f, false, 0.5, 1.0},
        {1.0, 0.0, 0.0f, true, 0.0, 2.0},  {0.25, 0.0, 0.0f, true, 0.75, 1.25},
        {1.0, 1.0, 1.0f, true, -1.0, 3.0},  // d = 2: nothing limits the stereo gains
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " wheel depth " << c.wheelDepth << " wheel "
                                        << c.wheel << (c.stereo ? " stereo" : " mono"));
        Trem tr(c.depth, c.stereo, c.wheelDepth, c.wheel);
        std::vector<float> l, r;
        tr.render(l, r);
        const double tol = 4 * tr.t.lfo().increment() * (c.depth + c.wheel * c.wheelDepth) + 1e-6;
        EXPECT_NEAR(*std::min_element(l.begin(), l.end()), c.lo, tol);
        EXPECT_NEAR(*std::max_element(l.begin(), l.end()), c.hi, tol);
        for (size_t k = 0; k < l.size(); ++k) {
            if (c.stereo) ASSERT_NEAR(l[k] + r[k], 2.0f, 1e-5f) << k;  // mirror images
            else ASSERT_EQ(l[k], r[k]) << k;
        }
    }
}

// A new depth (TremoloDepth or the wheel) is reached in a straight line over
// 5 ms: on the stereo gains 1 +- d l, sample by sample.
TEST(Tremolo, DepthMovesInAStraightLine) {
    for (bool byWheel : {false, true}) {
        SCOPED_TRACE(byWheel ? "wheel" : "depth");
        Trem tr(0.2, true, byWheel ? 0.6 : 0.0);
        tr.t.reset();  // at its depth, not on the way there
        std::vector<float> l, r;
        tr.render(l, r, 100);
        if (byWheel) tr.t.handleEvent({0, EngineEvent::kController, 1, 1.0f, 0});
        else tr.t.setParameter(param::kTremoloDepth, 0.8f);
        const double d1 = tr.t.depth();
        const float phase = tr.t.lfo().phase(), inc = tr.t.lfo().increment();
        tr.render(l, r, 400);
        const int n = int(std::lround(0.005 * kFs));
        for (int k = 0; k < 400; ++k) {
            float p = phase + inc * float(k + 1);
            if (p > 1.0f) p -= 2.0f;
            const double lfo = 2.0 * (std::fabs(p) - 0.5);
            const double d = k + 1 >= n ? d1 : 0.2 + (d1 - 0.2) * (k + 1) / n;
            ASSERT_NEAR(l[size_t(k)], 1.0 + d * lfo, 2e-5) << k;
        }
    }
}

TEST(Tremolo, WorksInPlaceOnItsInputAndFollowsTheSignal) {
    Trem a(0.7, true), b(0.7, true);
    std::vector<float> x(5000), l(5000), r(5000), rb(5000);
    for (size_t k = 0; k < x.size(); ++k) x[k] = float(std::sin(0.05 * double(k)));
    l = x;
    a.t.process(l.data(), l.data(), r.data(), 5000);  // input and left the same buffer
    std::vector<float> lb(5000);
    b.t.process(x.data(), lb.data(), rb.data(), 5000);
    EXPECT_EQ(l, lb);
    EXPECT_EQ(r, rb);
    for (size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(l[k] + r[k], 2 * x[k], 1e-5f);
}

TEST(Tremolo, ModWheelMovesDepthAndRateTogetherAndOtherEventsAreIgnored) {
    Trem tr(0.2, false, 0.6, 0.0f);
    tr.t.setParameter(param::kTremoloWheelSpeed, 1.0f);  // the oscillator's WheelSpeed
    const double rest = tr.t.lfo().rate();
    EXPECT_NEAR(tr.t.depth(), 0.2f, 1e-6f);

    const EngineEvent ignored[] = {
        {0, EngineEvent::kController, 64, 1.0f, 0}, {0, EngineEvent::kController, 7, 1.0f, 0},
        {0, EngineEvent::kNote, 1, 1.0f, 1.0f},     {0, EngineEvent::kAllNotesOff, 1, 1.0f, 0},
    };
    for (const auto& e : ignored) tr.t.handleEvent(e);
    EXPECT_NEAR(tr.t.depth(), 0.2f, 1e-6f);
    EXPECT_EQ(tr.t.lfo().rate(), rest);

    tr.t.handleEvent({0, EngineEvent::kController, 1, 0.5f, 0});
    EXPECT_NEAR(tr.t.depth(), 0.2f + 0.3f, 1e-6f);
    EXPECT_NEAR(tr.t.lfo().rate(), rest + 5.0, 1e-6);
}

TEST(EffectModules, BindTheirIdentitiesAndRouteByIndex) {
    Tremolo t;
    t.bindParameters();
    EXPECT_EQ(t.parameters().firstIndex(), param::kTremoloDepth);
    EXPECT_EQ(t.parameters().lastIndex(), param::kPressureTremoloDepth);
    EXPECT_EQ(t.lfo().parameters().firstIndex(), param::kTremoloSpeed);
    EXPECT_TRUE(t.ownsParameter(param::kTremoloDepth) && t.ownsParameter(param::kTremoloWheelSpeed));
    EXPECT_FALSE(t.ownsParameter(param::kBw) || t.ownsParameter(param::kFilterOnOff));
    const char* names[] = {"TremoloDepth", "TremoloMono", "TremoloOnOff", "TremoloWheelDepth",
                           "Speed", "Sync", "Wave", "WheelSpeed"};
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(t.findParameter(param::kTremoloDepth + i), nullptr);
        EXPECT_EQ(t.findParameter(param::kTremoloDepth + i)->name(), names[i]);
    }
    EXPECT_EQ(t.findParameter(param::kFilterOnOff), nullptr);
    EXPECT_EQ(t.getParameter(param::kFilterOnOff), 0.0f);
    t.setParameter(param::kFilterOnOff, 1.0f);  // not its own: nothing happens
    EXPECT_FALSE(t.isOn());

    // Defaults in normalised form; text goes through the record.
    EXPECT_NEAR(t.getParameter(param::kTremoloSpeed), 0.2f, 1e-6f);
    t.setParameterFromText(param::kTremoloSync, "21");
    EXPECT_EQ(t.lfo().syncIndex(), 21);
    EXPECT_EQ(t.findParameter(param::kTremoloSync)->displayText(), "21");
    t.setParameter(param::kTremoloSync, 0.51f);  // 15.3 rounds to 15
    EXPECT_EQ(t.lfo().syncIndex(), 15);
    t.setParameterFromText(param::kTremoloOnOff, "1");
    EXPECT_TRUE(t.isOn());

    // The filter applies its own values at once and hands its oscillator's to
    // its Lfo.
    ResonantFilter f;
    f.bindParameters();
    EXPECT_TRUE(f.ownsParameter(param::kFilterOnOff) && f.ownsParameter(param::kFilterWheelSpeed));
    EXPECT_FALSE(f.ownsParameter(param::kTremoloWheelSpeed) || f.ownsParameter(param::kLpGain));
    EXPECT_EQ(f.findParameter(param::kWheelCutoff)->name(), "WheelCutoff");
    EXPECT_EQ(f.findParameter(param::kFilterSpeed)->name(), "Speed");
    EXPECT_EQ(f.findParameter(param::kLpGain), nullptr);
    f.setParameterFromText(param::kQ, "4");
    EXPECT_FLOAT_EQ(f.damping(), 0.25f);
    f.setParameter(param::kQ, 0.0f);  // Q 1
    EXPECT_FLOAT_EQ(f.damping(), 1.0f);
    f.setParameterFromText(param::kFilterSync, "20");
    EXPECT_EQ(f.lfo().syncIndex(), 20);
    EXPECT_EQ(t.lfo().syncIndex(), 15);  // the tremolo's oscillator is another one
    f.setParameter(param::kFilterWave, 1.0f);
    EXPECT_TRUE(f.lfo().isSine());
    EXPECT_EQ(f.getParameter(param::kFilterWave), 1.0f);
    EXPECT_EQ(f.getParameter(param::kLpGain), 0.0f);
    f.setParameter(param::kLpGain, 1.0f);  // not its own: nothing happens
    EXPECT_FALSE(f.isOn());
}
