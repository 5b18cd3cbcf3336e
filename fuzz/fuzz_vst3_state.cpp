// libFuzzer target: a VST3 component state from a host (the first byte sets
// the size of the pieces the stream hands out), loaded through the
// component's setState and saved again, on the VST3 instrument.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/PluginGlobals.h"
#include "tolvane/TolvaneVst3.h"
#include "tools/host/Vst3HostObjects.h"

namespace {

/// Made once, never destroyed, with no folder beside the library and no
/// settings key, so nothing is read from or written to the user's files.
TolvaneVst3* instrument() {
    static TolvaneVst3* plugin = [] {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = "/nonexistent-tolvane-fuzz";
        g.registryKey.clear();
        g.midiLearnFile.clear();
        auto* p = new TolvaneVst3();
        p->initialize(nullptr);
        return p;
    }();
    return plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TolvaneVst3* p = instrument();
    vst3::IComponent* component = p;
    vst3::IEditController* controller = p;
    vst3host::MemoryStream in;
    in.bytes.assign(data + 1, data + size);
    in.piece = static_cast<int32_t>(data[0]) + 1;
    component->setState(&in);
    // Every value stays normalised.
    for (int32_t i = 0; i < controller->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != vst3::kResultOk) __builtin_trap();
        const double value = controller->getParamNormalized(info.id);
        if (!(value >= 0.0 && value <= 1.0)) __builtin_trap();
    }
    vst3host::MemoryStream out;
    if (component->getState(&out) != vst3::kResultOk) __builtin_trap();
    const size_t header = std::strlen(TolvaneVst3::kStateHeader);
    if (out.bytes.size() < header || std::memcmp(out.bytes.data(), TolvaneVst3::kStateHeader, header) != 0)
        __builtin_trap();
    return 0;
}
