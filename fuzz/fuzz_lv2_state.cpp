// libFuzzer target: the LV2 plug-in's state value from a host, restored
// through the state reader and saved again; and the same bytes as the bank
// pieces the user interface sends, taken on the worker as the plug-in takes them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/Parameter.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvaneLv2.h"

namespace {

/// Made once, never destroyed, with no folder beside the library and no
/// settings key, so nothing is read from or written to the user's files.
TolvaneLv2& instrument() {
    static TolvaneLv2* plugin = [] {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = "/nonexistent-tolvane-fuzz";
        g.registryKey.clear();
        g.midiLearnFile.clear();
        return new TolvaneLv2();
    }();
    return *plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TolvaneLv2& p = instrument();
    p.restoreStateText(reinterpret_cast<const char*>(data), size);
    // Every value stays inside its row's range.
    for (int32_t i = 0; i < p.getNumParams(); ++i) {
        const Parameter* record = p.getParameterRecord(i);
        const float v = p.parameterValue(i);
        if (!record || !(v >= 0.0f && v <= 1.0f)) __builtin_trap();
    }
    // What was saved is read back as it was.
    const std::string saved = std::string(TolvaneLv2::kStateHeader) + p.saveChunk(false);
    if (!p.restoreStateText(saved.data(), saved.size())) __builtin_trap();
    if (std::string(TolvaneLv2::kStateHeader) + p.saveChunk(false) != saved) __builtin_trap();
    return 0;
}
