// The plug-in shell: creating and destroying one instance the way a host does,
// and the shell's own cost per block around an idle engine.
#include <benchmark/benchmark.h>

#include <vector>

#define TOLVANE_NO_MAIN_ALIAS  // the benchmark program has its own main
#include "tolvane/entry/main.cpp"

#include "support/QuietHost.h"

namespace {

using testsupport::quietHost;

void BM_CreateAndDestroyInstance(benchmark::State& state) {
    for (auto _ : state) {
        AEffect* e = VSTPluginMain(&quietHost);
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_CreateAndDestroyInstance)->Unit(benchmark::kMillisecond);

// One block of 256 frames with 8 MIDI events through processEvents and
// processReplacing; the notes are released at once, so the engine stays light.
void BM_ShellBlockWithEvents(benchmark::State& state) {
    AEffect* e = VSTPluginMain(&quietHost);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<VstMidiEvent> midi(8);
    std::vector<unsigned char> storage(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
    VstEvents* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(midi.size());
    for (size_t i = 0; i < midi.size(); ++i) {
        midi[i] = VstMidiEvent{};
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof(VstMidiEvent);
        midi[i].deltaFrames = static_cast<VstInt32>(i * 32);
        midi[i].midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0xB0);
        midi[i].midiData[1] = static_cast<char>(i % 2 ? 60 : 7);
        midi[i].midiData[2] = 64;
        VstEvent** slots = list->events;  // allocated past its declared two entries
        slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
        e->processReplacing(e, nullptr, outs, 256);
        benchmark::ClobberMemory();
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_ShellBlockWithEvents);

}  // namespace
