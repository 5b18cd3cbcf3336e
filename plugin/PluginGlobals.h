#pragma once
// State shared by every plug-in instance in the process: one copy per loaded
// library, created before the first instance and kept until the library is
// unloaded.
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/MidiLearnMap.h"
#include "plugin/ModuleClipboard.h"

class VSTPellinBase;

/// Which program slot the File menu's Copy refers to: a slot of one instance
/// (by owner and index, so it survives the owner's program list growing).
struct ProgramClipboard {
    const VSTPellinBase* owner = nullptr;
    int32_t slot = -1;
    bool empty() const { return owner == nullptr; }
    void reset() {
        owner = nullptr;
        slot = -1;
    }
};

struct PluginGlobals {
    // --- Identity: assigned (with the same values) by every product construction.
    std::string productName;
    std::string vendorName;
    std::string productString;  ///< answers the product-string query
    std::string registryKey;    ///< e.g. Software\Kessvik\Tolvane
    int32_t uniqueId = 0;

    // --- Folders and the three user settings, derived by the first instance.
    std::string pluginFolder;     ///< folder of the library; empty until found
    std::string skinsFolder;      ///< with a trailing separator
    std::string midiLearnFile;    ///< the default MIDI learn file
    std::string programFolder;    ///< last folder of program and bank files
    std::string midiLearnFolder;  ///< last folder of MIDI learn files
    std::string skinPath;         ///< the current skin
    std::vector<std::string> skinList;
    int32_t skinIndex = 0;

    // --- Shared between instances.
    MidiLearnMap midiLearnMap;
    ProgramClipboard programClipboard;
    ModuleClipboard moduleClipboard;
};

/// The process-wide state.
PluginGlobals& pluginGlobals();
