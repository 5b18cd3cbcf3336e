// The switchable effects inside the engine: while they are off their state
// stands still; while nothing sounds their oscillators run on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/VoiceEnvelope.h"
#include "instrument/SoundTestUtil.h"
#include "instrument/Varuzi.h"

namespace {

struct Engine {
    std::unique_ptr<Varuzi> v = std::make_unique<Varuzi>();
    Engine() {
        v->setSampleRate(44100.0);
        v->setupModules();
        for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) v->setLoadedParameter(i, v->getParameter(i));
        v->setParameter(param::kTremoloOnOff, 1.0f);  // tremolo on
        v->setParameter(param::kFilterOnOff, 1.0f);   // filter on
    }
    void render(int32_t frames, std::vector<EngineEvent> events = {}) {
        EngineEventList list(events.begin(), events.end());
        v->processEvents(list, frames);
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        float* out[2] = {l.data(), r.data()};
        v->processReplacing(nullptr, out, frames);
    }
    float tremoloPhase() { return v->tremoloModule().lfo().phase(); }
    float filterPhase() { return v->filterModule().lfo().phase(); }
    float glide() { return v->filterModule().smoothedCutoff(); }
};

}  // namespace

TEST(EngineEffects, SwitchedOffTheyStandStillAndResumeCleared) {
    Engine e;
    e.render(512, {{0, EngineEvent::kNote, 60, 1.0f, 1.0f}});
    e.v->setParameter(param::kCutoff, 0.2f);  // a cutoff to glide towards
    e.render(512);
    const float tremolo = e.tremoloPhase(), filter = e.filterPhase(), glide = e.glide();
    EXPECT_NE(tremolo, 0.0f);
    EXPECT_NE(filter, 0.0f);
    EXPECT_GT(glide, e.v->filterModule().findParameter(param::kCutoff)->value());  // on its way down

    // Switched off while the note sounds: nothing of theirs moves.
    e.v->setParameter(param::kTremoloOnOff, 0.0f);
    e.v->setParameter(param::kFilterOnOff, 0.0f);
    e.render(2048);
    EXPECT_EQ(e.tremoloPhase(), tremolo);
    EXPECT_EQ(e.filterPhase(), filter);
    EXPECT_EQ(e.glide(), glide);

    // On again: the oscillators go on from where they stood; the filter
    // starts afresh at its cutoff, with nothing of the old signal in it.
    e.v->setParameter(param::kTremoloOnOff, 1.0f);
    e.v->setParameter(param::kFilterOnOff, 1.0f);
    e.render(512);
    EXPECT_NEAR(e.tremoloPhase(), tremolo + 512 * e.v->tremoloModule().lfo().increment(), 1e-5f);
    EXPECT_NEAR(e.glide(), e.v->filterModule().findParameter(param::kCutoff)->value(), 1e-3f);
}

// While nothing sounds, the switched-on oscillators run on as if they were
// heard (a note after a rest finds them where a continuous render would), and
// the chain's state is clear.
TEST(EngineEffects, InSilenceTheOscillatorsRunOn) {
    Engine quiet, heard;
    quiet.render(4096);
    quiet.render(100);
    heard.render(4196, {{0, EngineEvent::kNote, 60, 0.01f, 1.0f}});
    EXPECT_NE(quiet.tremoloPhase(), 0.0f);
    EXPECT_EQ(quiet.tremoloPhase(), heard.tremoloPhase());
    EXPECT_EQ(quiet.filterPhase(), heard.filterPhase());
    EXPECT_EQ(quiet.v->filterModule().stateLevel(), 0.0f);
}

namespace {

using namespace soundtest;

// Every switchable effect on and moving: stereo tremolo and a resonant filter
// swept by its oscillator, both moved by the wheel, shelves away from 0 dB.
void colourful(Varuzi& v) {
    prepare(v);
    const std::pair<int32_t, float> settings[] = {
        // tremolo
        {param::kTremoloDepth, 0.4f}, {param::kTremoloMono, 1.0f}, {param::kTremoloOnOff, 1.0f},
        {param::kTremoloWheelDepth, 0.5f}, {param::kTremoloSpeed, 0.5f}, {param::kTremoloWheelSpeed, 0.5f},
        // filter
        {param::kFilterOnOff, 1.0f}, {param::kCutoff, 0.45f}, {param::kQ, 0.8f}, {param::kLfoDepth, 0.4f},
        {param::kWheelLfoDepth, 0.6f}, {param::kWheelCutoff, 0.7f}, {param::kFilterSpeed, 0.4f},
        // shelves
        {param::kLpGain, 0.7f}, {param::kHpGain, 0.4f},
    };
    for (const auto& s : settings) v.setParameter(s.first, s.second);
}

struct Played {
    Stereo out;
    int32_t firstEnd = 0;  // the end of the first block in which a voice finished
};

// Notes, the wheel swept up and down in steps of 4 frames, note offs and a
// rest long enough for the chain to ring out; automation of Gain, the tremolo
// depth, the shelves and the cutoff at frames every block size shares.
Played playMoving(int32_t block) {
    auto v = std::make_unique<Varuzi>();
    colourful(*v);
    std::vector<TimedEvent> events = {noteOn(0, 48, 90), noteOn(1000, 60, 110), noteOn(2052, 67, 70),
                                      noteOff(30000, 48), noteOff(30000, 60), noteOff(30000, 67),
                                      noteOn(70000, 72, 100), noteOff(74000, 72)};
    for (int32_t f = 400; f < 40000; f += 4 * 37) events.push_back(controller(f, 1, (f / 148) % 128));
    const std::pair<int32_t, float> automation[] = {
        {param::kGain, 0.3f}, {param::kTremoloDepth, 0.9f}, {param::kLpGain, 0.2f}, {param::kHpGain, 0.9f},
        {param::kCutoff, 0.6f},
    };
    Played p;
    int32_t sounding = 0;
    p.out = renderBlocks(*v, events, 100000, block, [&](int32_t pos, int32_t n) {
        const int32_t end = pos + n;
        int32_t now = 0;
        for (int32_t i = 0; i < Varuzi::kVoiceCount; ++i) now += v->voice(i).finished() ? 0 : 1;
        if (now < sounding && p.firstEnd == 0) p.firstEnd = end;
        sounding = now;
        if (end % 4096 != 0) return;
        const auto& a = automation[(end / 4096) % 5];
        v->setParameter(a.first, a.second + 0.05f * static_cast<float>((end / 4096) % 3));
    });
    return p;
}

}  // namespace

// The wheel reaches the filter and the tremolo at its own frame and the
// automation at its own block boundary, so the host's block size changes
// nothing but the rounding of floats. A voice ends at the end of the render
// call in which its envelope falls below the finishing level, so from the
// first voice's end on the renders differ by what a voice still sounds there.
TEST(EngineEffects, OutputDoesNotDependOnTheBlockSize) {
    const Played reference = playMoving(4096);
    double peakValue = 0.0;
    for (float x : reference.out.left) peakValue = std::max(peakValue, std::fabs(double(x)));
    ASSERT_GT(peakValue, 0.05);
    for (int32_t block : {4, 64, 256}) {
        SCOPED_TRACE(block);
        const Played p = playMoving(block);
        ASSERT_GT(p.firstEnd, 35000);
        double worst = 0.0, worstAfter = 0.0;
        size_t at = 0;
        for (size_t k = 0; k < p.out.left.size(); ++k) {
            const double d = std::max(std::fabs(double(p.out.left[k]) - reference.out.left[k]),
                                      std::fabs(double(p.out.right[k]) - reference.out.right[k]));
            if (k < static_cast<size_t>(p.firstEnd)) {
                if (d > worst) worst = d, at = k;
            } else {
                worstAfter = std::max(worstAfter, d);
            }
        }
        EXPECT_LE(worst, 1e-6 * peakValue) << "at frame " << at;
        EXPECT_LT(worstAfter, VoiceEnvelope::kFinishLevel);
    }
}

namespace {

// A short note with the shortest release into the filter at 200 Hz and Q 10,
// unswept, tremolo off.
void ringing(Varuzi& v) {
    prepare(v);
    const std::pair<int32_t, float> settings[] = {
        {param::kRelease, 0.0f}, {param::kFilterOnOff, 1.0f}, {param::kCutoff, 0.34f}, {param::kQ, 1.0f},
        {param::kLfoDepth, 0.0f}, {param::kWheelLfoDepth, 0.0f}, {param::kWheelCutoff, 0.5f},
    };
    for (const auto& s : settings) v.setParameter(s.first, s.second);
}

double largestStep(const std::vector<float>& x, size_t from, size_t to) {
    double step = 0.0;
    for (size_t k = std::max<size_t>(from, 1); k < to; ++k) step = std::max(step, std::fabs(double(x[k]) - x[k - 1]));
    return step;
}

}  // namespace

// When the last voice ends, the filter rings on until its own state has died
// away, then the chain rests, cleared: no step where the voice ends or where
// the chain stops, and nothing of the old note in the next one.
TEST(EngineEffects, TheTailRingsOutAndLeavesNothingBehind) {
    auto v = std::make_unique<Varuzi>();
    ringing(*v);
    int32_t voiceEnd = 0;
    const int32_t second = 2 * 44100;
    const Stereo out = renderBlocks(*v, {noteOn(0, 50, 100), noteOff(2000, 50), noteOn(second, 50, 1)}, 3 * 44100,
                                    256, [&](int32_t pos, int32_t n) {
                                        if (voiceEnd == 0 && pos > 0 && v->voice(15).finished()) voiceEnd = pos + n;
                                    });
    ASSERT_GT(voiceEnd, 2000);
    ASSERT_LT(voiceEnd, second);
    // The voice's end is not the chain's: the filter goes on ringing.
    const size_t end = static_cast<size_t>(voiceEnd);
    double before = 0.0, after = 0.0;
    for (size_t k = end - 256; k < end; ++k) before = std::max(before, std::fabs(double(out.left[k])));
    for (size_t k = end; k < end + 256; ++k) after = std::max(after, std::fabs(double(out.left[k])));
    EXPECT_GT(before, 1e-3);
    EXPECT_GT(after, 0.3 * before);
    // No step anywhere in the tail larger than the ringing's own.
    const double ringStep = largestStep(out.left, 2000, end);
    EXPECT_LE(largestStep(out.left, end - 256, static_cast<size_t>(second)), ringStep);
    // It decays to silence and stops there, well before the next note.
    size_t last = end;
    for (size_t k = end; k < static_cast<size_t>(second); ++k)
        if (out.left[k] != 0.0f) last = k;
    EXPECT_LT(last, static_cast<size_t>(second) - 4410);
    EXPECT_LT(std::fabs(out.left[last]), 1e-5);

    // The soft second note sounds as on an instance that never played the first.
    auto fresh = std::make_unique<Varuzi>();
    ringing(*fresh);
    const Stereo alone = renderBlocks(*fresh, {noteOn(second, 50, 1)}, 3 * 44100, 256);
    double worst = 0.0, level = 0.0;
    for (size_t k = static_cast<size_t>(second); k < out.left.size(); ++k) {
        worst = std::max(worst, std::fabs(double(out.left[k]) - alone.left[k]));
        level = std::max(level, std::fabs(double(alone.left[k])));
    }
    EXPECT_GT(level, 1e-4);
    EXPECT_LT(worst, 1e-3 * level);
}

// Gain moves to a new value in a straight line over 5 ms: the output is the
// constant-gain render times that line, sample for sample.
TEST(EngineEffects, GainReachesANewValueInAStraightLine) {
    auto moved = std::make_unique<Varuzi>(), steady = std::make_unique<Varuzi>();
    prepare(*moved);
    prepare(*steady);
    const float g0 = moved->linearGain();
    const int32_t change = 1024;
    const Stereo a = renderBlocks(*moved, {noteOn(0, 60, 110)}, 4096, 64, [&](int32_t pos, int32_t n) {
        if (pos + n == change) moved->setParameter(param::kGain, 0.9f);
    });
    const Stereo b = renderBlocks(*steady, {noteOn(0, 60, 110)}, 4096, 64);
    const float g1 = moved->linearGain();
    ASSERT_GT(g1, 2.0f * g0);
    const int32_t n = static_cast<int32_t>(std::lround(0.005 * 44100.0));
    for (int32_t k = 0; k < 4096; ++k) {
        if (std::fabs(b.left[k]) < 1e-3f) continue;
        const double g = k < change ? g0 : k >= change + n ? g1 : g0 + (g1 - g0) * (k - change + 1) / double(n);
        ASSERT_NEAR(a.left[k] / b.left[k], g / g0, 1e-4) << k;
    }
}
