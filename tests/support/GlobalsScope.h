#pragma once
// Keeps the process-wide plug-in state of a test to itself.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"

namespace testsupport {

/// Saves the process-wide folders, skins and identity on entry and puts them
/// back on exit; the shared MIDI-learn map and clipboards start and end empty.
class GlobalsSnapshot {
public:
    GlobalsSnapshot() : saved_(snapshot()) { clearShared(); }
    ~GlobalsSnapshot() {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = saved_.pluginFolder;
        g.skinsFolder = saved_.skinsFolder;
        g.midiLearnFile = saved_.midiLearnFile;
        g.registryKey = saved_.registryKey;
        g.programFolder = saved_.programFolder;
        g.midiLearnFolder = saved_.midiLearnFolder;
        g.skinPath = saved_.skinPath;
        g.skinList = saved_.skinList;
        g.skinIndex = saved_.skinIndex;
        g.uniqueId = saved_.uniqueId;
        g.productName = saved_.productName;
        clearShared();
    }
    GlobalsSnapshot(const GlobalsSnapshot&) = delete;
    GlobalsSnapshot& operator=(const GlobalsSnapshot&) = delete;

private:
    struct Saved {
        std::string pluginFolder, skinsFolder, midiLearnFile, registryKey, programFolder, midiLearnFolder, skinPath,
            productName;
        std::vector<std::string> skinList;
        int32_t skinIndex = 0;
        int32_t uniqueId = 0;
    };
    static Saved snapshot() {
        const PluginGlobals& g = pluginGlobals();
        return {g.pluginFolder, g.skinsFolder, g.midiLearnFile, g.registryKey, g.programFolder, g.midiLearnFolder,
                g.skinPath,     g.productName, g.skinList,      g.skinIndex,   g.uniqueId};
    }
    static void clearShared() {
        PluginGlobals& g = pluginGlobals();
        g.programClipboard.reset();
        g.moduleClipboard.clear();
        g.midiLearnMap.reset();
    }
    Saved saved_;
};

/// A snapshot whose plug-in folder is `pluginFolder` (a temporary one): the
/// folders are not derived again, no MIDI-learn file and no settings are
/// written unless a test names them, and the identity is the product's.
class GlobalsScope : public GlobalsSnapshot {
public:
    explicit GlobalsScope(const std::string& pluginFolder) {
        PluginGlobals& g = pluginGlobals();
        g.pluginFolder = pluginFolder;
        g.skinsFolder = pluginFolder + platform::kPathSeparator + "skins" + platform::kPathSeparator;
        g.midiLearnFile.clear();
        g.registryKey.clear();
        g.programFolder = pluginFolder + platform::kPathSeparator + "programs";
        g.midiLearnFolder = pluginFolder;
        g.uniqueId = ('T' << 24) | ('q' << 16) | ('v' << 8) | 'l';
        g.productName = "Tolvane";
    }
};

}  // namespace testsupport
