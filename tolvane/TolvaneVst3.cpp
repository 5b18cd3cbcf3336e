#include "tolvane/TolvaneVst3.h"

#include <memory>

#include "tolvane/TolvaneEditorWindow.h"
#include "tolvane/TolvaneIdentity.h"

namespace {

Vst3PellinBase* makeInstance() { return new TolvaneVst3(); }

// The class id, once drawn at random; it never changes (projects keep it).
const Vst3Product kProduct = {
    {0x6B1E0A57, 0x3C9D4F21, 0x9A7E58C4, 0xD20F3B96},
    tolvane::kProductName,
    tolvane::kVendorName,
    "",
    "",
    "1.0.0",
    "Instrument|Synth",
    makeInstance,
};

}  // namespace

TolvaneVst3::TolvaneVst3() : Vst3PellinBase(tolvane::kNumPrograms, tolvane::kNumParams, tolvane::kVersion) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);
    setEditorWindow(std::make_unique<TolvaneEditorWindow>(this));
    initialise();
}

TolvaneVst3::~TolvaneVst3() {
    // The engine member goes before the base's destructor runs; nothing in
    // the base may reach it from here on.
    engine = nullptr;
}

const Vst3Product& TolvaneVst3::product() { return kProduct; }

void TolvaneVst3::replacedClassWords(uint32_t words[4]) {
    vst3entry::vst2ClassWords(tolvane::kUniqueId, tolvane::kProductName, words);
}
