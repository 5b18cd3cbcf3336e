#include "tolvane/TolvanePlugin.h"

#include <algorithm>
#include <cstring>

#include "editor/Editor.h"
#include "plugin/PluginGlobals.h"

namespace {
constexpr const char* kProductName = "Tolvane";
constexpr const char* kVendorName = "Kessvik";
}  // namespace

TolvanePlugin::TolvanePlugin(audioMasterCallback audioMaster)
    : VSTPellinBase(audioMaster, kNumPrograms, kNumParams) {
    PluginGlobals& g = pluginGlobals();
    g.uniqueId = kUniqueId;
    engineObject.setUniqueId(kUniqueId);
    engine = &engineObject;

    g.productName = kProductName;
    g.vendorName = kVendorName;
    g.productString = g.productName;
    g.registryKey = std::string("Software\\") + kVendorName + "\\" + g.productName;

    g.midiLearnMap.setContext(engineObject.getMidiLearnKey(0));

    if (audioMaster) {
        cEffect.numInputs = 0;
        cEffect.numOutputs = kNumOutputs;
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        cEffect.uniqueID = g.uniqueId;
        setVersion(kVersion);
        isSynth(true);
        programsAreChunks(true);
        new Editor(this);  // registers itself; owned and deleted by the base
    }

    engineObject.setTempoSource(&tempoChanged, &tempo);
    engineObject.setMidiLearnMap(&g.midiLearnMap);
    initialise();
}

TolvanePlugin::~TolvanePlugin() {
    // The engine member goes before the base's destructor runs; nothing in
    // the base may reach it from here on.
    engine = nullptr;
}

bool TolvanePlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (!properties || index < 0 || index >= kNumOutputs) return false;
    const std::string& name = pluginGlobals().productName;
    const size_t n = std::min(name.size(), sizeof(properties->label) - 1);
    std::memcpy(properties->label, name.data(), n);
    properties->label[n] = 0;
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}
