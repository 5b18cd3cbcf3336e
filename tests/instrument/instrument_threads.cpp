// Parameters set on other threads while the engine renders, and a sound state
// that recovers from a fault instead of rendering NaN for good.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "instrument/SoundTestUtil.h"

using namespace soundtest;

namespace {

// Held legal settings peak near 300 (16 voices at velocity 127 with every
// gain, the drive, the shelves and the filter's resonance at their tops);
// with every control jumping between its ends at every block the resonating
// filter, caught by a cutoff jump, reaches about a thousand. The engine takes
// a state beyond 1e4 for broken. A torn coefficient pair reached 1e6 and far
// beyond within a few blocks.
constexpr float kLegalBound = 1.0e4f;

std::vector<TimedEvent> sixteenNotes(int32_t frame) {
    std::vector<TimedEvent> notes;
    for (int32_t n = 0; n < 16; ++n) notes.push_back(noteOn(frame, 36 + 4 * n, 127));
    return notes;
}

// An empty block: what was handed over is applied, nothing is rendered.
void settle(Varuzi& e) {
    float* out[2] = {nullptr, nullptr};
    e.processReplacing(nullptr, out, 0);
}

bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

TEST(VaruziThreads, ParameterJumpsFromTwoThreadsKeepTheOutputBounded) {
    Varuzi e;
    prepare(e);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> changes{0};
    // One thread jumps every parameter between its ends; the other hammers the
    // decays and the fundamental's gain, the values whose coefficients tear.
    std::thread everything([&] {
        for (int round = 0; !stop.load(std::memory_order_relaxed); ++round) {
            for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) e.setParameter(i, float((round + i) & 1));
            changes.fetch_add(Varuzi::kParameterCount, std::memory_order_relaxed);
        }
    });
    std::thread decays([&] {
        for (int round = 0; !stop.load(std::memory_order_relaxed); ++round) {
            const float v = float(round & 1);
            e.setParameter(param::kHDecay, v);
            e.setParameter(param::kFDecay, 1.0f - v);
            e.setParameter(param::kFGain, v);
            e.setParameterFromText(param::kHDecay, round & 2 ? "0" : "1");
            changes.fetch_add(4, std::memory_order_relaxed);
        }
    });

    const int32_t blocks[] = {256, 1, 64, 4096, 7, 512, 128};
    int64_t frames = 0, badSamples = 0, rendered = 0;
    float peakSeen = 0.0f;
    std::vector<float> l(4096), r(4096);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (size_t b = 0; std::chrono::steady_clock::now() < until; ++b) {
        const int32_t n = blocks[b % (sizeof(blocks) / sizeof(blocks[0]))];
        if (frames % 8192 < n) {  // the notes again every 8192 frames (Voices cuts them)
            EngineEventList list;
            for (const TimedEvent& t : sixteenNotes(0)) list.push_back(t.event);
            e.processEvents(list, n);
        }
        float* out[2] = {l.data(), r.data()};
        e.processReplacing(nullptr, out, n);
        for (int32_t k = 0; k < n; ++k) {
            for (float v : {l[size_t(k)], r[size_t(k)]}) {
                if (!std::isfinite(v) || std::fabs(v) >= kLegalBound) ++badSamples;
                else peakSeen = std::max(peakSeen, std::fabs(v));
            }
        }
        frames += n;
        ++rendered;
    }
    stop = true;
    everything.join();
    decays.join();
    EXPECT_EQ(badSamples, 0) << "peak of the good ones " << peakSeen << " in " << frames << " frames";
    EXPECT_GT(rendered, 100);
    EXPECT_GT(changes.load(), 10000);
    EXPECT_GT(peakSeen, 0.01f) << "it played";

    // Afterwards the instrument plays as a fresh one does.
    Varuzi fresh;
    fresh.setupModules();
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) e.setParameter(i, fresh.getParameter(i));
    const Stereo after = renderBlocks(e, {noteOn(0, 60)}, 8192, 256);
    EXPECT_TRUE(allFinite(after.left));
    EXPECT_GT(peak(after.left), 1e-2);
}

TEST(VaruziThreads, ValuesAnswerAtOnceAndReachTheSoundAtTheNextBlock) {
    Varuzi e;
    prepare(e);
    std::thread other([&] {
        e.setParameter(param::kHDecay, 1.0f);
        e.setParameterFromText(param::kCutoff, "300");
    });
    other.join();
    // Queries answer on any thread at once; the voices still hold the old value.
    EXPECT_EQ(e.getParameterDisplay(param::kHDecay), "1.00");
    EXPECT_EQ(e.getParameterDisplay(param::kCutoff), "300.00");
    EXPECT_NE(e.voice(9).hDecay, 1.0f);
    settle(e);
    for (int32_t v = 0; v < Varuzi::kVoiceCount; ++v) EXPECT_EQ(e.voice(v).hDecay, 1.0f) << v;
    EXPECT_EQ(e.filterModule().findParameter(param::kCutoff)->value(), 300.0f);
}

template <class Change>
void breakState(PianoVoice& v, Change change) {
    PianoVoice::LaneState s;
    v.exportLaneState(s);
    change(s);
    v.importLaneState(s);
    // An import is no change to the lanes, which still hold the sound state:
    // setting the rate again (the same rate) advances the voice's revision, so
    // that they gather the broken state as they would after any change.
    v.setSampleRate(44100.0);
}

TEST(VaruziRecovery, ABrokenStateIsClearedAtTheBlockEndAndTheNextNoteSounds) {
    struct Case {
        const char* what;
        void (*breakIt)(PianoVoice&);
    };
    // The voice's state is broken through the same export and import the
    // voice lanes use.
    const Case cases[] = {
        {"resonator NaN", [](PianoVoice& v) { breakState(v, [](PianoVoice::LaneState& s) { s.banks[0].y1[0] = std::numeric_limits<float>::quiet_NaN(); }); }},
        {"resonator absurd", [](PianoVoice& v) { breakState(v, [](PianoVoice::LaneState& s) { s.banks[1].y2[2] = 1.0e9f; }); }},
        {"envelope infinite", [](PianoVoice& v) { breakState(v, [](PianoVoice::LaneState& s) { s.envelope.level = std::numeric_limits<float>::infinity(); }); }},
        {"lowpass NaN", [](PianoVoice& v) { breakState(v, [](PianoVoice::LaneState& s) { s.lowpass.y1 = std::numeric_limits<float>::quiet_NaN(); }); }},
    };
    for (const Case& c : cases)
    for (const Varuzi::VoiceLayout layout : {Varuzi::VoiceLayout::kLanes, Varuzi::VoiceLayout::kOneAtATime}) {
        SCOPED_TRACE(layout == Varuzi::VoiceLayout::kLanes ? "voices in lanes" : "voices one at a time");
        Varuzi e;
        e.setVoiceLayout(layout);
        prepare(e);
        // The filter on, the tremolo on in stereo: every effect takes the fault.
        e.setParameter(param::kFilterOnOff, 1.0f);
        e.setParameter(param::kTremoloOnOff, 1.0f);
        e.setParameter(param::kTremoloMono, 1.0f);
        renderBlocks(e, {noteOn(0, 48)}, 2048, 256);
        ASSERT_EQ(e.allocator().heldList().size(), 1) << c.what;
        const int32_t voice = e.allocator().heldList()[0].voice;
        c.breakIt(e.voice(voice));

        // The block that carries the fault out (as NaN, or as a burst where the
        // drive's clamp takes the NaN), then nothing of it.
        renderBlocks(e, {}, 256, 256);
        const Stereo next = renderBlocks(e, {}, 256, 256);
        EXPECT_TRUE(allFinite(next.left) && allFinite(next.right)) << c.what;
        EXPECT_TRUE(e.voice(voice).finished()) << c.what;
        EXPECT_TRUE(e.allocator().heldList().empty()) << c.what << ": the silenced voice is free again";

        const Stereo played = renderBlocks(e, {noteOn(0, 60)}, 4096, 256);
        EXPECT_TRUE(allFinite(played.left) && allFinite(played.right)) << c.what;
        EXPECT_GT(peak(played.left), 1e-2) << c.what;
    }
}

TEST(VaruziRecovery, ResumeClearsTheEffectsAtTheNextBlock) {
    Varuzi e;
    prepare(e);
    e.setParameter(param::kTremoloOnOff, 1.0f);  // tremolo on
    e.setParameter(param::kFilterOnOff, 1.0f);   // filter on
    renderBlocks(e, {noteOn(0, 60)}, 4096, 256);
    const float phase = e.tremoloModule().lfo().phase();
    ASSERT_NE(phase, 0.0f);
    e.resume();
    EXPECT_EQ(e.tremoloModule().lfo().phase(), phase) << "nothing changes on the calling thread";
    settle(e);
    EXPECT_EQ(e.tremoloModule().lfo().phase(), 0.0f);
    EXPECT_EQ(e.filterModule().lfo().phase(), 0.0f);
    EXPECT_EQ(e.filterModule().smoothedCutoff(), e.filterModule().findParameter(param::kCutoff)->value());
}
