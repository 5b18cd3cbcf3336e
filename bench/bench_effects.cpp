// Cost per sample of each effect module and of the effect chain as the engine
// runs it (low-cut, equaliser, filter, tremolo), in 512-sample blocks. The
// reported items are samples: ns per sample = 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/LowCut.h"
#include "effects/Lfo.h"
#include "effects/ResonantFilter.h"
#include "effects/ShelfEq.h"
#include "effects/Tremolo.h"
#include "instrument/Varuzi.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr double kFs = 44100.0;

std::vector<float> testSignal() {
    std::vector<float> v(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) v[size_t(i)] = float(0.5 * std::sin(0.031 * i) + 0.2 * std::sin(0.57 * i));
    return v;
}

// The indexes of the engine, with its default program values and both
// switches on; the wheel halfway so every modulation path works.
struct Chain {
    LowCut lowCut;
    ShelfEq eq;
    ResonantFilter filter;
    Tremolo tremolo;
    bool loading = true;
    double bpm = 120.0;
    bool changed = false;
    Chain(bool stereo, bool sine) {
        tremolo.bindParameters();
        filter.bindParameters();
        eq.bindParameters();
        filter.setLoadingFlag(&loading);
        tremolo.lfo().setTempoSource(&changed, &bpm);
        filter.lfo().setTempoSource(&changed, &bpm);
        lowCut.setSampleRate(kFs);
        eq.setSampleRate(kFs);
        filter.setSampleRate(kFs);
        tremolo.setSampleRate(kFs);
        for (int32_t i = 0; i < param::kParameterCount; ++i) {
            if (tremolo.ownsParameter(i)) tremolo.setParameter(i, tremolo.findParameter(i)->defaultValue());
            if (filter.ownsParameter(i)) filter.setParameter(i, filter.findParameter(i)->defaultValue());
        }
        loading = false;
        tremolo.setParameter(param::kTremoloDepth, 0.5f);
        tremolo.setParameter(param::kTremoloMono, stereo ? 1.0f : 0.0f);
        tremolo.setParameter(param::kTremoloOnOff, 1.0f);
        tremolo.setParameter(param::kTremoloWave, sine ? 1.0f : 0.0f);
        filter.setParameter(param::kFilterOnOff, 1.0f);
        filter.setParameter(param::kFilterWave, sine ? 1.0f : 0.0f);
        tremolo.setModWheel(0.5f);
        filter.setModWheel(0.5f);
    }
};

void setItems(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kBlock); }

void BM_LowCut(benchmark::State& state) {
    Chain c(false, false);
    const auto source = testSignal();
    std::vector<float> x(kBlock);
    for (auto _ : state) {
        x = source;  // a fresh block each time: in place, the signal would decay or grow without end
        c.lowCut.process(x.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_LowCut);

void BM_ShelfEq(benchmark::State& state) {
    Chain c(false, false);
    const auto source = testSignal();
    std::vector<float> x(kBlock);
    for (auto _ : state) {
        x = source;  // a fresh block each time: in place, the signal would decay or grow without end
        c.eq.process(x.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_ShelfEq);

// Arg: 0 triangle, 1 sine.
void BM_Lfo(benchmark::State& state) {
    Chain c(false, state.range(0) != 0);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        c.tremolo.lfo().render(out.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_Lfo)->Arg(0)->Arg(1);

// Arg: 0 mono, 1 stereo (triangle oscillator).
void BM_Tremolo(benchmark::State& state) {
    Chain c(state.range(0) != 0, false);
    auto x = testSignal();
    std::vector<float> l(kBlock), r(kBlock);
    for (auto _ : state) {
        c.tremolo.process(x.data(), l.data(), r.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_Tremolo)->Arg(0)->Arg(1);

// Arg: 0 triangle, 1 sine oscillator.
void BM_ResonantFilter(benchmark::State& state) {
    Chain c(false, state.range(0) != 0);
    const auto source = testSignal();
    std::vector<float> x(kBlock);
    for (auto _ : state) {
        x = source;  // a fresh block each time: in place, the signal would decay or grow without end
        c.filter.process(x.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_ResonantFilter)->Arg(0)->Arg(1);

// The whole chain with filter and stereo tremolo on (sine oscillators).
void BM_EffectChain(benchmark::State& state) {
    Chain c(true, true);
    const auto source = testSignal();
    std::vector<float> l(kBlock), r(kBlock);
    for (auto _ : state) {
        l = source;
        c.lowCut.process(l.data(), kBlock);
        c.eq.process(l.data(), kBlock);
        c.filter.process(l.data(), kBlock);
        c.tremolo.process(l.data(), l.data(), r.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_EffectChain);

// The engine with one held note, its default program, and the filter and
// tremolo off (Arg 0) or on (Arg 1, stereo, both oscillators sine): the
// difference is what the switchable effects cost inside a real render.
void BM_EngineWithEffects(benchmark::State& state) {
    auto v = std::make_unique<Varuzi>();
    v->setSampleRate(kFs);
    v->setBlockSize(kBlock);
    v->setupModules();
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) v->setParameter(i, v->getParameter(i));
    const bool on = state.range(0) != 0;
    v->setParameter(param::kTremoloOnOff, on ? 1.0f : 0.0f);
    v->setParameter(param::kTremoloMono, 1.0f);  // stereo
    v->setParameter(param::kTremoloDepth, 0.5f);
    v->setParameter(param::kTremoloWave, 1.0f);
    v->setParameter(param::kFilterOnOff, on ? 1.0f : 0.0f);
    v->setParameter(param::kFilterWave, 1.0f);
    EngineEventList events;
    EngineEvent note;
    note.kind = EngineEvent::kNote;
    note.number = 60;
    note.value = 100.0f * kInv127;
    note.gate = 1.0f;
    events.push_back(note);
    v->processEvents(events, kBlock);
    std::vector<float> l(kBlock), r(kBlock);
    float* out[2] = {l.data(), r.data()};
    for (int i = 0; i < 20; ++i) v->processReplacing(nullptr, out, kBlock);
    for (auto _ : state) {
        v->processReplacing(nullptr, out, kBlock);
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_EngineWithEffects)->Arg(0)->Arg(1)->ArgName("effects_on");

}  // namespace
