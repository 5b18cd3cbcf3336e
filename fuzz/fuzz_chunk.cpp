// libFuzzer target: chunk text from a host through setChunk (first byte picks
// program or bank), then getChunk, on a plug-in with the instrument engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "instrument/Varuzi.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"
#include "plugin/VSTPellinBase.h"

namespace {

class FuzzPlugin : public VSTPellinBase {
public:
    FuzzPlugin() : VSTPellinBase(nullptr, 64, Varuzi::kParameterCount) {
        engine = &instrument;
        instrument.setTempoSource(&tempoChanged, &tempo);
        initialise();
    }
    Varuzi instrument;
};

FuzzPlugin& plugin() {
    PluginGlobals& g = pluginGlobals();
    g.pluginFolder = "/nonexistent-tolvane-fuzz";
    g.registryKey.clear();
    g.midiLearnFile.clear();
    g.uniqueId = programfile::fourCharacterCode("Tqvl");
    static FuzzPlugin* instance = new FuzzPlugin;
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool preset = (data[0] & 1) != 0;
    // An exact copy, so a read past the host's bytes is caught.
    std::vector<char> bytes(data + 1, data + size);
    FuzzPlugin& p = plugin();
    p.setChunk(bytes.empty() ? nullptr : bytes.data(), static_cast<VstInt32>(bytes.size()), preset);
    for (const float v : p.programs[static_cast<size_t>(p.getProgram())].values) {
        if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();  // stored values stay normalised
    }
    void* out = nullptr;
    p.getChunk(&out, true);
    return 0;
}
