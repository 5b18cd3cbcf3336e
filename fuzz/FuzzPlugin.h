#pragma once
// The plug-in the shell-level fuzz targets drive: the instrument engine in a
// shell with no folder beside the library and no settings key, so nothing is
// read from or written to the user's files. Made once, never destroyed.
#include "instrument/Varuzi.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"
#include "plugin/VSTPellinBase.h"
#include "support/OpenShell.h"
#include "tolvane/TolvanePlugin.h"

class FuzzPlugin : public OpenShell<VSTPellinBase> {
public:
    FuzzPlugin() : OpenShell<VSTPellinBase>(nullptr, 64, Varuzi::kParameterCount) {
        engine = &instrument;
        instrument.setTempoSource(&tempoChanged, &tempo);
        instrument.setTransportSource(&transport);
        initialise();
    }
    Varuzi instrument;
};

inline FuzzPlugin& fuzzPlugin() {
    PluginGlobals& g = pluginGlobals();
    g.pluginFolder = "/nonexistent-tolvane-fuzz";
    g.registryKey.clear();
    g.midiLearnFile.clear();
    g.uniqueId = TolvanePlugin::kUniqueId;
    static FuzzPlugin* instance = new FuzzPlugin;
    return *instance;
}
