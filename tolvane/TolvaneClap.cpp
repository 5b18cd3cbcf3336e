#include "tolvane/TolvaneClap.h"

#include <cmath>

#include <memory>

#include "editor/Editor.h"
#include "engine/Parameter.h"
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

/// The product's editor, the one the VST 2 library shows, in the CLAP gui.
class ClapEditorWindow : public ClapPellinBase::EditorWindow {
public:
    explicit ClapEditorWindow(EditorHost* instrument) : editor(nullptr, instrument) {}
    bool open(void* parent) override { return editor.open(parent) && editor.isOpen(); }
    void close() override { editor.close(); }
    void idle() override { editor.idle(); }
    void size(uint32_t& width, uint32_t& height) override {
        const ERect& r = editor.getEditorRect();
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
    }
    bool scale(double factor) override {
        editor.setHostScale(factor);
        return true;
    }
    void value(int32_t tag, float v) override { editor.setParameter(tag, v); }

private:
    Editor editor;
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

TolvaneClap::TolvaneClap(const clap_host_t* host)
    : ClapPellinBase(host, &kDescriptor, tolvane::kNumPrograms, tolvane::kNumParams, tolvane::kVersion) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);
    setEditorWindow(std::make_unique<ClapEditorWindow>(this));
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
    count = static_cast<uint32_t>(std::lround(record->valueFor(parameterValue(param::kVoices))));
    capacity = static_cast<uint32_t>(std::lround(record->maxValue()));
    return true;
}
