// What the parameter hand-off and the state check cost per block: the drain
// at the start of a block with nothing waiting, with one value waiting (one
// automated knob) and with all 37 waiting (a program change), each with the
// values applied to the 16 voices and the effects; and the end-of-block check
// of every voice's and effect's state.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/ParameterHandoff.h"
#include "instrument/Varuzi.h"

namespace {

std::unique_ptr<Varuzi> readyEngine() {
    auto v = std::make_unique<Varuzi>();
    v->setSampleRate(44100.0);
    v->setupModules();
    v->applyPendingParameters();
    return v;
}

// The mechanism alone: marks of 37 slots, nothing waiting.
void BM_HandoffDrainNothingWaiting(benchmark::State& state) {
    ParameterHandoff h(Varuzi::kParameterCount);
    int applied = 0;
    for (auto _ : state) {
        h.drain([&](int32_t, float, bool) { ++applied; });
        benchmark::DoNotOptimize(applied);
    }
}
BENCHMARK(BM_HandoffDrainNothingWaiting);

// Post from the setting side and drain, one value per block (no applying).
void BM_HandoffPostAndDrainOne(benchmark::State& state) {
    ParameterHandoff h(Varuzi::kParameterCount);
    float sum = 0.0f, v = 0.0f;
    for (auto _ : state) {
        h.post(7, v += 1.0f);
        h.drain([&](int32_t, float x, bool) { sum += x; });
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HandoffPostAndDrainOne);

// The engine's block start: `waiting` values set since the last block (the
// setting is timed too: a few atomic stores), applied to the 16 voices or the
// effect that owns them. Arguments: how many values wait (0; 1: HDecay, which
// recomputes three banks in every voice; 37: all, as a program change).
void BM_EngineApplyAtBlockStart(benchmark::State& state) {
    auto v = readyEngine();
    const int32_t waiting = static_cast<int32_t>(state.range(0));
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 0.5f ? 0.25f : 0.75f;
        if (waiting == 1) v->setParameter(param::kHDecay, x);
        for (int32_t i = 0; i < waiting && waiting > 1; ++i) v->setParameter(i, i == param::kVoices ? 1.0f : x);
        v->applyPendingParameters();
    }
}
BENCHMARK(BM_EngineApplyAtBlockStart)->Arg(0)->Arg(1)->Arg(param::kParameterCount);

// The end-of-block check: the state of 16 sounding voices and of the effects.
void BM_StateCheckPerBlock(benchmark::State& state) {
    auto v = readyEngine();
    EngineEventList ev;
    for (int i = 0; i < Varuzi::kVoicesMaximum; ++i) ev.push_back({0, EngineEvent::kNote, 36 + 4 * i, 0.8f, 1.0f});
    v->processEvents(ev, 256);
    float l[256], r[256];
    float* out[2] = {l, r};
    v->processReplacing(nullptr, out, 256);
    for (auto _ : state) {
        bool sound = true;
        for (int32_t i = 0; i < Varuzi::kVoicesMaximum; ++i) sound &= v->voice(i).stateIsSound();
        sound &= v->equaliserModule().stateIsSound() && v->filterModule().stateIsSound() &&
                 v->tremoloModule().stateIsSound();
        benchmark::DoNotOptimize(sound);
    }
}
BENCHMARK(BM_StateCheckPerBlock);

}  // namespace
