// libFuzzer target: what a VST3 host hands the instrument per note. The
// first part of the input is a run of events (note on and off with note ids,
// note expressions for ids, poly pressure), played in short blocks; the rest
// is text typed for a note expression's value. The output stays finite and
// every value read from text is normalised.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzVst3.h"
#include "tools/host/Vst3Events.h"

namespace {

/// The instrument set up once for the short blocks played here.
TolvaneVst3* instrument() {
    static TolvaneVst3* plugin = [] {
        TolvaneVst3* p = fuzzVst3();
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 44100.0};
        static_cast<vst3::IAudioProcessor*>(p)->setupProcessing(setup);
        return p;
    }();
    return plugin;
}

constexpr size_t kEventBytes = 8;
constexpr int kFrames = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TolvaneVst3* p = instrument();
    vst3::IComponent* component = p;
    vst3::IAudioProcessor* processor = p;
    vst3::INoteExpressionController* expressions = p;
    component->setActive(1);

    const size_t eventCount = std::min<size_t>(data[0], (size - 1) / kEventBytes);
    const uint8_t* at = data + 1;
    vst3host::EventList events;
    vst3host::ParameterChanges changes;
    std::vector<float> l(kFrames), r(kFrames);
    auto block = [&] {
        vst3host::StereoBlock b(l.data(), r.data(), kFrames, &events, &changes);
        processor->process(b.data());
        for (int i = 0; i < kFrames; ++i)
            if (!std::isfinite(l[static_cast<size_t>(i)]) || !std::isfinite(r[static_cast<size_t>(i)]))
                __builtin_trap();
        events.events.clear();
    };
    for (size_t i = 0; i < eventCount; ++i, at += kEventBytes) {
        // Offsets in order within the block, as hosts sort them.
        const int32_t offset = at[1] % kFrames;
        const int32_t id = static_cast<int8_t>(at[3]);  // -128..127: -1 and repeats come up often
        const int16_t key = static_cast<int16_t>(static_cast<int8_t>(at[2]));
        const int16_t channel = static_cast<int16_t>(at[4] % 20);
        float value;
        std::memcpy(&value, at + 4, sizeof value);
        vst3::Event e{};
        switch (at[0] % 5) {
            case 0: e = vst3host::noteOnEvent(offset, channel, key, at[6] / 255.0f, id, at[5] / 8.0f - 8.0f); break;
            case 1: e = vst3host::noteOffEvent(offset, channel, key, at[6] / 255.0f, id); break;
            case 2: e = vst3host::polyPressureEvent(offset, channel, key, value, id); break;
            default:
                e = vst3host::noteExpressionEvent(
                    offset, static_cast<vst3::NoteExpressionTypeID>(at[2] % 7 == 6 ? 100000 : at[2] % 7), id,
                    static_cast<double>(value));
                break;
        }
        if (!events.events.empty() && e.sampleOffset < events.events.back().sampleOffset) block();
        events.events.push_back(e);
        if (at[7] & 1) block();
    }
    block();
    component->setActive(0);

    // The rest as text typed for each expression.
    const size_t rest = size - 1 - eventCount * kEventBytes;
    vst3::String128 text{};
    for (size_t i = 0; i < std::min<size_t>(rest, 127); ++i) text[i] = static_cast<vst3::char16>(at[i]);
    const vst3::NoteExpressionTypeID types[] = {vst3::kTuningTypeID, TolvaneVst3::kPressureTypeId,
                                                vst3::kBrightnessTypeID};
    for (vst3::NoteExpressionTypeID id : types) {
        double value = -1.0;
        if (expressions->getNoteExpressionValueByString(0, 0, id, text, value) == vst3::kResultOk &&
            !(value >= 0.0 && value <= 1.0))
            __builtin_trap();
        vst3::String128 shown{};
        if (expressions->getNoteExpressionStringByValue(0, 0, id, value, shown) == vst3::kResultOk && shown[0] == 0)
            __builtin_trap();
    }
    return 0;
}
