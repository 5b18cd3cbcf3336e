#include "tolvane/TolvanePlugin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/Editor.h"
#include "plugin/PluginGlobals.h"

TolvanePlugin::TolvanePlugin(audioMasterCallback audioMaster)
    : VSTPellinBase(audioMaster, kNumPrograms, kNumParams) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);

    if (audioMaster) {
        cEffect.numInputs = 0;
        cEffect.numOutputs = kNumOutputs;
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        cEffect.uniqueID = pluginGlobals().uniqueId;
        setVersion(kVersion);
        isSynth(true);
        programsAreChunks(true);
        new Editor(this, this);  // registers itself; owned and deleted by the base
    }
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
