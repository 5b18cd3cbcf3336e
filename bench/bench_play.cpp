// The player's audio callback: the engine's own share (queues, frame
// placement, interleaving) around a plug-in that does nothing, and one
// callback of the real instrument with notes arriving from two inputs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "tools/host/HostPlugin.h"
#include "tools/play/PlayEngine.h"

namespace {

constexpr double kRate = 48000.0;

VstIntPtr VSTCALLBACK nullDispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
void VSTCALLBACK nullProcess(AEffect*, float**, float**, VstInt32) {}

/// Four note-ons and four note-offs from two sources, arrived during the last block.
void queueBlockOfNotes(PlayEngine& engine, int a, int b, int64_t now, int frames, int round) {
    for (int i = 0; i < 4; ++i) {
        TimedMidi m;
        m.nanos = now - int64_t((frames - 1 - i * 30) * 1e9 / kRate);
        m.size = 3;
        const uint8_t note = uint8_t(48 + (round * 7 + i * 5) % 36);
        m.data[0] = 0x90;
        m.data[1] = note;
        m.data[2] = 90;
        engine.push(a, m);
        m.data[0] = 0x80;
        m.data[1] = uint8_t(48 + ((round + 17) * 7 + i * 5) % 36);
        m.data[2] = 0;
        engine.push(b, m);
    }
}

void BM_PlayEngineOverheadPerBlock(benchmark::State& state) {
    AEffect effect{};
    effect.magic = kEffectMagic;
    effect.numOutputs = 2;
    effect.dispatcher = &nullDispatch;
    effect.processReplacing = &nullProcess;
    PlayEngine engine(&effect);
    const int frames = int(state.range(0));
    engine.start(kRate, frames);
    const int a = engine.claimSource(), b = engine.claimSource();
    std::vector<float> out(size_t(frames) * 2);
    int64_t now = 1000000000;
    int round = 0;
    for (auto _ : state) {
        queueBlockOfNotes(engine, a, b, now, frames, round++);
        engine.render(out.data(), frames, 2, now, false);
        now += int64_t(frames * 1e9 / kRate);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlayEngineOverheadPerBlock)->Arg(128)->Arg(1024);

std::string pluginBesideBuild() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "out/tolvane.so";
    std::string dir(path, size_t(n));
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/out/tolvane.so";
}

// A block of the real instrument at 48 kHz, block 128, the way the audio
// callback renders it while a player plays chords.
void BM_PlayEngineInstrumentBlock(benchmark::State& state) {
    LoadedPlugin plugin;
    std::string error;
    if (!plugin.load(pluginBesideBuild(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        PlayEngine engine(plugin.effect());
        const int frames = 128;
        engine.start(kRate, frames);
        const int a = engine.claimSource(), b = engine.claimSource();
        std::vector<float> out(size_t(frames) * 2);
        int64_t now = 1000000000;
        int round = 0;
        for (auto _ : state) {
            if (round % 20 == 0) queueBlockOfNotes(engine, a, b, now, frames, round / 20);
            ++round;
            engine.render(out.data(), frames, 2, now, false);
            now += int64_t(frames * 1e9 / kRate);
            benchmark::DoNotOptimize(out.data());
        }
        engine.stop();
    }
    plugin.unload();
}
BENCHMARK(BM_PlayEngineInstrumentBlock);

}  // namespace
