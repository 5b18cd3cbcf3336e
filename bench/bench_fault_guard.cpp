// What a guarded call costs the audio thread when nothing fails.
#include <benchmark/benchmark.h>

#include "platform/FaultGuard.h"

namespace {

void BM_UnguardedCall(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state) {
        [&] { benchmark::DoNotOptimize(++counter); }();
    }
}
BENCHMARK(BM_UnguardedCall);

void BM_GuardedCall(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state) platform::withFaultTranslation([&] { benchmark::DoNotOptimize(++counter); });
}
BENCHMARK(BM_GuardedCall);

void BM_NestedGuardedCall(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state)
        platform::withFaultTranslation(
            [&] { platform::withFaultTranslation([&] { benchmark::DoNotOptimize(++counter); }); });
}
BENCHMARK(BM_NestedGuardedCall);

}  // namespace
