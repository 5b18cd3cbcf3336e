/*
 * Connects the host's entry calls to one product: init keeps its address, and until the matching
 * last deinit the factory lists its descriptor and creates instances through it. Before init and
 * after that deinit the factory reports no plug-ins and creates none. init and deinit change
 * product and the count under one mutex.
 */
#include "clap/ClapEntry.h"

#include <cstring>
#include <mutex>

#include "clap/ClapPellinBase.h"

namespace {

std::mutex entryMutex;
int initCount = 0;
const ClapProduct* product = nullptr;

const clap_plugin_factory_t kFactory = {
    [](const clap_plugin_factory_t*) -> uint32_t { return product ? 1 : 0; },
    [](const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t* {
        return product && index == 0 ? product->descriptor : nullptr;
    },
    [](const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t* {
        if (!product || !host || !id || std::strcmp(id, product->descriptor->id) != 0) return nullptr;
        if (!clap_version_is_compatible(host->clap_version)) return nullptr;
        try {
            ClapPellinBase* instance = product->create(host);
            return instance ? instance->clapPlugin() : nullptr;
        } catch (...) {
            // A failure while building the instance leaves the host without
            // it, never with an exception crossing the C interface.
            return nullptr;
        }
    },
};

}  // namespace

bool clapentry::init(const ClapProduct& instrument) {
    std::lock_guard<std::mutex> hold(entryMutex);
    ++initCount;
    // Only the address is kept, so the instrument must live until the last deinit.
    product = &instrument;
    return true;
}

void clapentry::deinit() {
    std::lock_guard<std::mutex> hold(entryMutex);
    // Two inits need two deinits: the count goes 2, 1, 0 and product is cleared at 0. A further
    // deinit leaves it at 0.
    if (initCount > 0 && --initCount == 0) product = nullptr;
}

const void* clapentry::factory(const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0) {
        std::lock_guard<std::mutex> hold(entryMutex);
        return product ? clappresets::factory(product->presets) : nullptr;
    }
    return nullptr;
}
