#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/CpuFeatures.h"
#include "voice/PianoVoice.h"
#include "voice/PitchTable.h"
#include "voice/VoiceLanes.h"

namespace {

// A product rounded to float through memory: optimised x87 code may keep it
// in extended precision otherwise.
float asFloat(float v) {
    const volatile float stored = v;
    return stored;
}

constexpr double kFs = 44100.0;
// SSE arithmetic: the lanes agree bit for bit; x87: within float rounding.
constexpr bool kExact =
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0
    true;
#else
    false;
#endif

struct Voice {
    VoiceCommon common;
    PianoVoice v;
    explicit Voice(bool simd = false, double rate = kFs) {
        v.setCommon(&common);
        v.setSampleRate(rate);
        v.bindParameters();
        v.setUseSimd(simd);
    }
    void start(int note, float value = 1.0f) {
        EngineEvent e;
        e.number = note;
        e.value = value;
        e.gate = 1.0f;
        v.noteEvent(e);
    }
    void stop() { v.noteEvent(EngineEvent{}); }
    std::vector<float> render(int n) {
        std::vector<float> out(static_cast<size_t>(n), 0.0f);
        v.render(out.data(), n);
        return out;
    }
};

}  // namespace

TEST(PitchTable, EntriesAndTheFormulaBelowIt) {
    EXPECT_NEAR(pitchtable::table()[0], 8.175f, 1e-6f);
    EXPECT_NEAR(pitchtable::table()[6900], 439.96f, 0.005f);
    EXPECT_NEAR(pitchtable::table()[8100], 2.0f * pitchtable::table()[6900], 1e-3f);
    EXPECT_NEAR(pitchtable::frequency(-1200), 8.175f / 2.0f, 1e-6f);
    EXPECT_NEAR(pitchtable::frequency(-2400), 8.175f / 4.0f, 1e-6f);
    EXPECT_NEAR(pitchtable::frequency(-1), 8.175 * std::pow(2.0, -1.0 / 1200.0), 1e-6);
    EXPECT_NEAR(pitchtable::frequency(15200), 8.175 * std::pow(2.0, 15200.0 / 1200.0), 0.05);
}

TEST(PianoVoice, PartialLayoutAndTuning) {
    Voice t;
    t.start(69);
    const float f = t.v.fundamental();
    EXPECT_EQ(f, pitchtable::table()[6900]);
    const double ratio = std::pow(2.0, 3102.0 / 1200.0);  // Detune 0
    const auto& b0 = t.v.bank(0).state();
    const auto& b1 = t.v.bank(1).state();
    const auto& b2 = t.v.bank(2).state();
    EXPECT_EQ(b0.frequency[0], f);
    EXPECT_FALSE(b0.enabled[1]);
    EXPECT_FALSE(b0.enabled[2]);
    EXPECT_NEAR(b0.frequency[3], f * ratio, 1e-3);
    EXPECT_NEAR(b1.frequency[0], f * ratio, 1e-3);
    const float factors[] = {17.56f, 34.42f, 56.9f, 85.0f, 118.72f, 158.06f, 158.06f};
    const float got[] = {b1.frequency[1], b1.frequency[2], b1.frequency[3], b2.frequency[0],
                         b2.frequency[1], b2.frequency[2], b2.frequency[3]};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(got[i], asFloat(factors[i] * f)) << i;
    }
    // Gains and decays of the table of partials (HGain and HDecay defaults).
    const float hg = t.v.hGain, hd = t.v.hDecay;
    EXPECT_EQ(b0.gain[0], t.v.fGain);
    EXPECT_EQ(b0.gain[3], hg);
    EXPECT_EQ(b1.gain[0], 0.0f);
    EXPECT_EQ(b1.gain[1], 0.5f * hg);
    EXPECT_EQ(b2.gain[3], asFloat(0.008f * hg));
    EXPECT_EQ(b0.decay[0], t.v.fDecay);
    EXPECT_EQ(b1.decay[2], asFloat(0.5f * hd));
    EXPECT_EQ(b2.decay[1], asFloat(0.25f * hd));
    // Velocity value v excites with v squared.
    Voice half;
    half.start(60, 0.5f);
    EXPECT_EQ(half.v.bank(1).state().pending[0], 0.25f);

    // High notes lose the partials above 0.49 fs: the 17.56 partial goes
    // above about 1230 Hz at 44.1 kHz.
    Voice high;
    high.start(86);  // 1174.6 Hz
    EXPECT_TRUE(high.v.bank(1).state().enabled[1]);
    high.start(87);  // 1244.5 Hz
    EXPECT_FALSE(high.v.bank(1).state().enabled[1]);
    EXPECT_FALSE(high.v.bank(2).state().enabled[0]);
}

TEST(PianoVoice, TuningChangesWaitForTheNextNote) {
    Voice t;
    t.start(60);
    const float before = t.v.bank(0).state().frequency[0];
    t.v.setParameter(param::kCoarse, 1.0f);    // Coarse +24
    t.v.setParameter(param::kFineTune, 1.0f);  // FineTune +100
    t.v.setParameter(param::kDetune, 1.0f);    // Detune 50
    EXPECT_EQ(t.v.bank(0).state().frequency[0], before);
    EXPECT_NEAR(t.common.partialRatio, std::pow(2.0, 3152.0 / 1200.0), 1e-12);
    t.start(60);
    EXPECT_EQ(t.v.fundamental(), pitchtable::table()[6000 + 2400 + 100]);
    EXPECT_NEAR(t.v.bank(1).state().frequency[0], t.v.fundamental() * t.common.partialRatio, 1e-2);
    // Coarse -24 on note 0: below the table, on the table's formula.
    t.v.setParameter(param::kCoarse, 0.0f);
    t.v.setParameter(param::kFineTune, 0.5f);
    t.start(0);
    EXPECT_NEAR(t.v.fundamental(), 8.175f / 4.0f, 1e-6f);
}

TEST(PianoVoice, OnsetFadeReachesOneAtThe46thSample) {
    for (bool simd : {false, true}) {
        if (simd && !probeCpu().sse) continue;
        Voice t(simd);
        t.start(60);
        t.render(45);
        EXPECT_LT(t.v.onsetRamp(), 1.0f);
        t.render(1);
        EXPECT_EQ(t.v.onsetRamp(), 1.0f);
    }
}

TEST(PianoVoice, GainsSelectThePartials) {
    // HGain 0: only the fundamental rings; FGain 0: only the others.
    Voice onlyF;
    onlyF.v.setParameter(param::kHGain, 0.0f);
    EXPECT_EQ(onlyF.v.bank(0).state().maskedGain[3], 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(onlyF.v.bank(1).state().maskedGain[i], 0.0f);
        EXPECT_EQ(onlyF.v.bank(2).state().maskedGain[i], 0.0f);
    }
    EXPECT_GT(onlyF.v.bank(0).state().maskedGain[0], 0.0f);
    Voice onlyH;
    onlyH.v.setParameter(param::kFGain, 0.0f);
    EXPECT_EQ(onlyH.v.bank(0).state().maskedGain[0], 0.0f);
    EXPECT_GT(onlyH.v.bank(1).state().maskedGain[1], 0.0f);
    onlyH.start(60);
    const std::vector<float> out = onlyH.render(2048);
    double energy = 0.0;
    for (float x : out) energy += static_cast<double>(x) * x;
    EXPECT_GT(energy, 1e-6);
}

TEST(PianoVoice, EnvelopeParametersAndKeyHolding) {
    Voice t;
    t.v.setParameter(param::kRelease, 1.0f);  // Release 1: 80 dB in 10.0001 s
    EXPECT_NEAR(std::pow(static_cast<double>(t.v.envelope().state().releaseFactor), 10.0001 * kFs), 1e-4, 1e-5);
    t.v.setParameter(param::kTime, 0.0f);  // Time 0: 80 dB in 1 ms
    EXPECT_NEAR(std::pow(static_cast<double>(t.v.envelope().state().decayFactor), 0.001 * kFs), 1e-4, 1e-5);
    t.v.setParameter(param::kLevel, 0.0f);  // Level 0.001: held at 0.1
    EXPECT_EQ(t.v.envelope().state().floor, 0.1f);
    t.v.setParameter(param::kBw, 0.0f);  // Bw 0: cutoff at the key
    t.start(57);
    EXPECT_NEAR(t.v.lowpass().cutoff(), t.v.fundamental(), 1e-3);
    // A held key keeps the voice at the floor, never finished.
    for (int i = 0; i < 200; ++i) t.render(1024);
    EXPECT_FALSE(t.v.finished());
    EXPECT_EQ(t.v.envelope().level(), 0.1f);
    // With the pedal down a note-off only lifts the key.
    t.v.setSustain(true);
    t.stop();
    EXPECT_EQ(t.v.keyLevel(), 0.0f);
    EXPECT_EQ(t.v.envelope().stateKind(), VoiceEnvelope::kHolding);
    t.v.setSustain(false);
    t.stop();
    EXPECT_EQ(t.v.envelope().stateKind(), VoiceEnvelope::kReleasing);
}

// For each encoding; with the voices' parameters set (as a playing voice has
// them), and with their construction values (bank 1's first resonator then
// sounds, a layout that takes the all-resonator run).
void voicesInLanesMatchEachVoiceAlone(VoiceLanes::Encoding encoding, bool configured, double rate,
                                      bool voicing = false) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(encoding) << ", parameters set " << configured
                                    << ", rate " << rate << ", voicing " << voicing);
    // Eleven voices in three groups (one of them partly filled), started at
    // different times, over segments of every length from 1 to 9.
    constexpr int kCount = 11;
    VoiceCommon commonA, commonB;
    PianoVoice a[kCount], b[kCount];
    for (int i = 0; i < kCount; ++i) {
        for (PianoVoice* v : {&a[i], &b[i]}) {
            v->setCommon(v == &a[i] ? &commonA : &commonB);
            v->setUseSimd(true);
            v->setSampleRate(rate);
            if (!configured) continue;  // the construction values
            v->bindParameters();
            v->setParameter(param::kTime, 0.02f * i);  // Time: falls that cross the floor at different samples
            v->setParameter(param::kRelease, 0.01f * i);
            v->setParameter(param::kHGain, 0.5f);  // HGain: every partial audible
            if (!voicing) continue;
            // Key-scaled decays, darkening in some lanes of each group, the
            // velocity level and every voice's side.
            v->setParameter(param::kFKeyDecay, 0.4f);
            v->setParameter(param::kHKeyDecay, 0.6f);
            v->setParameter(param::kDarken, i % 3 == 0 ? 0.0f : 0.3f + 0.05f * i);
            v->setParameter(param::kDarkTime, 0.01f * i);
            v->setParameter(param::kVeloRange, 0.5f);
            v->setParameter(param::kSpread, 1.0f);
        }
    }
    VoiceLanes lanes;
    lanes.setEncoding(encoding);
    std::vector<float> ta(4096, 0.0f), tb(4096, 0.0f), sa(4096, 0.0f), sb(4096, 0.0f);
    float* const sideA = voicing ? sa.data() : nullptr;
    float* const sideB = voicing ? sb.data() : nullptr;
    int pos = 0;
    for (int step = 0; step < 120 && pos < 4000; ++step) {
        const int len = 1 + step % 9;
        if (step % 7 == 0) {
            const int i = (step / 7) % kCount;
            EngineEvent on;
            on.number = 30 + 6 * i;
            on.value = 0.3f + 0.05f * i;
            on.gate = 1.0f;
            a[i].noteEvent(on);
            b[i].noteEvent(on);
        }
        if (step % 11 == 5) {
            const int i = (step / 11) % kCount;
            a[i].noteEvent(EngineEvent{});
            b[i].noteEvent(EngineEvent{});
        }
        PianoVoice* list[kCount];
        int n = 0;
        for (int i = 0; i < kCount; ++i)
            if (!a[i].finished()) list[n++] = &a[i];
        lanes.render(list, n, ta.data() + pos, sideA ? sideA + pos : nullptr, len);
        for (int i = 0; i < kCount; ++i)
            if (!b[i].finished()) b[i].render(tb.data() + pos, sideB ? sideB + pos : nullptr, len);
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(a[i].finished(), b[i].finished()) << "voice " << i << " step " << step;
            ASSERT_EQ(a[i].envelope().stateKind(), b[i].envelope().stateKind());
            ASSERT_NEAR(a[i].envelope().level(), b[i].envelope().level(), kExact ? 0.0f : 1e-6f);
            // Each voice's own samples: its lowpass and every resonator that
            // contributes are exactly where rendering it alone leaves them.
            ASSERT_NEAR(a[i].lowpass().state().y1, b[i].lowpass().state().y1, kExact ? 0.0f : 1e-5f);
            ASSERT_NEAR(a[i].lowpass().state().darkY2, b[i].lowpass().state().darkY2, kExact ? 0.0f : 1e-5f);
            for (int bank = 0; bank < PianoVoice::kBanks; ++bank) {
                const ResonatorBank::State &sa = a[i].bank(bank).state(), &sb = b[i].bank(bank).state();
                for (int r = 0; r < 4; ++r) {
                    if (sb.maskedGain[r] == 0.0f) continue;
                    ASSERT_NEAR(sa.y1[r], sb.y1[r], kExact ? 0.0f : 1e-5f) << "voice " << i << " step " << step;
                    ASSERT_NEAR(sa.y2[r], sb.y2[r], kExact ? 0.0f : 1e-5f) << "voice " << i << " step " << step;
                }
            }
        }
        pos += len;
    }
    // The voices are summed in another order: equal within float rounding.
    float peak = 0.0f;
    for (int k = 0; k < pos; ++k) peak = std::max(peak, std::fabs(tb[k]));
    ASSERT_GT(peak, 0.01f);
    for (int k = 0; k < pos; ++k) ASSERT_NEAR(ta[k], tb[k], (kExact ? 2e-6f : 1e-5f) * peak) << "sample " << k;
    if (voicing) {
        float sidePeak = 0.0f;
        for (int k = 0; k < pos; ++k) sidePeak = std::max(sidePeak, std::fabs(sb[k]));
        ASSERT_GT(sidePeak, 0.1f * peak);
        for (int k = 0; k < pos; ++k) ASSERT_NEAR(sa[k], sb[k], (kExact ? 2e-6f : 1e-5f) * peak) << "side " << k;
    }
    // Then the voices that still sound, held for a second: the resonators no
    // voice hears (above 0.49 fs) never reach the output, whatever they do.
    PianoVoice* list[kCount];
    int n = 0;
    for (int i = 0; i < kCount; ++i)
        if (!a[i].finished()) list[n++] = &a[i];
    ASSERT_GT(n, 0);
    for (int32_t done = 0; done < static_cast<int32_t>(rate); done += 256) {
        std::fill(ta.begin(), ta.begin() + 256, 0.0f);
        std::fill(tb.begin(), tb.begin() + 256, 0.0f);
        lanes.render(list, n, ta.data(), 256);
        for (int i = 0; i < kCount; ++i)
            if (!b[i].finished()) b[i].render(tb.data(), 256);
        for (int k = 0; k < 256; ++k)
            ASSERT_NEAR(ta[k], tb[k], (kExact ? 2e-6f : 1e-5f) * peak) << "sample " << done + k;
    }
}

TEST(VoiceLanes, VoicesInLanesMatchEachVoiceAlone) {
    if (!probeCpu().sse) GTEST_SKIP();
    struct Case {
        bool configured;
        double rate;
    };
    for (VoiceLanes::Encoding encoding : {VoiceLanes::Encoding::kSse, VoiceLanes::Encoding::kAvx})
        for (const Case& c : {Case{true, kFs}, Case{false, kFs}, Case{false, 192000.0}}) {
            voicesInLanesMatchEachVoiceAlone(encoding, c.configured, c.rate);
            if (c.configured) voicesInLanesMatchEachVoiceAlone(encoding, c.configured, c.rate, true);
        }
}

// A note started on a sounding voice begins at once, exactly as on a silent
// voice; the old sound goes on beside it for 3 ms, faded out linearly, and
// then stops.
TEST(PianoVoice, StolenVoiceFadesOutWhileTheNewNoteStarts) {
    for (double rate : {44100.0, 96000.0}) {
        for (bool simd : {false, true}) {
            if (simd && !probeCpu().sse) continue;
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (simd ? "4-wide" : "scalar"));
            Voice stolen(simd, rate), fresh(simd, rate), old(simd, rate);
            stolen.start(48);
            old.start(48);
            stolen.render(1000);
            old.render(1000);
            fresh.render(1000);
            stolen.start(67);
            fresh.start(67);
            EXPECT_TRUE(stolen.v.fading());
            const int n = static_cast<int>(std::lround(PianoVoice::kFadeSeconds * rate));
            std::vector<float> a = stolen.render(2 * n);
            stolen.v.renderFade(a.data(), 2 * n);
            const std::vector<float> b = fresh.render(2 * n);
            const std::vector<float> continued = old.render(n);
            EXPECT_FALSE(stolen.v.fading());
            double oldPeak = 0.0;
            for (int k = 0; k < 2 * n; ++k) {
                const double faded = k < n ? continued[k] * (1.0 - double(k + 1) / n) : 0.0;
                ASSERT_NEAR(a[k] - b[k], faded, 1e-6) << "sample " << k;
                if (k < n) oldPeak = std::max(oldPeak, std::fabs(double(continued[k])));
            }
            EXPECT_GT(oldPeak, 0.05);  // there was something to fade
        }
    }
}

// recover ends everything at once, fade included, and the next note starts
// as on a fresh voice.
TEST(PianoVoice, RecoverClearsEveryStateAndTheFade) {
    Voice t, fresh;
    t.start(60);
    t.render(300);
    t.start(64);  // leaves a fade
    t.render(10);
    t.v.recover();
    EXPECT_TRUE(t.v.finished());
    EXPECT_FALSE(t.v.fading());
    t.start(72);
    fresh.start(72);
    const std::vector<float> a = t.render(500), b = fresh.render(500);
    for (int k = 0; k < 500; ++k) ASSERT_NEAR(a[k], b[k], 1e-6) << k;
}
