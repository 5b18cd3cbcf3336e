#pragma once
// The VST3 instrument the VST3 fuzz targets drive: initialised with no folder
// beside the library and no settings key, so nothing is read from or written
// to the user's files. Made once, never destroyed.
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvaneVst3.h"

inline TolvaneVst3* fuzzVst3() {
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
