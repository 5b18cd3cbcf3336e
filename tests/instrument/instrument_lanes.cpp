// The vector-lane render of the voices against the one-voice-at-a-time
// render through each voice's own 4-wide kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "instrument/SoundTestUtil.h"

using namespace soundtest;

namespace {

std::vector<TimedEvent> busyScore() {
    std::vector<TimedEvent> ev;
    // Sixteen notes over the keyboard, starting at frames that are not
    // multiples of 4, so that segments of every length occur.
    for (int i = 0; i < 16; ++i) ev.push_back(noteOn(1 + i * 37, 24 + i * 6, 20 + i * 7));
    ev.push_back(controller(700, 64, 127));
    for (int i = 0; i < 8; ++i) ev.push_back(noteOff(900 + i * 13, 24 + i * 6));
    ev.push_back(controller(1500, 64, 0));
    // Stealing and restarting voices that are mid-release.
    for (int i = 0; i < 6; ++i) ev.push_back(noteOn(2000 + i * 5, 100 - i * 3, 127));
    for (int i = 8; i < 16; ++i) ev.push_back(noteOff(2600 + i * 3, 24 + i * 6));
    ev.push_back(allNotesOff(9000));
    return ev;
}

// Sixteen notes held with the wheel moving all the while (within a few
// cents, so that no partial crosses 0.49 fs), then back at its centre: the
// lanes retune their resonators, and the oversampled drives their weights,
// at every step of the glide.
std::vector<TimedEvent> bentScore() {
    std::vector<TimedEvent> ev;
    for (int i = 0; i < 16; ++i) ev.push_back(noteOn(1 + i * 37, 36 + i * 4, 60 + i * 4));
    for (int i = 0; i < 30; ++i) {
        EngineEvent e;
        e.kind = EngineEvent::kPitchBend;
        e.value = static_cast<float>(0.05 * std::sin(0.45 * i));
        ev.push_back({300 + i * 211, e});
    }
    EngineEvent centre;
    centre.kind = EngineEvent::kPitchBend;
    ev.push_back({7000, centre});
    ev.push_back(allNotesOff(9000));
    return ev;
}

// Every voice's state: its audible resonators, lowpass, envelope and
// oversampled drive. (The lanes skip resonators that contribute nothing in
// all four lanes.)
std::vector<float> voiceStates(Varuzi& e) {
    std::vector<float> s;
    for (int i = 0; i < Varuzi::kVoiceCount; ++i) {
        PianoVoice& v = e.voice(i);
        for (int b = 0; b < PianoVoice::kBanks; ++b) {
            const ResonatorBank::State& st = v.bank(b).state();
            for (int r = 0; r < 4; ++r) {
                const bool audible = st.maskedGain[r] != 0.0f;
                s.push_back(audible ? st.y1[r] : 0.0f);
                s.push_back(audible ? st.y2[r] : 0.0f);
            }
            s.push_back(st.offset);
        }
        s.push_back(v.lowpass().state().y1);
        s.push_back(v.envelope().level());
        s.push_back(v.onsetRamp());
        // The oversampled drive's history and half-band chains (of the
        // voices that take it).
        const DriveShaper::State& d = v.drive().state();
        if (d.oversample) {
            s.insert(s.end(), std::begin(d.history), std::end(d.history));
            for (const auto& chain : d.chain) s.insert(s.end(), std::begin(chain), std::end(chain));
        }
    }
    return s;
}

// The encodings this processor runs.
std::vector<VoiceLanes::Encoding> encodings() {
    std::vector<VoiceLanes::Encoding> list;
    for (VoiceLanes::Encoding e : {VoiceLanes::Encoding::kSse, VoiceLanes::Encoding::kAvx}) {
        VoiceLanes lanes;
        lanes.setEncoding(e);
        if (lanes.encoding() == e) list.push_back(e);
    }
    return list;
}

}  // namespace

// Each voice's samples are those of its own render (its state shows them);
// only the order in which the voices are summed differs, so the mix agrees
// within float rounding.
TEST(VoiceLanes, EqualsOneVoiceAtATimeForEveryBlockLength) {
    Varuzi probe;
    if (!probe.useSse) GTEST_SKIP() << "no SSE on this processor";
    // At each rate other partials lie above 0.49 fs, so the groups run other
    // layouts and share their loops otherwise.
    for (double rate : {44100.0, 96000.0, 192000.0})
    for (VoiceLanes::Encoding encoding : encodings())
    for (int32_t block : {1, 2, 3, 4, 5, 7, 13, 64, 255, 256, 301, 4096}) {
        SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(encoding) << ", rate " << rate);
        Varuzi lanes, reference;
        lanes.voiceLanes().setEncoding(encoding);
        reference.setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
        prepare(lanes, rate);
        prepare(reference, rate);
        // Short envelopes, so that voices finish inside the run.
        for (Varuzi* e : {&lanes, &reference}) {
            e->setParameter(param::kRelease, 0.05f);
            e->setParameter(param::kTime, 0.05f);
            e->setParameter(param::kHGain, 0.6f);  // HGain: all partials audible
            // The voicing means: decays by key, the darkening stage, the
            // velocity level and the side.
            e->setParameter(param::kFKeyDecay, 0.5f);
            e->setParameter(param::kHKeyDecay, 0.5f);
            e->setParameter(param::kDarken, 0.6f);
            e->setParameter(param::kDarkTime, 0.05f);
            e->setParameter(param::kVeloRange, 0.5f);
            e->setParameter(param::kSpread, 1.0f);
        }
        const int32_t frames = 14000;
        // Sounding voices change their coefficients: decays, gains, drive,
        // lowpass, floor and release, each after the block that reaches its
        // frame. The voices' states are taken wherever a block ends past a
        // multiple of 500.
        struct Change {
            int32_t frame, index;
            float value;
        };
        static const Change kChanges[] = {{1200, 16, 0.3f}, {1700, 10, 0.6f}, {2100, 6, 0.3f},  {2150, 9, 0.9f},
                                          {2500, 8, 0.7f},  {3100, 15, 0.2f}, {3500, 11, 0.8f}, {4000, 13, 0.2f},
                                          {4200, 7, 0.4f},  {6000, 4, 0.7f}};
        auto sampler = [](Varuzi& e, std::vector<std::vector<float>>& into) {
            return [&e, &into](int32_t pos, int32_t n) {
                for (const Change& c : kChanges)
                    if (c.frame > pos && c.frame <= pos + n) e.setParameter(c.index, c.value);
                if ((pos + n) / 500 != pos / 500) into.push_back(voiceStates(e));
            };
        };
        std::vector<std::vector<float>> statesA, statesB;
        const Stereo a = renderBlocks(lanes, busyScore(), frames, block, sampler(lanes, statesA));
        const Stereo b = renderBlocks(reference, busyScore(), frames, block, sampler(reference, statesB));
        ASSERT_GT(peak(b.left), 0.01) << "block " << block;
        // Each channel carries the rounding of the mix and of its side, which
        // may cancel in one channel: measured against the louder channel.
        const double tolerance = (kExactFloat ? 4e-6 : 8e-6) * std::max(peak(b.left), peak(b.right));
        EXPECT_LE(maxAbsDiff(a.left, b.left), tolerance) << "block " << block;
        EXPECT_LE(maxAbsDiff(a.right, b.right), tolerance) << "block " << block;
        ASSERT_EQ(statesA.size(), statesB.size());
        for (size_t t = 0; t < statesA.size(); ++t) {
            const double stateTolerance = kExactFloat ? 0.0 : 2e-6 * (1.0 + peak(statesB[t]));
            ASSERT_LE(maxAbsDiff(statesA[t], statesB[t]), stateTolerance) << "block " << block << ", sample " << t;
        }
        for (int i = 0; i < Varuzi::kVoiceCount; ++i) {
            EXPECT_EQ(lanes.voice(i).finished(), reference.voice(i).finished()) << "voice " << i;
            EXPECT_EQ(lanes.voice(i).envelope().stateKind(), reference.voice(i).envelope().stateKind());
        }
    }
}

// Both encodings (four voices per SSE vector, eight per AVX vector) run the
// same arithmetic and sum the voices in the same order: the same samples, for
// every count of voices, and with the wheel moving.
TEST(VoiceLanes, EveryEncodingGivesTheSameSamples) {
    Varuzi probe;
    const std::vector<VoiceLanes::Encoding> list = encodings();
    if (!probe.useSse || list.size() < 2) GTEST_SKIP() << "one encoding on this processor";
    for (bool bent : {false, true})
    for (double rate : {44100.0, 192000.0})
    for (int32_t block : {3, 256}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate << (bent ? ", bent" : ""));
        std::vector<Stereo> outs;
        for (VoiceLanes::Encoding encoding : list) {
            Varuzi e;
            e.voiceLanes().setEncoding(encoding);
            prepare(e, rate);
            outs.push_back(renderBlocks(e, bent ? bentScore() : busyScore(), 14000, block));
        }
        ASSERT_GT(peak(outs[0].left), 0.01);
        for (size_t i = 1; i < outs.size(); ++i) {
            EXPECT_EQ(maxAbsDiff(outs[i].left, outs[0].left), 0.0) << "block " << block << ", encoding " << i;
            EXPECT_EQ(maxAbsDiff(outs[i].right, outs[0].right), 0.0) << "block " << block << ", encoding " << i;
        }
    }
}

namespace {

// Sixteen held notes over MIDI 36..96 with the wheel sweeping its whole
// range, back and forth: the partials near 0.49 fs fall silent and come back
// again and again.
std::vector<TimedEvent> wideBendScore() {
    std::vector<TimedEvent> ev;
    for (int i = 0; i < 16; ++i) ev.push_back(noteOn(3 + i * 29, 36 + i * 4, 70 + i * 3));
    for (int i = 0; i < 40; ++i) {
        EngineEvent e;
        e.kind = EngineEvent::kPitchBend;
        e.value = static_cast<float>(std::sin(0.7 * i));
        ev.push_back({500 + i * 317, e});
    }
    return ev;
}

// Every resonator's state, except those that sound with gain 0 for good
// (bank 1's first one, which the lanes skip): a resonator the voice does not
// hear holds no energy, so its state is zero on every path.
std::vector<float> allResonatorStates(Varuzi& e) {
    std::vector<float> s;
    for (int i = 0; i < Varuzi::kVoiceCount; ++i) {
        const PianoVoice& v = e.voice(i);
        for (int b = 0; b < PianoVoice::kBanks; ++b) {
            const ResonatorBank::State& st = v.bank(b).state();
            for (int r = 0; r < 4; ++r) {
                if (st.enabled[r] && st.maskedGain[r] == 0.0f) continue;
                s.push_back(st.y1[r]);
                s.push_back(st.y2[r]);
            }
        }
        s.push_back(v.lowpass().state().y1);
        s.push_back(v.envelope().level());
    }
    return s;
}

float largestSilentState(Varuzi& e) {
    float m = 0.0f;
    for (int i = 0; i < Varuzi::kVoiceCount; ++i)
        for (int b = 0; b < PianoVoice::kBanks; ++b) {
            const ResonatorBank::State& st = e.voice(i).bank(b).state();
            for (int r = 0; r < 4; ++r)
                if (!st.enabled[r]) m = std::max({m, std::fabs(st.y1[r]), std::fabs(st.y2[r])});
        }
    return m;
}

}  // namespace

// Bends that carry partials past 0.49 fs and back: the lanes (in each
// encoding) and the one-voice render hold the same state in every voice, bit
// for bit, and their mixes agree within the rounding of the sum; the scalar
// path follows the same rule (no state in a resonator the voice does not
// hear). Each path also renders the same at every block size.
TEST(VoiceLanes, WideBendsKeepEveryPathInStep) {
    Varuzi probe;
    if (!probe.useSse) GTEST_SKIP() << "no SSE on this processor";
    struct Path {
        const char* name;
        bool lanes, sse;
        VoiceLanes::Encoding encoding;
    };
    std::vector<Path> paths = {{"one voice", false, true, VoiceLanes::Encoding::kSse},
                               {"scalar", false, false, VoiceLanes::Encoding::kSse}};
    for (VoiceLanes::Encoding encoding : encodings())
        paths.push_back({encoding == VoiceLanes::Encoding::kAvx ? "lanes avx" : "lanes sse", true, true, encoding});
    const int32_t frames = 14000;
    for (double rate : {44100.0, 96000.0}) {
        // Per path: the block-4096 render and its states every 1000 frames.
        std::vector<Stereo> reference(paths.size());
        std::vector<std::vector<std::vector<float>>> referenceStates(paths.size());
        for (int32_t block : {4096, 1, 7, 128, 301}) {
            for (size_t p = 0; p < paths.size(); ++p) {
                const Path& path = paths[p];
                SCOPED_TRACE(testing::Message() << path.name << ", rate " << rate << ", block " << block);
                Varuzi e;
                if (!path.sse) e.setUseSse(false);
                if (!path.lanes) e.setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
                e.voiceLanes().setEncoding(path.encoding);
                prepare(e, rate);
                e.setParameter(param::kHGain, 0.6f);  // every partial audible
                std::vector<std::vector<float>> states;
                float silent = 0.0f;
                const Stereo out = renderBlocks(e, wideBendScore(), frames, block, [&](int32_t pos, int32_t n) {
                    silent = std::max(silent, largestSilentState(e));
                    if ((pos + n) / 1000 != pos / 1000) states.push_back(allResonatorStates(e));
                });
                EXPECT_EQ(silent, 0.0f);
                if (block == 4096) {
                    ASSERT_GT(peak(out.left), 0.01);
                    reference[p] = out;
                    referenceStates[p] = states;
                    continue;
                }
                // Only the drive's double-precision tails depend on the
                // cuts (VaruziNotes.BlockSizeDoesNotChangeTheOutput).
                const double tolerance = (kExactFloat ? 2e-5 : 2e-4) * peak(reference[p].left);
                EXPECT_LE(maxAbsDiff(out.left, reference[p].left), tolerance);
                EXPECT_LE(maxAbsDiff(out.right, reference[p].right), tolerance);
            }
        }
        // Across the paths, at block 4096: the lanes against the one-voice
        // render (the scalar path lets excitations in a sample later, and
        // stands apart).
        for (size_t p = 2; p < paths.size(); ++p) {
            SCOPED_TRACE(testing::Message() << paths[p].name << ", rate " << rate);
            const double tolerance = (kExactFloat ? 4e-6 : 8e-6) * peak(reference[0].left);
            EXPECT_LE(maxAbsDiff(reference[p].left, reference[0].left), tolerance);
            ASSERT_EQ(referenceStates[p].size(), referenceStates[0].size());
            for (size_t t = 0; t < referenceStates[p].size(); ++t) {
                const double stateTolerance = kExactFloat ? 0.0 : 2e-6 * (1.0 + peak(referenceStates[0][t]));
                ASSERT_LE(maxAbsDiff(referenceStates[p][t], referenceStates[0][t]), stateTolerance) << "at " << t;
            }
            if (p > 2) {
                EXPECT_EQ(maxAbsDiff(reference[p].left, reference[2].left), 0.0);
                EXPECT_EQ(maxAbsDiff(reference[p].right, reference[2].right), 0.0);
            }
        }
    }
}

// High notes struck hard take the oversampled drive. In a group of eight it
// runs on the half of the lanes that holds all of them (the top voices of a
// full group, or a group of four voices), else on the whole group: each
// layout gives every voice's own samples and state, over blocks that split
// the lanes' sub-blocks at odd lengths.
TEST(VoiceLanes, OversampledDrivesInEitherHalfOfAGroupGiveEachVoicesOwnSamples) {
    Varuzi probe;
    const std::vector<VoiceLanes::Encoding> list = encodings();
    if (!probe.useSse || list.back() != VoiceLanes::Encoding::kAvx) GTEST_SKIP() << "no AVX on this processor";
    struct Chord {
        const char* name;
        int low, high;  // notes from 40 up by 2, and from 108 down by 4
    };
    static const Chord kChords[] = {{"top three of sixteen", 13, 3}, {"second group of four", 8, 4},
                                    {"six of sixteen", 10, 6}};
    for (const Chord& c : kChords)
    for (int32_t block : {3, 64, 256}) {
        SCOPED_TRACE(testing::Message() << c.name << ", block " << block);
        std::vector<TimedEvent> ev;
        for (int i = 0; i < c.low; ++i) ev.push_back(noteOn(1 + 5 * i, 40 + 2 * i, 90));
        for (int i = 0; i < c.high; ++i) ev.push_back(noteOn(3 + 7 * i, 108 - 4 * i, 127));
        Varuzi lanes, reference;
        lanes.voiceLanes().setEncoding(VoiceLanes::Encoding::kAvx);
        reference.setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
        prepare(lanes);
        prepare(reference);
        const Stereo a = renderBlocks(lanes, ev, 3000, block);
        const Stereo b = renderBlocks(reference, ev, 3000, block);
        ASSERT_GT(peak(b.left), 0.01);
        const double tolerance = (kExactFloat ? 4e-6 : 8e-6) * std::max(peak(b.left), peak(b.right));
        EXPECT_LE(maxAbsDiff(a.left, b.left), tolerance);
        EXPECT_LE(maxAbsDiff(a.right, b.right), tolerance);
        const std::vector<float> sa = voiceStates(lanes), sb = voiceStates(reference);
        EXPECT_LE(maxAbsDiff(sa, sb), kExactFloat ? 0.0 : 2e-6 * (1.0 + peak(sb)));
    }
}
