// libFuzzer target: .mcc text through the MIDI-learn reader, the writer and
// routing of every controller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ParameterTable.h"
#include "plugin/MidiLearnMap.h"

namespace {

class CountingPlugin : public LearnTarget {
public:
    int32_t learnableParameterCount() override { return param::kParameterCount; }
    void setLearnedParameter(int32_t index, float) override {
        if (index < 0 || index >= param::kParameterCount) __builtin_trap();  // routing stays inside the parameters
        ++calls;
    }
    long calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    MidiLearnMap map;
    map.setContext("Tolvane::Tolvane");
    map.loadText(bytes.data(), bytes.size());
    const std::string text = map.saveText();
    // What we write we read back to the same text.
    MidiLearnMap again;
    again.loadText(text.data(), text.size());
    if (again.saveText() != text) __builtin_trap();
    CountingPlugin plugin;
    for (int c = 0; c < MidiLearnMap::kControllers; ++c) map.route(c, 0.5f, plugin);
    map.setLearnMode(true);
    map.arm(param::kVeloCurve, "Tolvane::Tolvane");
    map.onController(size % 130);
    return 0;
}
