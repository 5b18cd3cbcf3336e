#include "tolvane/TolvanePlugin.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "editor/Editor.h"
#include "plugin/PluginGlobals.h"

namespace {
constexpr const char* kProductName = "Tolvane";
constexpr const char* kVendorName = "Kessvik";

/// Writes only a value that differs: once the first instance has set the
/// identity, later (and parallel) constructions only read it, so instances
/// answering the host on other threads never see a string change under them.
template <class T>
void assignIfDifferent(T& target, const T& value) {
    if (!(target == value)) target = value;
}
}  // namespace

TolvanePlugin::TolvanePlugin(audioMasterCallback audioMaster)
    : VSTPellinBase(audioMaster, kNumPrograms, kNumParams) {
    PluginGlobals& g = pluginGlobals();
    {
        std::lock_guard<std::mutex> hold(g.startMutex);
        assignIfDifferent(g.uniqueId, kUniqueId);
        assignIfDifferent(g.productName, std::string(kProductName));
        assignIfDifferent(g.vendorName, std::string(kVendorName));
        assignIfDifferent(g.productString, std::string(kProductName));
        assignIfDifferent(g.registryKey, std::string("Software\\") + kVendorName + "\\" + kProductName);
    }
    engineObject.setUniqueId(kUniqueId);
    engine = &engineObject;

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
        new Editor(this, this);  // registers itself; owned and deleted by the base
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
