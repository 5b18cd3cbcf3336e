// The tremolo's and the filter's oscillators against the host's transport:
// restarted when the song starts, on the song position while it plays (with
// Sync), free while it stands; two renders of one song are the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundTestUtil.h"
#include "effects/Lfo.h"
#include "engine/HostTransport.h"
#include "engine/ParameterTable.h"
#include "instrument/Varuzi.h"

using namespace soundtest;

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;
constexpr double kBpm = 120.0;

// An engine with both oscillators audible (tremolo on, the filter swept),
// both synchronised to Sync entry `sync` (0: free running), and a host
// transport it reads at every block.
struct Song {
    Varuzi engine;
    HostTransport transport;
    bool tempoChanged = false;
    double tempo = kBpm;
    explicit Song(int sync) {
        engine.setTempoSource(&tempoChanged, &tempo);
        engine.setTransportSource(&transport);
        prepare(engine, kRate);
        const float s = static_cast<float>(sync) / 30.0f;
        for (auto [index, value] : std::vector<std::pair<int32_t, float>>{{param::kTremoloOnOff, 1.0f},
                                                                        {param::kTremoloDepth, 0.8f},
                                                                        {param::kTremoloSpeed, 0.37f},
                                                                        {param::kTremoloSync, s},
                                                                        {param::kFilterOnOff, 1.0f},
                                                                        {param::kLfoDepth, 0.6f},
                                                                        {param::kFilterLfo.speed, 0.21f},
                                                                        {param::kFilterLfo.sync, s}})
            engine.setParameter(index, value);
        applyAll(engine);
    }
    // `blocks` blocks with the transport standing.
    void idle(int blocks) {
        transport.playing = transport.started = false;
        std::vector<float> l(kBlock), r(kBlock);
        float* out[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b) engine.processReplacing(nullptr, out, kBlock);
    }
    // The song from quarter `from`: a chord, Gain automated in steps, the
    // wheel moved; the transport plays from the first block.
    Stereo play(double from, int blocks) {
        Stereo s;
        s.left.assign(static_cast<size_t>(blocks * kBlock), 0.0f);
        s.right = s.left;
        EngineEventList ev;
        for (int b = 0; b < blocks; ++b) {
            transport.started = !transport.playing;
            transport.playing = true;
            transport.hasPosition = true;
            transport.quarters = from + b * kBlock * kBpm / (60.0 * kRate);
            ev.clear();
            if (b == 0)
                for (int note : {48, 60, 64, 67}) ev.push_back(noteOn(0, note, 100).event);
            if (b % 7 == 3) {
                EngineEvent e;
                e.kind = EngineEvent::kParameter;
                e.number = param::kGain;
                e.value = 0.55f + 0.01f * static_cast<float>(b % 5);
                e.frame = 100;
                ev.push_back(e);
            }
            if (!ev.empty()) engine.processEvents(ev, kBlock);
            float* out[2] = {s.left.data() + b * kBlock, s.right.data() + b * kBlock};
            engine.processReplacing(nullptr, out, kBlock);
        }
        return s;
    }
};

}  // namespace

// Two bounces of one song, after the oscillators ran for different times
// with the transport standing: the same samples, free running or synced.
TEST(HostTransport, TwoRendersOfOneSongAreTheSame) {
    for (int sync : {0, 23}) {
        SCOPED_TRACE("Sync entry " + std::to_string(sync));
        Song a(sync), b(sync);
        a.idle(64);
        b.idle(195);
        EXPECT_NE(a.engine.tremoloModule().lfo().phase(), b.engine.tremoloModule().lfo().phase()) << "they stood apart";
        const Stereo x = a.play(0.0, 400), y = b.play(0.0, 400);
        ASSERT_GT(peak(x.left), 0.01);
        EXPECT_EQ(maxAbsDiff(x.left, y.left), 0.0);
        EXPECT_EQ(maxAbsDiff(x.right, y.right), 0.0);
    }
}

// Synced, a song started later is where one played from the start has got
// to; free running, a start puts the phase at 0 wherever the song starts.
// While the transport stands, the oscillators run on freely.
TEST(HostTransport, SyncedOscillatorsFollowTheSongPosition) {
    Song early(23), late(23);
    early.play(0.0, 300);
    const double reached = 300 * kBlock * kBpm / (60.0 * kRate);
    late.idle(17);
    late.play(reached, 1);
    early.play(reached, 1);
    EXPECT_EQ(late.engine.tremoloModule().lfo().phase(), early.engine.tremoloModule().lfo().phase());
    EXPECT_EQ(late.engine.filterModule().lfo().phase(), early.engine.filterModule().lfo().phase());
    // Entry 23: 8 cycles per whole note, 2 per quarter; the phase spans 2 per
    // cycle in (-1, 1].
    EXPECT_FLOAT_EQ(Lfo::phaseAtPosition(0.75, 23), 1.0f);   // 1.5 cycles
    EXPECT_FLOAT_EQ(Lfo::phaseAtPosition(0.8, 23), -0.8f);   // 1.6 cycles
    EXPECT_FLOAT_EQ(Lfo::phaseAtPosition(16.0, 23), 0.0f);   // whole cycles
    Song free(0);
    free.idle(33);
    free.play(5.25, 1);
    const float afterStart = free.engine.tremoloModule().lfo().phase();
    EXPECT_NEAR(afterStart, kBlock * free.engine.tremoloModule().lfo().increment(), 1e-4) << "restarted at 0";
    free.idle(1);
    EXPECT_NE(free.engine.tremoloModule().lfo().phase(), afterStart) << "runs on while the song stands";
}
