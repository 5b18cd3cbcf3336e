// Controllers ridden in 7-bit steps: the ramps join the steps into one line,
// so the ride leaves no sidebands on what it controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "EffectsTestUtil.h"
#include "dsp/Fft.h"
#include "effects/LinearRamp.h"
#include "effects/LowCut.h"
#include "effects/ResonantFilter.h"
#include "effects/ShelfEq.h"
#include "engine/ParameterTable.h"
#include "instrument/LowCutEqPass.h"
#include "instrument/Varuzi.h"
#include "../instrument/SoundTestUtil.h"

using namespace effectstest;

namespace {

constexpr double kFs = 44100.0;
constexpr int32_t kWindow = 32768;


// The power of x[from, from + kWindow) farther than `guard` Hz from the
// carrier, in dB re the whole (a Blackman-Harris window: its leakage lies
// 92 dB down).
double sidebandsDb(const std::vector<float>& x, size_t from, double carrier, double guard) {
    std::vector<std::complex<double>> a(kWindow);
    for (int32_t k = 0; k < kWindow; ++k) {
        const double t = 2.0 * kPi * k / (kWindow - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[static_cast<size_t>(k)] = w * static_cast<double>(x[from + static_cast<size_t>(k)]);
    }
    dsp::fft(a.data(), a.size());
    double side = 0.0, all = 0.0;
    for (int32_t b = 0; b <= kWindow / 2; ++b) {
        const double p = std::norm(a[static_cast<size_t>(b)]);
        all += p;
        if (std::fabs(b * kFs / kWindow - carrier) > guard) side += p;
    }
    return 10.0 * std::log10(side / all);
}

// A sine through `stage` in blocks of `interval` samples; before each block
// the controller moves one step of 1/127 (`step(n)` for the n-th step), as
// a 7-bit fader ridden evenly does. The blocks after the first ten are measured.
double rideSidebands(const MonoStage& stage, const std::function<void(int)>& step, double carrier,
                     int32_t interval) {
    const int32_t settle = 10 * interval;
    std::vector<float> out(static_cast<size_t>(settle + kWindow));
    const double w = 2.0 * kPi * carrier / kFs;
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(0.5 * std::sin(w * static_cast<double>(i)));
    int n = 0;
    for (size_t start = 0; start < out.size(); start += static_cast<size_t>(interval)) {
        step(n++);
        stage(out.data() + start, static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(interval), out.size() - start)));
    }
    return sidebandsDb(out, static_cast<size_t>(settle), carrier, 0.5 * kFs / interval);
}

// Step intervals: a host's 256-frame blocks, 10 ms and 50 ms per step.
constexpr int32_t kIntervals[] = {256, 441, 2205};

}  // namespace

// The ramp on its own, as Gain and the shelves use it: a carrier scaled by
// the ramped value. Steps of plain 5 ms ramps with pauses between them leave
// sidebands 40-odd dB down; joined ones, none above -70 dB.
TEST(ControllerRide, JoinedRampsLeaveNoSidebands) {
    for (int32_t interval : kIntervals) {
        for (bool joined : {false, true}) {
            LinearRamp ramp(LinearRamp::framesFor(0.005, kFs));
            if (joined) ramp.setRideLength(LinearRamp::framesFor(LinearRamp::kRideSeconds, kFs));
            ramp.jump(0.3f);
            float target = 0.3f;
            auto stage = [&](float* b, int32_t frames) {
                const int32_t m = ramp.movingFrames(frames);
                float g = ramp.value();
                for (int32_t k = 0; k < m; ++k) {
                    g += ramp.step();
                    b[k] *= g;
                }
                ramp.advanced(g, m);
                for (int32_t k = m; k < frames; ++k) b[k] *= ramp.value();
                ramp.passed(frames);
            };
            const double db = rideSidebands(stage, [&](int) { ramp.follow(target += 0.004f); }, 1000.0, interval);
            if (joined) {
                EXPECT_LT(db, -70.0) << interval;
            } else if (interval > 2 * ramp.length()) {
                EXPECT_GT(db, -60.0) << interval;  // what the joining mends
            }
        }
    }
}

// The modules, each ridden in 1/127 steps of its parameter's range at a
// frequency where the value acts: the shelves' gains (alone, and in the
// engine's pass with the low cut), the filter's cutoff and Q (with the
// filter's resonance near the carrier).
TEST(ControllerRide, ShelvesCutoffAndQLeaveNoSidebands) {
    struct Case {
        const char* what;
        int32_t index;
        float from;
        double carrier;
        bool pass;
    };
    const Case cases[] = {{"LpGain", param::kLpGain, 0.3f, 80.0, false},
                          {"HpGain", param::kHpGain, 0.3f, 6000.0, false},
                          {"LpGain in the pass", param::kLpGain, 0.3f, 80.0, true},
                          {"HpGain in the pass", param::kHpGain, 0.3f, 6000.0, true},
                          {"Cutoff", param::kCutoff, 0.2f, 600.0, false},
                          {"Q", param::kQ, 0.2f, 900.0, false}};
    for (const Case& c : cases) {
        for (int32_t interval : kIntervals) {
            SCOPED_TRACE(std::string(c.what) + " every " + std::to_string(interval));
            ShelfEq eq;
            eq.bindParameters();
            eq.setSampleRate(kFs);
            LowCut cut;
            cut.setSampleRate(kFs);
            ResonantFilter filter;
            bool loading = false;
            filter.bindParameters();
            filter.setSampleRate(kFs);
            filter.setLoadingFlag(&loading);
            loading = true;
            filter.setParameter(param::kFilterOnOff, 1.0f);
            filter.setParameterFromText(param::kLfoDepth, "0");
            filter.setParameterFromText(param::kCutoff, "900");
            filter.setParameterFromText(param::kQ, "4");
            loading = false;
            ModuleParameters& module = c.index == param::kLpGain || c.index == param::kHpGain
                                           ? static_cast<ModuleParameters&>(eq)
                                           : static_cast<ModuleParameters&>(filter);
            module.setParameter(c.index, c.from);
            MonoStage stage = [&](float* b, int32_t n) {
                if (&module != &eq) filter.process(b, n);
                else if (c.pass) processLowCutAndEq(cut, eq, b, nullptr, n);
                else eq.process(b, n);
            };
            const double db = rideSidebands(
                stage, [&](int n) { module.setParameter(c.index, c.from + static_cast<float>(n) / 127.0f); },
                c.carrier, interval);
            EXPECT_LT(db, -70.0);
        }
    }
}

// Gain through the engine: a held note ridden in 1/127 steps of Gain every
// 10 ms, against the same note unridden. Their ratio, the gain itself, runs
// on one straight line from step to step once the ride is under way.
TEST(ControllerRide, EngineGainRidesOnOneLine) {
    using namespace soundtest;
    constexpr int32_t kInterval = 441, kSteps = 40;
    std::vector<TimedEvent> ride;
    ride.push_back(noteOn(0, 60, 100));
    std::vector<TimedEvent> flat = ride;
    Varuzi a, b;
    prepare(a);
    prepare(b);
    const float from = 0.6f;
    a.setParameter(param::kGain, from);
    b.setParameter(param::kGain, from);
    // The ride goes in stamped parameter changes, as a host's automation.
    const int32_t frames = kInterval * (kSteps + 2);
    std::vector<float> gains(static_cast<size_t>(frames), 0.0f);
    Stereo flatOut, rideOut;
    flatOut = renderBlocks(b, flat, frames, kInterval);
    rideOut.left.assign(static_cast<size_t>(frames), 0.0f);
    rideOut.right = rideOut.left;
    EngineEventList list;
    for (int32_t s = 0; s * kInterval < frames; ++s) {
        list.clear();
        if (s == 0) {
            EngineEvent e = ride[0].event;
            list.push_back(e);
            a.processEvents(list, kInterval);
        }
        if (s > 0 && s <= kSteps) a.setParameter(param::kGain, from + static_cast<float>(s) / 127.0f);
        float* outs[2] = {rideOut.left.data() + s * kInterval, rideOut.right.data() + s * kInterval};
        a.processReplacing(nullptr, outs, kInterval);
    }
    // From the third step on, the gain moves one step per interval on a line
    // through the targets: g(k) = g(s) + (g(s + 1) - g(s)) (k - s T) / T.
    double worst = 0.0;
    for (int32_t s = 3; s < kSteps - 1; ++s) {
        for (int32_t k = s * kInterval; k < (s + 1) * kInterval; ++k) {
            const double f = flatOut.left[static_cast<size_t>(k)];
            if (std::fabs(f) < 0.02 * peak(flatOut.left)) continue;
            gains[static_cast<size_t>(k)] = static_cast<float>(rideOut.left[static_cast<size_t>(k)] / f);
        }
    }
    // A least-squares line through the measured gains of each step, and the
    // slopes of neighbouring steps equal: one line.
    std::vector<double> slopes;
    for (int32_t s = 3; s < kSteps - 1; ++s) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
        for (int32_t k = s * kInterval; k < (s + 1) * kInterval; ++k) {
            const double g = gains[static_cast<size_t>(k)];
            if (g == 0.0) continue;
            const double x = k - s * kInterval;
            sx += x, sy += g, sxx += x * x, sxy += x * g, n += 1;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double icept = (sy - slope * sx) / n;
        for (int32_t k = s * kInterval; k < (s + 1) * kInterval; ++k) {
            const double g = gains[static_cast<size_t>(k)];
            if (g != 0.0) worst = std::max(worst, std::fabs(g - (icept + slope * (k - s * kInterval))) / g);
        }
        slopes.push_back(slope);
    }
    EXPECT_LT(worst, 1e-4) << "within each step: a line";
    for (size_t i = 1; i < slopes.size(); ++i)
        EXPECT_NEAR(slopes[i], slopes[i - 1], 0.05 * std::fabs(slopes[i - 1])) << "steps " << i + 2 << " and " << i + 3;
}
