// The plug-in driven from several threads at once, as hosts and the editor do:
// one thread renders while others set every parameter, change programs, load
// program and bank chunks, and copy, paste and undo a module. The output stays
// finite and bounded, and (in the ThreadSanitizer build) no access races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tolvane/TolvanePlugin.h"
#include "vst/AEffect.h"

namespace {

constexpr int32_t kBlock = 256;
// What legal settings stay below, even with every control jumping between its
// ends (about a thousand at most); the engine takes a state beyond it for broken.
constexpr float kLegalBound = 1.0e4f;

VstTimeInfo hostTime{};  // written before any thread starts, read only after

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&hostTime);
    return 0;
}

VstIntPtr dispatch(AEffect* fx, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
}

std::string chunk(AEffect* fx, bool program) {
    void* data = nullptr;
    const VstIntPtr size = dispatch(fx, effGetChunk, program ? 1 : 0, 0, &data);
    return size > 0 && data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

void sixteenNotes(AEffect* fx) {
    std::vector<VstMidiEvent> notes(16);
    std::vector<VstEvent*> pointers;
    for (int n = 0; n < 16; ++n) {
        VstMidiEvent& e = notes[static_cast<size_t>(n)];
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.midiData[0] = char(0x90);
        e.midiData[1] = char(36 + 4 * n);
        e.midiData[2] = 110;
        pointers.push_back(reinterpret_cast<VstEvent*>(&e));
    }
    // VstEvents declares two entries; the list continues past them.
    std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * pointers.size());
    VstEvents* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(pointers.size());
    for (size_t i = 0; i < pointers.size(); ++i) list->events[i] = pointers[i];
    dispatch(fx, effProcessEvents, 0, 0, list);
}

}  // namespace

TEST(ShellThreads, RenderingWhileOtherThreadsChangeEverything) {
    hostTime.sampleRate = 44100.0;
    hostTime.tempo = 120.0;
    hostTime.flags = kVstTempoValid | kVstTransportPlaying;
    auto* plugin = new TolvanePlugin(hostCallback);
    AEffect* fx = plugin->getAeffect();
    dispatch(fx, effOpen);
    dispatch(fx, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(fx, effSetBlockSize, 0, kBlock);
    dispatch(fx, effMainsChanged, 0, 1);
    const std::string bank = chunk(fx, false);
    const std::string program = chunk(fx, true);
    ASSERT_FALSE(bank.empty());
    ASSERT_FALSE(program.empty());

    std::atomic<bool> stop{false};
    std::atomic<int64_t> parameterCalls{0}, uiRounds{0};
    // Automation: every parameter between its ends, read back and displayed.
    std::thread automation([&] {
        char text[64];
        for (int round = 0; !stop.load(std::memory_order_relaxed); ++round) {
            for (VstInt32 i = 0; i < param::kParameterCount; ++i) {
                fx->setParameter(fx, i, float((round + i) & 1));
                (void)fx->getParameter(fx, i);
                dispatch(fx, effGetParamDisplay, i, 0, text);
            }
            parameterCalls.fetch_add(param::kParameterCount, std::memory_order_relaxed);
        }
    });
    // The user side: programs, chunks and the module clipboard.
    std::thread user([&] {
        std::string programText = program, bankText = bank;
        for (int round = 0; !stop.load(std::memory_order_relaxed); ++round) {
            dispatch(fx, effSetProgram, 0, round % 64);
            dispatch(fx, effSetChunk, 1, static_cast<VstIntPtr>(programText.size()), &programText[0]);
            plugin->copyModule(0);
            plugin->pasteModule(0);
            plugin->undoModule(0);
            if (round % 8 == 0) dispatch(fx, effSetChunk, 0, static_cast<VstIntPtr>(bankText.size()), &bankText[0]);
            uiRounds.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::vector<float> l(kBlock), r(kBlock);
    int64_t frames = 0, bad = 0;
    float loudest = 0.0f;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        if (frames % 8192 == 0) sixteenNotes(fx);
        float* out[2] = {l.data(), r.data()};
        fx->processReplacing(fx, nullptr, out, kBlock);
        for (int32_t k = 0; k < kBlock; ++k) {
            for (float v : {l[size_t(k)], r[size_t(k)]}) {
                if (!std::isfinite(v) || std::fabs(v) >= kLegalBound) ++bad;
                else loudest = std::max(loudest, std::fabs(v));
            }
        }
        frames += kBlock;
    }
    stop = true;
    automation.join();
    user.join();
    EXPECT_EQ(bad, 0) << "loudest good sample " << loudest;
    EXPECT_TRUE(plugin->isEnabled());
    EXPECT_GT(parameterCalls.load(), 1000);
    EXPECT_GT(uiRounds.load(), 10);
    EXPECT_GT(frames, 100 * kBlock);
    dispatch(fx, effMainsChanged, 0, 0);
    dispatch(fx, effClose);  // the plug-in deletes itself
}
