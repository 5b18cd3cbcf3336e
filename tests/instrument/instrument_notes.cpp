// Notes through the whole engine: pitch, velocity, sustain, all notes off,
// gain, block timing and the effect chain.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

#include "dsp/AntiDenormal.h"
#include "instrument/SoundTestUtil.h"
#include "voice/PitchTable.h"

using namespace soundtest;

// Counts every allocation in this test program, so that a test can require
// none during rendering. The replacements pair malloc with free, which the
// compiler cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<long> gAllocations{0};
}
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A clean fundamental: no other partials, a symmetric drive, no fall.
void pureFundamental(Varuzi& e) {
    e.setParameter(param::kHGain, 0.0f);    // HGain 0
    e.setParameter(param::kSym, 0.0f);      // Sym 0
    e.setParameter(param::kLevel, 1.0f);    // Level 1: holds at 1
    e.setParameter(param::kFGain, 0.005f);  // FGain small: the drive stays nearly linear
}

int sounding(Varuzi& e) {
    int n = 0;
    for (int i = 0; i < Varuzi::kVoiceCount; ++i) n += e.voice(i).finished() ? 0 : 1;
    return n;
}

}  // namespace

TEST(VaruziNotes, Note69SoundsAt43996HzAtEveryRate) {
    const double expected = 8.175 * std::pow(2.0, 5.75);
    EXPECT_NEAR(pitchtable::table()[6900], expected, 1e-3);
    EXPECT_NEAR(expected, 439.96, 0.01);
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (int coarse : {0, 12}) {
            Varuzi e;
            prepare(e, rate);
            pureFundamental(e);
            e.setParameter(param::kCoarse, (coarse + 24) / 48.0f);
            const int32_t frames = static_cast<int32_t>(rate * 1.5);
            const Stereo out = renderBlocks(e, {noteOn(0, 69)}, frames, 256);
            const double f = measureFrequency(out.left, rate, static_cast<size_t>(rate * 0.2), out.left.size());
            const double want = coarse == 0 ? expected : 2.0 * expected;
            EXPECT_NEAR(cents(f, want), 0.0, 0.1) << rate << " Hz, Coarse " << coarse << ": " << f;
        }
    }
}

TEST(VaruziNotes, FineTuneAndCoarseShiftTheNote) {
    struct Case {
        int note;
        float coarseNorm, fineNorm;
        double cents;  // relative to 100 * note
    } cases[] = {{69, 0.5f, 0.75f, 50.0}, {69, 0.5f, 0.25f, -50.0}, {57, 0.25f, 0.5f, -1200.0}, {45, 0.5f, 0.99f, 98.0}};
    for (const Case& c : cases) {
        Varuzi e;
        prepare(e);
        pureFundamental(e);
        e.setParameter(param::kCoarse, c.coarseNorm);
        e.setParameter(param::kFineTune, c.fineNorm);
        const Stereo out = renderBlocks(e, {noteOn(0, c.note)}, 44100 * 2, 512);
        const double want = 8.175 * std::pow(2.0, (100.0 * c.note + c.cents) / 1200.0);
        const double f = measureFrequency(out.left, 44100.0, 8820, out.left.size());
        EXPECT_NEAR(cents(f, want), 0.0, 0.1) << c.note << " " << c.cents << ": " << f;
    }
}

TEST(VaruziNotes, VelocityCurvesAndDepth) {
    struct Case {
        int curve;  // VeloCurve
        int velocity;
        double shaped;  // the curve's value for velocity / 127
    } cases[] = {{0, 64, 64.0 / 127.0}, {0, 127, 1.0}, {1, 64, (std::exp(64.0 / 127.0) - 1.0) / (std::exp(1.0) - 1.0)},
                 {2, 64, std::log2(64.0 / 127.0 + 1.0)}, {2, 32, std::log2(32.0 / 127.0 + 1.0)}};
    auto level = [](int curve, float depth, int velocity) {
        Varuzi e;
        prepare(e);
        pureFundamental(e);
        e.setParameter(param::kVeloCurve, curve / 2.0f);
        e.setParameter(param::kVeloDepth, depth);  // log curve: 1.0 is depth 1, 0.0 depth 0
        const Stereo out = renderBlocks(e, {noteOn(0, 57, velocity)}, 22050, 256);
        return rms(out.left, 4410, out.left.size());
    };
    const double full = level(0, 1.0f, 127);
    ASSERT_GT(full, 1e-4);
    for (const Case& c : cases) {
        // Velocity value v excites with v squared: amplitude follows v^2.
        EXPECT_NEAR(level(c.curve, 1.0f, c.velocity) / full, c.shaped * c.shaped, 2e-3)
            << "curve " << c.curve << " velocity " << c.velocity;
    }
    EXPECT_NEAR(std::log2(1.5), 0.585, 1e-3);
    // With depth 0 every note has value 1.
    EXPECT_NEAR(level(2, 0.0f, 10) / full, 1.0, 1e-3);
}

TEST(VaruziNotes, SustainHoldsKeysUpAndReleasesOnlyThem) {
    Varuzi e;
    prepare(e);
    renderBlocks(e, {noteOn(0, 60), noteOn(0, 64), controller(4, 64, 127), noteOff(8, 60)}, 256, 256);
    const int v60 = 15, v64 = 14;  // the back of free first
    EXPECT_TRUE(e.sustainOn());
    EXPECT_EQ(e.voice(v60).keyLevel(), 0.0f);
    EXPECT_NE(e.voice(v60).envelope().stateKind(), VoiceEnvelope::kReleasing);
    EXPECT_EQ(e.voice(v64).keyLevel(), 1.0f);
    renderBlocks(e, {controller(0, 64, 10)}, 64, 64);
    EXPECT_FALSE(e.sustainOn());
    EXPECT_EQ(e.voice(v60).envelope().stateKind(), VoiceEnvelope::kReleasing);
    EXPECT_NE(e.voice(v64).envelope().stateKind(), VoiceEnvelope::kReleasing);
    // The released voice finishes and returns to the free list.
    renderBlocks(e, {}, 44100, 512);
    EXPECT_TRUE(e.voice(v60).finished());
    EXPECT_FALSE(e.voice(v64).finished());
    EXPECT_EQ(e.allocator().freeList().back().voice, v60);
}

TEST(VaruziNotes, AllNotesOffReleasesAndForgets) {
    for (bool pedal : {false, true}) {
        Varuzi e;
        prepare(e);
        std::vector<TimedEvent> ev;
        for (int i = 0; i < 5; ++i) ev.push_back(noteOn(0, 50 + i));
        if (pedal) ev.push_back(controller(0, 64, 127));
        ev.push_back(allNotesOff(128));
        ev.push_back(noteOff(160, 52));  // finds nothing
        renderBlocks(e, ev, 256, 256);
        // The sounding voices ring on as released voices, oldest first; the
        // silent ones stay free.
        EXPECT_TRUE(e.allocator().heldList().empty());
        ASSERT_EQ(e.allocator().releasedList().size(), 5);
        EXPECT_EQ(e.allocator().freeList().size(), 11);
        for (int i = 0; i < 5; ++i) {
            const int v = 15 - i;
            EXPECT_EQ(e.allocator().releasedList()[i].voice, v);
            EXPECT_EQ(e.voice(v).keyLevel(), 0.0f);
            EXPECT_EQ(e.voice(v).envelope().stateKind() == VoiceEnvelope::kReleasing, !pedal) << v;
        }
        // A new note takes a silent voice, not one that still rings.
        renderBlocks(e, {noteOn(0, 70)}, 64, 64);
        ASSERT_EQ(e.allocator().heldList().size(), 1);
        EXPECT_LT(e.allocator().heldList()[0].voice, 11);
        EXPECT_EQ(e.allocator().releasedList().size(), 5);
    }
}

TEST(VaruziNotes, EventsAtFrameZeroTakeEffectBeforeTheFirstSample) {
    Varuzi e;
    prepare(e);
    // On, off and on again, all at frame 0: one segment after all three.
    const Stereo out = renderBlocks(e, {noteOn(0, 60), noteOff(0, 60), noteOn(0, 67)}, 64, 64);
    EXPECT_EQ(e.allocator().heldList().size(), 1);
    EXPECT_EQ(e.allocator().heldList()[0].note, 67);
    EXPECT_EQ(e.allocator().releasedList().size(), 1);
    const int first = e.useSse ? 0 : 1;  // the scalar banks start one sample later
    EXPECT_NE(out.left[static_cast<size_t>(first)], 0.0f);
}

TEST(VaruziNotes, GainMinimumIsSilenceAndMonoOutputsMatch) {
    Varuzi e;
    prepare(e);
    const Stereo loud = renderBlocks(e, {noteOn(0, 60)}, 2048, 256);
    EXPECT_GT(peak(loud.left), 1e-3);
    EXPECT_EQ(loud.left, loud.right);  // tremolo off: the same signal on both
    EXPECT_NEAR(e.linearGain(), std::pow(10.0, -8.8087 / 20.0), 1e-4);
    e.setParameter(param::kGain, 0.0f);
    e.applyPendingParameters();
    EXPECT_EQ(e.linearGain(), 0.0f);
    renderBlocks(e, {}, 256, 256);  // the gain's few milliseconds on the way down
    const Stereo quiet = renderBlocks(e, {}, 2048, 256);
    EXPECT_EQ(peak(quiet.left), 0.0);
    e.setParameter(param::kGain, 1.0f);
    e.applyPendingParameters();
    EXPECT_NEAR(e.linearGain(), std::pow(10.0, 6.0 / 20.0), 1e-5);
}

TEST(VaruziNotes, VoicesChangeIsTakenAtTheNextBlock) {
    Varuzi e;
    prepare(e);
    renderBlocks(e, {noteOn(0, 60), noteOn(0, 62)}, 64, 64);
    e.setParameter(param::kVoices, 0.0f);  // one voice
    EXPECT_EQ(e.getParameter(param::kVoices), 0.0f);  // answered at once
    EXPECT_EQ(e.allocator().polyphony(), 16);
    EXPECT_EQ(e.allocator().heldList().size(), 2);
    renderBlocks(e, {}, 64, 64);
    EXPECT_EQ(e.allocator().polyphony(), 1);
    EXPECT_EQ(e.renderedVoices(), 1);
    // Both notes sat on voices above the new count: they fade out.
    EXPECT_TRUE(e.allocator().heldList().empty());
    EXPECT_TRUE(e.voice(15).finished());
    EXPECT_TRUE(e.voice(15).fading());

    // Changes from another thread while blocks render: the last one wins.
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 0; i < 2000; ++i) e.setParameter(param::kVoices, static_cast<float>(i % 16) / 15.0f);
        e.setParameter(param::kVoices, 7.0f / 15.0f);
        done = true;
    });
    int rounds = 0;
    while (!done || rounds < 3) {
        renderBlocks(e, {noteOn(0, 40 + rounds % 40), noteOff(32, 40 + (rounds + 7) % 40)}, 64, 64);
        ++rounds;
        if (done) ++rounds;
    }
    ui.join();
    renderBlocks(e, {}, 64, 64);
    EXPECT_EQ(e.allocator().polyphony(), 8);
    EXPECT_EQ(e.getParameterDisplay(param::kVoices), "8");
}

TEST(VaruziNotes, RenderingDoesNotAllocate) {
    Varuzi e;
    prepare(e);
    e.setParameter(param::kTremoloOnOff, 1.0f);  // tremolo on
    e.setParameter(param::kFilterOnOff, 1.0f);   // filter on
    for (int layout = 0; layout < 2; ++layout) {
        e.setVoiceLayout(layout == 0 ? Varuzi::VoiceLayout::kLanes : Varuzi::VoiceLayout::kOneAtATime);
        std::vector<float> l(600), r(600);
        float* out[2] = {l.data(), r.data()};
        EngineEventList events;
        events.reserve(64);
        for (int block = 0; block < 50; ++block) {
            events.clear();
            for (int i = 0; i < 6; ++i) {
                EngineEvent on;
                on.frame = 4 * ((block * 13 + i * 40) % 150);
                on.number = 30 + (block * 7 + i * 11) % 60;
                on.value = 0.7f;
                on.gate = 1.0f;
                events.push_back(on);
                EngineEvent off = on;
                off.gate = 0.0f;
                off.number = 30 + (block * 5 + i * 3) % 60;
                events.push_back(off);
            }
            EngineEvent cc;
            cc.kind = EngineEvent::kController;
            cc.number = block % 2 ? 64 : 1;
            cc.value = (block % 3) / 2.0f;
            events.push_back(cc);
            // Automation stamped inside the block, every index in turn.
            events.push_back(parameterChange(4 * (block % 140), block % Varuzi::kParameterCount, (block % 5) * 0.25f));
            if (block % 10 == 9) {
                EngineEvent all;
                all.kind = EngineEvent::kAllNotesOff;
                events.push_back(all);
            }
            if (block == 20) e.setParameter(param::kVoices, 0.5f);
            e.processEvents(events, 600);
            const long before = gAllocations.load();
            e.processReplacing(nullptr, out, 577 - block);
            EXPECT_EQ(gAllocations.load(), before) << "block " << block;
        }
    }
}

TEST(VaruziNotes, BlockSizeDoesNotChangeTheOutput) {
    auto score = [] {
        std::vector<TimedEvent> ev;
        // Voices sound from the first block to the last: the effect modules
        // stand still in blocks without voices, which the block size moves.
        ev.push_back(noteOn(0, 30, 90));
        for (int i = 0; i < 10; ++i) ev.push_back(noteOn(4 * (30 + i * 97), 36 + i * 5, 40 + i * 8));
        ev.push_back(controller(2000, 64, 127));
        for (int i = 0; i < 10; ++i) ev.push_back(noteOff(4 * (700 + i * 50), 36 + i * 5));
        ev.push_back(controller(4 * 1500, 64, 0));
        ev.push_back(controller(4 * 1600, 1, 90));
        return ev;
    };
    // Only the drive's single-precision groups and double-precision tails
    // depend on the cuts. The anti-denormal offsets alternate in sign from
    // sample to sample, so they add the same samples at every block size (a
    // sign flipped per buffer would ring the high-Q low resonators with a
    // square wave at the block rate, some 45 dB below the notes).
    struct Mode {
        float offset;
        double tolerance;  // relative to the peak
    } modes[] = {{0.0f, kExactFloat ? 2e-5 : 2e-4}, {antidenormal::kOffset, kExactFloat ? 2e-5 : 2e-4}};
    // (x87 arithmetic keeps states in extended precision within a call and
    // rounds them to float between calls, so there the cuts move the rounding.)
    for (const Mode& mode : modes) {
        antidenormal::setOffset(mode.offset);
        for (bool voiced : {false, true})
        for (bool sse : {true, false}) {
            Stereo reference;
            double top = 0.0;
            for (int32_t block : {512, 64, 7, 1}) {
                Varuzi e;
                if (!sse) e.setUseSse(false);
                else if (!e.useSse) continue;
                prepare(e);
                e.setParameter(param::kTremoloOnOff, 1.0f);  // tremolo on: its oscillator must not depend on the blocks
                e.setParameter(param::kTremoloDepth, 0.5f);
                if (voiced) {
                    // The darkening stage and the side: states of their own
                    // carried from block to block.
                    e.setParameter(param::kDarken, 0.7f);
                    e.setParameter(param::kDarkTime, 0.05f);
                    e.setParameter(param::kSpread, 1.0f);
                    e.setParameter(param::kFKeyDecay, 0.5f);
                }
                const Stereo out = renderBlocks(e, score(), 12000, block);
                if (reference.left.empty()) {
                    reference = out;
                    top = peak(reference.left);
                    ASSERT_GT(top, 1e-3);
                    continue;
                }
                EXPECT_LE(maxAbsDiff(out.left, reference.left), mode.tolerance * top)
                    << (sse ? "sse" : "scalar") << " block " << block << " offset " << mode.offset << " voiced " << voiced;
                EXPECT_LE(maxAbsDiff(out.right, reference.right), mode.tolerance * top)
                    << (sse ? "sse" : "scalar") << " block " << block << " offset " << mode.offset << " voiced " << voiced;
            }
        }
    }
    antidenormal::setOffset(antidenormal::kOffset);
}

TEST(VaruziNotes, LongTailHoldsNoSubnormals) {
    // A held chord whose resonators ring out for 40 seconds under the
    // envelope's floor, then its release: without the offsets the resonator
    // states decay into the subnormal range (the control run shows it), with
    // them no state and no output sample gets there.
    auto subnormal = [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; };
    for (float offset : {0.0f, antidenormal::kOffset}) {
        antidenormal::setOffset(offset);
        for (bool sse : {true, false}) {
            Varuzi e;
            if (!sse) e.setUseSse(false);
            else if (!e.useSse) continue;
            prepare(e);
            std::vector<TimedEvent> ev;
            for (int i = 0; i < 16; ++i) ev.push_back(noteOn(0, 36 + 4 * i, 100));
            for (int i = 0; i < 16; ++i) ev.push_back(noteOff(44100 * 40, 36 + 4 * i));
            const Stereo out = renderBlocks(e, ev, 44100 * 41, 256);
            size_t badOut = 0;
            for (size_t k = 0; k < out.left.size(); ++k) badOut += subnormal(out.left[k]) || subnormal(out.right[k]);
            int badStates = 0;
            for (int v = 0; v < Varuzi::kVoiceCount; ++v) {
                PianoVoice& voice = e.voice(v);
                for (int b = 0; b < 3; ++b)
                    for (int i = 0; i < 4; ++i)
                        badStates += subnormal(voice.bank(b).state().y1[i]) + subnormal(voice.bank(b).state().y2[i]);
                badStates += subnormal(voice.lowpass().state().y1) + subnormal(voice.envelope().state().level);
            }
            SCOPED_TRACE(sse ? "sse" : "scalar");
            if (offset == 0.0f) {
                EXPECT_GT(badStates, 0);
            } else {
                EXPECT_EQ(badStates, 0);
                EXPECT_EQ(badOut, 0u);
            }
        }
    }
    antidenormal::setOffset(antidenormal::kOffset);
}

TEST(VaruziNotes, EffectChainIsWired) {
    Varuzi e;
    bool changed = false;
    double bpm = 120.0;
    e.setTempoSource(&changed, &bpm);
    prepare(e);
    // Stereo tremolo makes the two outputs differ.
    e.setParameter(param::kTremoloOnOff, 1.0f);
    e.setParameter(param::kTremoloMono, 1.0f);
    e.setParameter(param::kTremoloDepth, 1.0f);
    e.setParameter(param::kTremoloSync, 20.0f / 30.0f);  // Sync "1/4"
    const Stereo out = renderBlocks(e, {noteOn(0, 60)}, 4096, 256);
    EXPECT_GT(maxAbsDiff(out.left, out.right), 1e-4);
    EXPECT_NEAR(e.tremoloModule().lfo().rate(), 2.0, 1e-9);  // 120 bpm, one cycle per beat
    bpm = 60.0;
    renderBlocks(e, {}, 256, 256);
    EXPECT_NEAR(e.tremoloModule().lfo().rate(), 1.0, 1e-9);
    // A tempo source handed over after the set-up reaches the oscillators too.
    double other = 180.0;
    e.setTempoSource(&changed, &other);
    renderBlocks(e, {}, 256, 256);
    EXPECT_NEAR(e.tremoloModule().lfo().rate(), 3.0, 1e-9);
    // A loaded value reaches the filter as loaded: a Cutoff a program sets jumps.
    e.setLoadedParameter(param::kCutoff, 0.25f);
    e.applyPendingParameters();
    EXPECT_NEAR(e.filterModule().smoothedCutoff(), 694.57f, 0.01f);
    // The mod wheel reaches the tremolo and the filter.
    renderBlocks(e, {controller(0, 1, 127)}, 64, 64);
    EXPECT_NEAR(e.tremoloModule().lfo().wheel(), 1.0f, 1e-6f);
    // A block without sounding voices leaves the outputs at zero.
    Varuzi quiet;
    prepare(quiet);
    const Stereo none = renderBlocks(quiet, {}, 512, 256);
    EXPECT_EQ(peak(none.left), 0.0);
}

TEST(VaruziNotes, HeldVoicesNeverFinishAndReleasedOnesDo) {
    Varuzi e;
    prepare(e);
    renderBlocks(e, {noteOn(0, 48), noteOn(0, 72), noteOff(44100, 72)}, 44100 * 3, 1024);
    EXPECT_EQ(sounding(e), 1);
    EXPECT_FALSE(e.voice(15).finished());
    EXPECT_NEAR(e.voice(15).envelope().level(), e.voice(15).envelope().state().floor, 1e-6f);
}
