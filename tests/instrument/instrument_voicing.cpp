// The engine's velocity range and key spread, through the whole chain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SoundTestUtil.h"
#include "engine/ParameterTable.h"
#include "instrument/Varuzi.h"

namespace {

using namespace soundtest;

constexpr double kFs = 44100.0;

using Settings = std::vector<std::pair<param::Id, const char*>>;

Stereo play(const Settings& settings, const std::vector<TimedEvent>& events, double seconds, int32_t block = 256) {
    Varuzi engine;
    prepare(engine, kFs);
    for (const auto& s : settings) engine.setParameterFromText(s.first, s.second);
    applyAll(engine);
    return renderBlocks(engine, events, static_cast<int32_t>(seconds * kFs), block);
}

double rms(const std::vector<float>& x, size_t from = 0) {
    double e = 0.0;
    for (size_t k = from; k < x.size(); ++k) e += static_cast<double>(x[k]) * x[k];
    return std::sqrt(e / static_cast<double>(x.size() - from));
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace

TEST(EngineVelocity, RangeFollowsItsFormulaWhereTheDriveIsLinear) {
    // VeloDepth 1, linear curve: value = velocity / 127. The excitation goes
    // as value^2 and the level behind the drive as 10^(-range (1 - value) / 20).
    for (const char* range : {"0", "20", "40"}) {
        SCOPED_TRACE(range);
        const Settings s = {{param::kVeloDepth, "1"}, {param::kVeloCurve, "0"}, {param::kVeloRange, range},
                            {param::kDrive, "0.25"}, {param::kFGain, "1"}, {param::kHGain, "0"}};
        const double soft = rms(play(s, {noteOn(0, 60, 20)}, 0.3).left);
        const double hard = rms(play(s, {noteOn(0, 60, 127)}, 0.3).left);
        const double v = 20.0 / 127.0;
        const double expected = 40.0 * std::log10(v) - std::stod(range) * (1.0 - v);
        EXPECT_NEAR(db(soft / hard), expected, 0.3);
    }
}

TEST(EngineVelocity, HardDriveKeepsThirtyDecibelsOfRange) {
    // Driven into saturation the excitation alone gives little; the level
    // behind the drive still spreads velocity 20 to 127 over 30 dB.
    auto range = [](const char* veloRange) {
        const Settings s = {{param::kVeloDepth, "1"}, {param::kVeloCurve, "log"}, {param::kVeloRange, veloRange},
                            {param::kDrive, "1.5"}, {param::kFGain, "4"}};
        return db(rms(play(s, {noteOn(0, 60, 127)}, 0.3).left) / rms(play(s, {noteOn(0, 60, 20)}, 0.3).left));
    };
    EXPECT_LT(range("0"), 20.0);
    EXPECT_GE(range("40"), 30.0);
}

TEST(EngineSpread, LeftPlusRightIsTheMixWithoutSpreadThroughEveryStage) {
    const std::vector<TimedEvent> chord = {noteOn(0, 28), noteOn(0, 43), noteOn(0, 60), noteOn(0, 79),
                                           noteOn(0, 100), noteOn(100, 36), noteOff(9000, 43), noteOn(9100, 43)};
    const std::vector<std::pair<const char*, Settings>> chains = {
        {"plain", {}},
        {"equaliser and filter swept",
         {{param::kLpGain, "9"}, {param::kHpGain, "-6"}, {param::kFilterOnOff, "on"}, {param::kCutoff, "800"},
          {param::kQ, "4"}, {param::kLfoDepth, "600"}, {param::kFilterSpeed, "0.8"}}},
        {"tremolo mono", {{param::kTremoloOnOff, "on"}, {param::kTremoloDepth, "0.8"}, {param::kTremoloSpeed, "0.8"}}},
        {"tremolo stereo",
         {{param::kTremoloOnOff, "on"}, {param::kTremoloDepth, "0.8"}, {param::kTremoloSpeed, "0.8"},
          {param::kTremoloMono, "stereo"}}},
    };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.first);
        Settings spread = chain.second;
        spread.push_back({param::kSpread, "1"});
        // Blocks of odd lengths: the side keeps step with the mix across them.
        const Stereo a = play(chain.second, chord, 0.5, 97), b = play(spread, chord, 0.5, 97);
        double peak = 0.0, side = 0.0, mid = 0.0;
        for (size_t k = 0; k < a.left.size(); ++k) {
            peak = std::max(peak, std::fabs(static_cast<double>(a.left[k]) + a.right[k]));
            side += std::pow(0.5 * (static_cast<double>(b.left[k]) - b.right[k]), 2.0);
            mid += std::pow(0.5 * (static_cast<double>(b.left[k]) + b.right[k]), 2.0);
        }
        ASSERT_GT(peak, 0.01);
        for (size_t k = 0; k < a.left.size(); ++k)
            ASSERT_NEAR(b.left[k] + b.right[k], a.left[k] + a.right[k], 2e-6 * peak) << k;
        EXPECT_GT(10.0 * std::log10(side / mid), -20.0);  // and it is wide
    }
}

TEST(EngineSpread, KeysPanByTheirDistanceFromMiddleC) {
    // Left (1 + w), right (1 - w), w = -Spread (key - 60) / 36 within [-1, 1].
    struct Case {
        int key;
        const char* spread;
        double w;
    };
    for (const Case c : {Case{36, "1", 24.0 / 36.0}, Case{84, "0.5", -12.0 / 36.0}, Case{100, "0.75", -0.75},
                         Case{60, "1", 0.0}}) {
        SCOPED_TRACE(c.key);
        const Stereo out = play({{param::kSpread, c.spread}}, {noteOn(0, c.key)}, 0.2);
        const double ratio = rms(out.left) / rms(out.right);
        EXPECT_NEAR(db(ratio), db((1.0 + c.w) / (1.0 - c.w)), 0.01);
    }
    // Spread 0: the channels are the same, sample for sample.
    const Stereo mono = play({}, {noteOn(0, 36), noteOn(0, 96)}, 0.2);
    EXPECT_EQ(mono.left, mono.right);
}

TEST(EngineSpread, MixTurnsMonoAgainOnceTheSpreadSoundHasRungOut) {
    // A spread note rung out, Spread back at 0: the next note renders as on
    // an engine that never had a spread, both channels the same.
    Varuzi used;
    prepare(used, kFs);
    used.setParameterFromText(param::kSpread, "1");
    applyAll(used);
    renderBlocks(used, {noteOn(0, 30), noteOff(2000, 30)}, static_cast<int32_t>(3.0 * kFs), 256);
    used.setParameterFromText(param::kSpread, "0");
    applyAll(used);
    const Stereo after = renderBlocks(used, {noteOn(0, 84)}, static_cast<int32_t>(0.2 * kFs), 256);
    const Stereo fresh = play({}, {noteOn(0, 84)}, 0.2);
    EXPECT_EQ(after.left, after.right);
    EXPECT_EQ(after.left, fresh.left);
}
