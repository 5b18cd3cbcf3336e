// libFuzzer target: a CLAP state from a host (the first byte sets the size of
// the pieces the stream hands out), loaded through the plug-in's state
// extension and saved again, on the CLAP instrument.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/PluginGlobals.h"
#include "tolvane/TolvaneClap.h"
#include "tolvane/TolvaneIdentity.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size, at, piece;
};

/// Made once, never destroyed, with no folder beside the library and no
/// settings key, so nothing is read from or written to the user's files.
const clap_plugin_t* instrument() {
    static const clap_plugin_t* plugin = [] {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = "/nonexistent-tolvane-fuzz";
        g.registryKey.clear();
        g.midiLearnFile.clear();
        static clap_host_t host{};
        host.clap_version = CLAP_VERSION;
        host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
        const clap_plugin_t* p = (new TolvaneClap(&host))->clapPlugin();
        p->init(p);
        return p;
    }();
    return plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const clap_plugin_t* p = instrument();
    const auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    Source source{data + 1, size - 1, 0, static_cast<size_t>(data[0]) + 1};
    const clap_istream_t in{&source, [](const clap_istream_t* s, void* buffer, uint64_t max) -> int64_t {
                                auto* from = static_cast<Source*>(s->ctx);
                                const size_t n = std::min<size_t>({from->size - from->at, static_cast<size_t>(max), from->piece});
                                std::memcpy(buffer, from->data + from->at, n);
                                from->at += n;
                                return static_cast<int64_t>(n);
                            }};
    state->load(p, &in);
    // Every value stays inside its row's range.
    for (uint32_t i = 0; i < params->count(p); ++i) {
        clap_param_info_t info{};
        double value = 0.0;
        if (!params->get_info(p, i, &info) || !params->get_value(p, i, &value)) __builtin_trap();
        if (!(value >= info.min_value && value <= info.max_value)) __builtin_trap();
    }
    std::string saved;
    const clap_ostream_t out{&saved, [](const clap_ostream_t* s, const void* bytes, uint64_t n) -> int64_t {
                                 static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(bytes), n);
                                 return static_cast<int64_t>(n);
                             }};
    if (!state->save(p, &out)) __builtin_trap();
    if (saved.compare(0, std::strlen(TolvaneClap::kStateHeader), TolvaneClap::kStateHeader) != 0) __builtin_trap();
    return 0;
}
