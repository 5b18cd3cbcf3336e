// Parameter changes stamped with a frame inside the block: where they land,
// how they order among the block's events, and what queries answer after.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ParameterTable.h"
#include "instrument/SoundTestUtil.h"

using namespace soundtest;

namespace {

TimedEvent change(int32_t frame, int32_t index, float normalized) {
    return {frame, parameterChange(0, index, normalized)};
}

/// An engine playing a chord from frame 0, with `setup` values handed over
/// (as a program would) before the first block.
struct Playing {
    Varuzi engine;
    explicit Playing(const std::vector<std::pair<int32_t, float>>& setup = {}, double rate = 44100.0) {
        prepare(engine, rate);
        for (const auto& [index, value] : setup) engine.setParameter(index, value);
    }
    Stereo render(std::vector<TimedEvent> events, int32_t frames, int32_t block) {
        for (int32_t note : {48, 55, 64, 71}) events.push_back(noteOn(0, note));
        return renderBlocks(engine, events, frames, block);
    }
};

/// The first frame at which the two renders differ, or the length.
size_t firstDifference(const Stereo& a, const Stereo& b) {
    for (size_t k = 0; k < a.left.size(); ++k)
        if (a.left[k] != b.left[k] || a.right[k] != b.right[k]) return k;
    return a.left.size();
}

struct StampCase {
    const char* what;
    int32_t index;
    float from, to;  // normalised
    std::vector<std::pair<int32_t, float>> setup;
};

const StampCase kStampCases[] = {
    {"Gain", param::kGain, 0.6f, 0.9f, {}},
    {"LpGain", param::kLpGain, 0.5f, 1.0f, {}},
    {"HpGain", param::kHpGain, 1.0f, 0.0f, {}},
    {"Cutoff, filter on", param::kCutoff, 0.5f, 0.1f, {{param::kFilterOnOff, 1.0f}}},
    {"Q, filter on", param::kQ, 0.5f, 1.0f, {{param::kFilterOnOff, 1.0f}}},
    {"Drive, a voice value", param::kDrive, 1.0f, 0.2f, {}},
};

}  // namespace

// A change at frame k leaves frames before k exactly as a change to the value
// already there does (the same cut of the block), and alters frame k itself.
TEST(VaruziAutomation, AStampedChangeActsFromItsFrameAndNotBefore) {
    constexpr int32_t kFrames = 6000;
    constexpr int32_t kAt = 1234;
    for (const StampCase& c : kStampCases) {
        for (double rate : {44100.0, 96000.0}) {
            for (int32_t block : {1, 3, 64, 511, 1234, 4096}) {
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(rate) + " Hz, block " + std::to_string(block));
                std::vector<std::pair<int32_t, float>> setup = c.setup;
                setup.emplace_back(c.index, c.from);
                Playing same(setup, rate), moved(setup, rate);
                const Stereo a = same.render({change(kAt, c.index, c.from)}, kFrames, block);
                const Stereo b = moved.render({change(kAt, c.index, c.to)}, kFrames, block);
                ASSERT_GT(peak(a.left), 0.01);
                EXPECT_EQ(firstDifference(a, b), static_cast<size_t>(kAt));
                EXPECT_NEAR(moved.engine.getParameter(c.index), c.to, 1e-6f) << "queries answer the stamped value";
            }
        }
    }
}

// A value only the effect chain or the output reads cuts the chain at its
// frame but not the voices, which render on to the next event that reaches
// them: a change to the value already there is, bit for bit, no change at all.
TEST(VaruziAutomation, ChangesTheVoicesDoNotReadLeaveTheirRenderWhole) {
    constexpr int32_t kTremoloOn = 19;
    const struct {
        const char* what;
        int32_t index;
        std::vector<std::pair<int32_t, float>> setup;
    } cases[] = {
        {"Gain", param::kGain, {}},
        {"LpGain", param::kLpGain, {}},
        {"Cutoff, filter on", param::kCutoff, {{param::kFilterOnOff, 1.0f}}},
        {"TremoloOnOff, tremolo on", kTremoloOn, {{kTremoloOn, 1.0f}}},
        {"VeloDepth", param::kVeloDepth, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Playing plain(c.setup), cut(c.setup);
        plain.engine.applyPendingParameters();
        const float value = plain.engine.getParameter(c.index);
        const Stereo a = plain.render({}, 3000, 2048);
        const Stereo b = cut.render({change(1001, c.index, value), change(1003, c.index, value)}, 3000, 2048);
        ASSERT_GT(peak(a.left), 0.01);
        EXPECT_EQ(firstDifference(a, b), a.left.size());
    }
}

// Past the gain's 5 ms ramp the output is the unchanged one scaled by exactly
// the ratio of the two gains.
TEST(VaruziAutomation, AStampedGainScalesTheOutputByTheRatioOfTheGains) {
    constexpr int32_t kAt = 700;
    Playing same, moved;
    const Stereo a = same.render({}, 4096, 512);
    const Stereo b = moved.render({change(kAt, param::kGain, 0.9f)}, 4096, 512);
    const Parameter* gain = moved.engine.getParameterRecord(param::kGain);
    const double ratio = std::pow(10.0, (gain->valueFor(0.9f) - gain->valueFor(0.6f)) / 20.0);
    const size_t settled = kAt + static_cast<size_t>(std::ceil(0.005 * 44100.0)) + 1;
    for (size_t k = settled; k < a.left.size(); k += 37) EXPECT_NEAR(b.left[k], a.left[k] * ratio, 1e-5) << k;
    for (size_t k = 0; k < static_cast<size_t>(kAt); ++k) ASSERT_EQ(b.left[k], a.left[k]) << k;
}

// Each of several changes to one parameter in a block acts from its own
// frame: with the first n changes the render departs exactly at the n-th
// frame from the one whose n-th change keeps the value already there.
TEST(VaruziAutomation, SeveralChangesToOneParameterInABlockEachLandOnTheirFrame) {
    const int32_t frames[] = {90, 200, 201, 480};
    const float values[] = {1.0f, 0.0f, 0.7f, 0.2f};
    for (int32_t block : {512, 4096}) {
        for (size_t n = 0; n < 4; ++n) {
            SCOPED_TRACE("block " + std::to_string(block) + ", change " + std::to_string(n));
            std::vector<TimedEvent> kept, moved;
            for (size_t i = 0; i < n; ++i) kept.push_back(change(frames[i], param::kLpGain, values[i]));
            moved = kept;
            kept.push_back(change(frames[n], param::kLpGain, n == 0 ? 0.5f : values[n - 1]));
            moved.push_back(change(frames[n], param::kLpGain, values[n]));
            Playing a, b;
            EXPECT_EQ(firstDifference(a.render(kept, 1024, block), b.render(moved, 1024, block)),
                      static_cast<size_t>(frames[n]));
        }
    }
}

// Stamped changes order with the other events as the render orders them: one
// out of time order acts where the render already is, one past the block's end
// (or past the engine's limit) at its end, just before the next block.
TEST(VaruziAutomation, OutOfOrderAndLateChangesActLikeOtherEvents) {
    using List = std::vector<EngineEvent>;
    const EngineEvent note = noteOn(0, 60).event;
    EngineEvent lateNote = note;
    lateNote.frame = 300;
    struct Case {
        const char* what;
        List given;             // the first of two 512-frame blocks
        List sameFirst, sameSecond;  // the same sound, events in time order
    } cases[] = {
        {"an earlier frame after a later one acts at the later",
         {lateNote, parameterChange(100, param::kGain, 0.9f)},
         {lateNote, parameterChange(300, param::kGain, 0.9f)},
         {}},
        {"past the block's end acts before the next block",
         {note, parameterChange(700, param::kLpGain, 1.0f)},
         {note},
         {parameterChange(0, param::kLpGain, 1.0f)}},
        {"past the engine's limit as well",
         {parameterChange(-5, param::kFilterOnOff, 1.0f), note, parameterChange(100000, param::kCutoff, 0.1f)},
         {parameterChange(0, param::kFilterOnOff, 1.0f), note},
         {parameterChange(0, param::kCutoff, 0.1f)}},
        {"an unknown index or a NaN value changes nothing (the block is cut there all the same)",
         {note, parameterChange(50, param::kParameterCount, 1.0f), parameterChange(50, -1, 1.0f),
          parameterChange(60, param::kLpGain, std::nanf(""))},
         {note, parameterChange(50, param::kLpGain, 0.5f), parameterChange(60, param::kLpGain, 0.5f)},
         {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> outs[2];
        for (int which = 0; which < 2; ++which) {
            Varuzi e;
            prepare(e);
            outs[which].assign(1024, 0.0f);
            std::vector<float> right(1024);
            for (int b = 0; b < 2; ++b) {
                List events = which == 0 ? (b == 0 ? c.given : List{}) : (b == 0 ? c.sameFirst : c.sameSecond);
                float* out[2] = {outs[which].data() + 512 * b, right.data() + 512 * b};
                if (!events.empty()) e.processEvents(events, 512);
                e.processReplacing(nullptr, out, 512);
            }
        }
        ASSERT_GT(peak(outs[1]), 0.01);
        EXPECT_EQ(outs[0], outs[1]);
    }
}

// The any-thread path and the stamped one share the value queries answer: a
// value set before the block is applied at its start, the stamped one at its
// frame and answered after; one set after that wins at the next block.
TEST(VaruziAutomation, HandedOverAndStampedValuesAgreeWithQueries) {
    Varuzi e;
    prepare(e);
    std::vector<float> l(256), r(256);
    float* out[2] = {l.data(), r.data()};
    e.setParameter(param::kLpGain, 0.25f);
    EngineEventList events = {parameterChange(100, param::kLpGain, 0.75f)};
    e.processEvents(events, 256);
    EXPECT_NEAR(e.getParameter(param::kLpGain), 0.25f, 1e-6f) << "not applied before its block";
    e.processReplacing(nullptr, out, 256);
    EXPECT_NEAR(e.getParameter(param::kLpGain), 0.75f, 1e-6f);
    EXPECT_EQ(e.equaliserModule().lpGainDb(), 7.5f);
    EXPECT_EQ(e.getParameterDisplay(param::kLpGain), "7.50");
    e.setParameter(param::kLpGain, 0.5f);
    e.processReplacing(nullptr, out, 256);
    EXPECT_EQ(e.equaliserModule().lpGainDb(), 0.0f);
    EXPECT_NEAR(e.getParameter(param::kLpGain), 0.5f, 1e-6f);
}

// The tail covers what the engine really plays after the last note ends
// (measured to the frame where the output falls to exact zeros, the chain at
// rest) and follows the values and the rate. It is a bound from full scale,
// so it may overstate: by little where the release dominates, by more where
// the filter rings (its state starts below full scale), and most where the
// oscillator sweeps a low cutoff (the bound takes the lowest it reaches).
TEST(VaruziTail, TheTailCoversTheRingOutAfterTheLastNote) {
    constexpr int32_t kRelease = 13;
    constexpr int32_t kLfoDepth = 28;
    struct Case {
        const char* what;
        double rate;
        std::vector<std::pair<int32_t, float>> values;
        double overstatement;  // the most the tail may exceed the ring-out by, as a factor
    } cases[] = {
        {"defaults", 44100.0, {}, 1.2},
        {"defaults at 96 kHz", 96000.0, {}, 1.2},
        {"shortest release", 44100.0, {{kRelease, 0.0f}}, 1.5},
        {"long release", 44100.0, {{kRelease, 0.6f}}, 1.2},
        {"filter on, default values", 48000.0, {{param::kFilterOnOff, 1.0f}}, 1.5},
        {"filter on, low and sharp", 44100.0, {{param::kFilterOnOff, 1.0f}, {param::kCutoff, 0.0f}, {param::kQ, 1.0f}, {kLfoDepth, 0.0f}}, 2.5},
        {"filter on, low and sharp, swept", 44100.0, {{param::kFilterOnOff, 1.0f}, {param::kCutoff, 0.0f}, {param::kQ, 1.0f}}, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Varuzi e;
        prepare(e, c.rate);
        for (const auto& [index, value] : c.values) e.setParameter(index, value);
        constexpr int32_t kOff = 4000;
        const int32_t frames = kOff + static_cast<int32_t>(4.0 * c.rate);
        const Stereo out = renderBlocks(e, {noteOn(0, 40, 127), noteOff(kOff, 40)}, frames, 512);
        size_t last = out.left.size();
        while (last > 0 && out.left[last - 1] == 0.0f && out.right[last - 1] == 0.0f) --last;
        ASSERT_LT(last, out.left.size()) << "rests before the end of the render";
        const int32_t rang = static_cast<int32_t>(last) - kOff;
        const int32_t tail = e.getTailFrames();
        EXPECT_GE(tail, rang);
        EXPECT_LE(tail, c.overstatement * rang);
    }
}
