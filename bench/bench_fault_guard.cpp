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

// What a processor fault inside the engine's render costs the host's audio
// thread: the call returns as soon as the fault is caught; the box and the
// crash log wait for the user-interface side.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/PellinBase.h"
#include "plugin/ErrorReport.h"
#include "plugin/PluginGlobals.h"
#include "platform/MessageBox.h"
#include "plugin/VSTPellinBase.h"

namespace {

volatile int* g_nowhere = nullptr;

class FaultingEngine : public PellinBase {
public:
    void processReplacing(float**, float**, int32_t) override { *g_nowhere = 1; }
};

class FaultingShell : public VSTPellinBase {
public:
    FaultingShell() : VSTPellinBase(nullptr, 1, 1) { engine = &faulting; }
    ~FaultingShell() override { engine = nullptr; }
    FaultingEngine faulting;
};

void BM_FaultingProcessReplacing(benchmark::State& state) {
    const platform::MessageBoxHandler previous =
        platform::setMessageBoxHandler([](const std::string&, const std::string&) {});
    // The reports go to a log of the benchmark's own, removed afterwards.
    PluginGlobals& g = pluginGlobals();
    const std::string savedFolder = g.pluginFolder, savedProduct = g.productName;
    g.pluginFolder = std::filesystem::temp_directory_path().string();
    g.productName = "TolvaneFaultBench";
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        state.PauseTiming();
        {
            FaultingShell shell;
            state.ResumeTiming();
            shell.processReplacing(nullptr, outputs, 256);
            state.PauseTiming();
        }  // reported (box recorded, log written) at the close, outside the timing
        state.ResumeTiming();
    }
    std::remove(crashLogPath(g.pluginFolder, g.productName).c_str());
    g.pluginFolder = savedFolder;
    g.productName = savedProduct;
    platform::setMessageBoxHandler(previous);
}
BENCHMARK(BM_FaultingProcessReplacing)->Unit(benchmark::kMicrosecond);

}  // namespace
