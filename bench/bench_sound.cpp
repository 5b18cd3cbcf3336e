// Render cost of the voices and the whole engine: 16 notes held, spread over
// MIDI notes 36..96, velocity 100, the default program, 44.1 kHz, block 256.
// Reported per voice-sample, with the real-time factor of the engine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dsp/DriveShaper.h"
#include "dsp/ResonatorBank.h"
#include "effects/LowCut.h"
#include "effects/ShelfEq.h"
#include "instrument/LowCutEqPass.h"
#include "engine/ParameterTable.h"
#include "instrument/Varuzi.h"
#include "voice/VoiceLanes.h"

namespace {

constexpr int32_t kBlock = 256;
constexpr double kRate = 44100.0;
constexpr int32_t kNotes = 16;

// kLanes takes the default encoding (eight voices per AVX vector where the
// processor has AVX); kLanesSse keeps
// the SSE encoding of the same arithmetic.
enum Mode { kLanes = 0, kOneAtATime = 1, kScalar = 2, kLanesSse = 3 };

struct Engine {
    std::unique_ptr<Varuzi> v = std::make_unique<Varuzi>();
    int32_t frames;
    std::vector<float> left, right;

    explicit Engine(int mode, double rate = kRate, int32_t blockFrames = kBlock, int32_t pool = 16)
        : frames(blockFrames), left(static_cast<size_t>(blockFrames)), right(static_cast<size_t>(blockFrames)) {
        if (mode == kScalar) v->setUseSse(false);
        if (mode == kOneAtATime) v->setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
        if (mode == kLanesSse) v->voiceLanes().setUseAvx(false);
        v->setSampleRate(rate);
        v->setBlockSize(frames);
        v->setupModules();
        for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) v->setParameter(i, v->getParameter(i));
        if (pool > 16) v->setParameter(param::kPolyphony, static_cast<float>(pool - 16) / 48.0f);
        block();
    }
    void block() {
        float* out[2] = {left.data(), right.data()};
        v->processReplacing(nullptr, out, frames);
    }
    void playChord(int notes = kNotes) {
        EngineEventList ev;
        for (int i = 0; i < notes; ++i) {
            EngineEvent e;
            e.kind = EngineEvent::kNote;
            e.number = 36 + i * 60 / std::max(1, notes - 1);
            e.value = 100.0f * kInv127;
            e.gate = 1.0f;
            ev.push_back(e);
        }
        v->processEvents(ev, frames);
        block();
    }
    void releaseChord() {
        EngineEventList ev;
        for (int i = 0; i < kNotes; ++i) {
            EngineEvent e;
            e.kind = EngineEvent::kNote;
            e.number = 36 + i * 4;
            ev.push_back(e);
        }
        v->processEvents(ev, frames);
    }
    int sounding() const {
        int n = 0;
        for (int i = 0; i < Varuzi::kVoiceCount; ++i) n += v->voice(i).finished() ? 0 : 1;
        return n;
    }
};

// The best of the repetitions: on a shared machine the median carries the
// other tenants' load.
double best(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

void report(benchmark::State& state, int64_t voiceSamples, int64_t frames, double rate = kRate) {
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(voiceSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Notes held (spread over MIDI 36 to 96) past the fall to the floor, where
// the envelope holds and every partial rings; only the blocks after are timed.
void timeHeldNotes(benchmark::State& state, int mode, int notes, double rate = kRate) {
    Engine e(mode, rate, kBlock, std::max(16, notes));
    e.playChord(notes);
    for (int i = 0; i < 40; ++i) e.block();
    int64_t blocks = 0;
    for (auto _ : state) {
        e.block();
        ++blocks;
    }
    report(state, blocks * kBlock * notes, blocks * kBlock, rate);
}

// 16 held notes.
void BM_EngineSounding(benchmark::State& state) { timeHeldNotes(state, static_cast<int>(state.range(0)), kNotes); }
BENCHMARK(BM_EngineSounding)->Arg(kLanes)->Arg(kOneAtATime)->Arg(kScalar)->Arg(kLanesSse)->ArgName("lanes0_voice1_scalar2_sse3")->ComputeStatistics("min", best);

// 16 held notes with every voicing means on: key-scaled decays, the
// darkening stage, the velocity level and the key spread (the side through
// the chain); or only the spread, or only the darkening, or none (as
// BM_EngineSounding).
void BM_EngineSoundingVoiced(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int means = static_cast<int>(state.range(1));
    Engine e(mode);
    for (param::Id id : {param::kFKeyDecay, param::kHKeyDecay, param::kDarken, param::kVeloRange, param::kSpread}) {
        if (means == 1 && id != param::kSpread) continue;
        if (means == 2 && id != param::kDarken) continue;
        if (means == 3) continue;
        e.v->setParameter(id, 0.5f);
    }
    e.block();
    e.playChord(kNotes);
    for (int i = 0; i < 40; ++i) e.block();
    int64_t blocks = 0;
    for (auto _ : state) {
        e.block();
        ++blocks;
    }
    report(state, blocks * kBlock * kNotes, blocks * kBlock);
}
BENCHMARK(BM_EngineSoundingVoiced)
    ->ArgsProduct({{kLanes, kLanesSse}, {0, 1, 2, 3}})
    ->ArgNames({"lanes0_sse3", "all0_spread1_darken2_none3"})
    ->ComputeStatistics("min", best);

// Fewer held notes (spread over MIDI 36 to 96), per encoding of the lanes.
void BM_EngineHeldNotes(benchmark::State& state) {
    timeHeldNotes(state, static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
}
BENCHMARK(BM_EngineHeldNotes)
    ->ArgsProduct({{1, 4, 8, 12}, {kLanes, kLanesSse}})
    ->ArgNames({"notes", "lanes0_sse3"})
    ->ComputeStatistics("min", best);

// More held notes than Voices reaches, with Polyphony raising the pool (a
// pedalled passage).
void BM_EngineLargePool(benchmark::State& state) {
    timeHeldNotes(state, kLanes, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_EngineLargePool)->Arg(16)->Arg(32)->Arg(64)->ArgName("notes")->ComputeStatistics("min", best);

// 16 held notes with the pitch wheel moving all the time: one bend message
// per block, sweeping up and down over the whole wheel (1) or its upper half
// (2), against the same notes without bending (0). Bent down, more of the
// top notes' partials lie below 0.49 fs and ring: part of the cost of 1 is
// that sound.
void BM_EngineBending(benchmark::State& state) {
    Engine e(kLanes);
    e.playChord();
    for (int i = 0; i < 40; ++i) e.block();
    const bool bending = state.range(0) != 0;
    EngineEventList ev;
    ev.reserve(4);
    int64_t blocks = 0;
    for (auto _ : state) {
        if (bending) {
            // A triangle over 64 blocks (0.37 s per sweep).
            const int phase = static_cast<int>(blocks % 64);
            float x = phase < 32 ? -1.0f + phase / 16.0f : 3.0f - phase / 16.0f;
            if (state.range(0) == 2) x = 0.5f * (x + 1.0f);
            ev.clear();
            ev.push_back({0, EngineEvent::kPitchBend, 0, x, 0.0f});
            e.v->processEvents(ev, kBlock);
        }
        e.block();
        ++blocks;
    }
    report(state, blocks * kBlock * kNotes, blocks * kBlock);
}
BENCHMARK(BM_EngineBending)->Arg(0)->Arg(1)->Arg(2)->ArgName("bending")->ComputeStatistics("min", best);

// 16 held notes at the host's other rates: more of each voice's partials lie
// below 0.49 fs, so the groups run other resonator layouts.
void BM_EngineRates(benchmark::State& state) {
    timeHeldNotes(state, static_cast<int>(state.range(1)), kNotes, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_EngineRates)
    ->ArgsProduct({{48000, 96000, 192000}, {kLanes, kLanesSse}})
    ->ArgNames({"rate", "lanes0_sse3"})
    ->ComputeStatistics("min", best);

// The same notes after a minute held: the partials have rung down to the
// anti-denormal offsets, where states without them would be subnormal.
void BM_EngineLongHeld(benchmark::State& state) {
    Engine e(static_cast<int>(state.range(0)));
    e.playChord();
    const int warm = static_cast<int>(60.0 * kRate / kBlock);
    for (int i = 0; i < warm; ++i) e.block();
    int64_t blocks = 0;
    for (auto _ : state) {
        e.block();
        ++blocks;
    }
    report(state, blocks * kBlock * kNotes, blocks * kBlock);
}
BENCHMARK(BM_EngineLongHeld)->Arg(kLanes)->Arg(kScalar)->ArgName("lanes0_scalar2")->ComputeStatistics("min", best);

// Host automation inside the block: 16 held notes with the filter on, blocks
// of 512 frames, each carrying `changes` stamped changes spread evenly over it,
// Cutoff and Gain by turns (each a new value), against the same blocks
// without (0).
void BM_EngineAutomation(benchmark::State& state) {
    constexpr int32_t kAutomationBlock = 512;
    constexpr int32_t kFilterOn = 25, kCutoff = 26;
    const int changes = static_cast<int>(state.range(0));
    Engine e(kLanes, kRate, kAutomationBlock);
    e.v->setParameter(kFilterOn, 1.0f);
    e.playChord();
    for (int i = 0; i < 40; ++i) e.block();
    EngineEventList events;
    for (int i = 0; i < changes; ++i) {
        const bool cutoff = i % 2 == 0;
        const float value = (i / 2) % 2 == 0 ? 0.35f : 0.65f;
        events.push_back(parameterChange(kAutomationBlock * i / changes + kAutomationBlock / (2 * changes),
                                         cutoff ? kCutoff : param::kGain, value));
    }
    EngineEventList queued;
    queued.reserve(events.size());
    int64_t blocks = 0;
    for (auto _ : state) {
        queued = events;  // processEvents may clamp the caller's list
        e.v->processEvents(queued, kAutomationBlock);
        e.block();
        ++blocks;
    }
    report(state, blocks * kAutomationBlock * kNotes, blocks * kAutomationBlock);
}
BENCHMARK(BM_EngineAutomation)->Arg(0)->Arg(16)->ArgName("changes")->ComputeStatistics("min", best);

// 16 released notes decaying to silence: only the blocks of the tail are
// timed, per voice-sample that still sounded.
void BM_EngineReleaseTail(benchmark::State& state) {
    Engine e(static_cast<int>(state.range(0)));
    int64_t voiceSamples = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.playChord();
        for (int i = 0; i < 20; ++i) e.block();
        e.releaseChord();
        state.ResumeTiming();
        while (e.sounding() > 0) {
            const int n = e.sounding();
            e.block();
            voiceSamples += static_cast<int64_t>(n) * kBlock;
            frames += kBlock;
        }
    }
    report(state, voiceSamples, frames);
}
BENCHMARK(BM_EngineReleaseTail)->Arg(kLanes)->Arg(kScalar)->Arg(kLanesSse)->ArgName("lanes0_scalar2_sse3")->ComputeStatistics("min", best);

// One bank of four enabled resonators over a block.
void BM_ResonatorBank(benchmark::State& state) {
    ResonatorBank bank;
    bank.setSampleRate(kRate);
    bank.setDecays(4.0f, 2.0f, 1.0f, 0.5f);
    bank.setFrequencies(110.0f, 660.0f, 1931.6f, 3786.2f);
    bank.setGains(1.0f, 0.5f, 0.25f, 0.125f);
    bank.excite(0.5f);
    std::vector<float> buf(kBlock, 0.0f);
    const bool simd = state.range(0) != 0;
    for (auto _ : state) {
        if (simd) bank.processSse(buf.data(), kBlock);
        else bank.processScalar(buf.data(), kBlock);
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResonatorBank)->Arg(1)->Arg(0)->ArgName("sse");

// The head of the effect chain over a block: the low-cut and the equaliser
// one after the other (0) or in one pass (1).
void BM_LowCutAndEq(benchmark::State& state) {
    LowCut cut;
    ShelfEq eq;
    eq.bindParameters();
    eq.setParameter(param::kLpGain, 0.7f);
    eq.setParameter(param::kHpGain, 0.3f);
    cut.setSampleRate(kRate);
    eq.setSampleRate(kRate);
    std::vector<float> source(kBlock), buf(kBlock);
    for (int32_t k = 0; k < kBlock; ++k) source[static_cast<size_t>(k)] = static_cast<float>((k * 37) % 101) / 101.0f;
    const bool fused = state.range(0) != 0;
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), buf.begin());
        if (fused) {
            processLowCutAndEq(cut, eq, buf.data(), kBlock);
        } else {
            cut.process(buf.data(), kBlock);
            eq.process(buf.data(), kBlock);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LowCutAndEq)->Arg(0)->Arg(1)->ArgName("fused");

// The three banks of 16 voices, as the engine renders them: in vector lanes
// against each voice's banks on the scalar path.
void BM_VoiceBanks(benchmark::State& state) {
    Engine e(static_cast<int>(state.range(0)));
    e.playChord();
    // Copies of the voices' banks, run on their own.
    std::vector<ResonatorBank> banks(static_cast<size_t>(kNotes) * 3);
    for (int i = 0; i < kNotes; ++i)
        for (int b = 0; b < 3; ++b) banks[static_cast<size_t>(i * 3 + b)].state() = e.v->voice(i).bank(b).state();
    std::vector<float> buf(kBlock, 0.0f);
    for (auto _ : state) {
        for (ResonatorBank& bank : banks) bank.process(buf.data(), kBlock);
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock * kNotes * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceBanks)->Arg(kOneAtATime)->Arg(kScalar)->ArgName("voice1_scalar2");

// The 16 voices alone, without the effect chain: in vector lanes (0), one at
// a time on their 4-wide kernels (1) or on the scalar paths (2).
void BM_VoicesOnly(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Engine e(mode);
    e.playChord();
    for (int i = 0; i < 40; ++i) e.block();
    std::vector<float> mix(kBlock, 0.0f);
    VoiceLanes lanes;
    PianoVoice* list[kNotes];
    for (int i = 0; i < kNotes; ++i) list[i] = &e.v->voice(i);
    for (auto _ : state) {
        if (mode == kLanes) {
            lanes.render(list, kNotes, mix.data(), kBlock);
        } else {
            for (int i = 0; i < kNotes; ++i) list[i]->render(mix.data(), kBlock);
        }
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock * kNotes * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoicesOnly)->Arg(kLanes)->Arg(kOneAtATime)->Arg(kScalar)->ArgName("lanes0_voice1_scalar2");

void BM_DriveShaper(benchmark::State& state) {
    DriveShaper d;
    d.setDrive(1.5);
    d.setSymmetry(0.3);
    alignas(16) float source[kBlock], buf[kBlock];
    for (int k = 0; k < kBlock; ++k) source[k] = 0.6f * static_cast<float>(k % 17) / 17.0f - 0.3f;
    const bool simd = state.range(0) != 0;
    for (auto _ : state) {
        // A fresh block each time: shaping the same buffer again and again
        // would drive it towards tiny values.
        std::copy(source, source + kBlock, buf);
        if (simd) d.processSse(buf, kBlock);
        else d.processScalar(buf, kBlock);
        benchmark::DoNotOptimize(buf);
    }
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DriveShaper)->Arg(1)->Arg(0)->ArgName("sse");

}  // namespace
