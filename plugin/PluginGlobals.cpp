#include "plugin/PluginGlobals.h"

PluginGlobals& pluginGlobals() {
    // Built on first use, so it exists before any instance reads it, whatever
    // the order in which the library's static objects are initialised.
    static PluginGlobals globals;
    return globals;
}

void PluginGlobals::reset() {
    std::lock_guard<std::mutex> hold(startMutex);
    productName.clear();
    vendorName.clear();
    productString.clear();
    registryKey.clear();
    uniqueId = 0;
    pluginFolder.clear();
    skinsFolder.clear();
    midiLearnFile.clear();
    programFolder.clear();
    userProgramFolder.clear();
    midiLearnFolder.clear();
    skinPath.clear();
    skinList.clear();
    skinIndex = 0;
    userFolder.clear();
    userMidiLearnFile.clear();
    midiLearnBase.clear();
    midiLearnFileRefused = false;
    settingsRead = false;
    settingsKey.clear();
    settingsFileRefused = false;
    midiLearnMap.reset();
    programClipboard.reset();
    moduleClipboard.clear();
}
