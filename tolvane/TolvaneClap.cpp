/*
 * Ties the instrument to CLAP: fixed tables describe the product, and the class joins the engine
 * and the editor window to the adapter base. The entry takes product(), whose record leads to the
 * descriptor, the maker and the preset provider. The maker then builds one object per call, and
 * the constructor sets it up in a fixed order. The tables are file-level constants, so their
 * addresses stay good while the library is loaded.
 */
#include "tolvane/TolvaneClap.h"

#include <cmath>

#include <memory>

#include "engine/Parameter.h"
#include "tolvane/TolvaneEditorWindow.h"
#include "tolvane/TolvaneIdentity.h"

namespace {

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT,
    TolvaneClap::kClapId,
    tolvane::kProductName,
    tolvane::kVendorName,
    "",
    "",
    "",
    "1.0.0",
    "A sample-free electric piano: modelled tines, drive, filter and tremolo",
    kFeatures,
};

ClapPellinBase* makeInstance(const clap_host_t* host) { return new TolvaneClap(host); }

const clap_preset_discovery_provider_descriptor_t kPresetDescriptor = {
    CLAP_VERSION_INIT,
    "com.kessvik.tolvane.presets",
    tolvane::kProductName,
    tolvane::kVendorName,
};

const ClapPresetProvider kPresets = {&kPresetDescriptor, TolvaneClap::kClapId,
                                     [] { tolvane::claimIdentity(); }};

const ClapProduct kProduct = {&kDescriptor, makeInstance, &kPresets};

}  // namespace

// The base is built before engineObject exists, so the engine can only be attached in the body,
// and initialise() comes last, once identity, engine and editor are in place.
TolvaneClap::TolvaneClap(const clap_host_t* host)
    : ClapPellinBase(host, &kDescriptor, tolvane::kNumPrograms, tolvane::kNumParams, tolvane::kVersion) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);
    setEditorWindow(std::make_unique<TolvaneEditorWindow>(this));
    initialise();
}

TolvaneClap::~TolvaneClap() {
    // The engine member goes before the base's destructor runs; nothing in
    // the base may reach it from here on.
    engine = nullptr;
}

const ClapProduct& TolvaneClap::product() { return kProduct; }

bool TolvaneClap::voices(uint32_t& count, uint32_t& capacity) {
    const Parameter* record = getParameterRecord(param::kVoices);
    if (!record) return false;
    // Rounds to the nearest count, so a computed 15.9999 gives 16 and not 15.
    count = static_cast<uint32_t>(std::lround(record->valueFor(parameterValue(param::kVoices))));
    capacity = static_cast<uint32_t>(std::lround(record->maxValue()));
    return true;
}
