#pragma once
// State shared by every plug-in instance in the process: one copy per loaded
// library, created before the first instance and kept until the library is
// unloaded.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/MidiLearnMap.h"
#include "plugin/ModuleClipboard.h"

class InstrumentCore;

/// Which program slot the File menu's Copy refers to: a slot of one instance
/// (by owner and index, so it survives the owner's program list growing).
struct ProgramClipboard {
    const InstrumentCore* owner = nullptr;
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
    /// The user's own program folder (documents, then the product's name):
    /// where the program and MIDI-learn dialogs start before any other folder
    /// was chosen, and whose programs the program menu lists. Not created
    /// until a dialog opens in it.
    std::string userProgramFolder;
    std::string midiLearnFolder;  ///< last folder of MIDI learn files
    std::string tuningFolder;     ///< last folder of scales and keyboard mappings (this session)
    std::string skinPath;         ///< the current skin
    std::vector<std::string> skinList;
    int32_t skinIndex = 0;
    int32_t zoomChoice = 0;       ///< the editor's zoom the user picked, percent; 0 follows the system

    // --- The per-user folder (application data on Windows, beside the
    // settings file on Linux): the user's MIDI-learn bindings, and the crash
    // log when the library's folder cannot take it.
    std::string userFolder;
    std::string userMidiLearnFile;  ///< the bindings saved at every close
    /// The bindings file as this process read or last wrote it: what another
    /// process changed since is merged in at the next save.
    std::string midiLearnBase;
    /// The user's bindings file exists but could not be read (too large,
    /// unreadable): it is never overwritten.
    bool midiLearnFileRefused = false;

    // --- Settings bookkeeping.
    /// The settings have been read: until then there is nothing of ours to
    /// write back (writing would replace the user's folders with empty text).
    bool settingsRead = false;
    std::string settingsKey;  ///< the key they were read from, the only one written
    /// The settings file is there but could not be read: it is the user's, and
    /// is never written over.
    bool settingsFileRefused = false;

    /// Serialises the set-up that instances constructed at once (hosts scan
    /// and load on several threads) would otherwise race on: the identity and
    /// the first instance's folders, bindings, skins and settings.
    std::mutex startMutex;

    // --- Shared between instances.
    MidiLearnMap midiLearnMap;
    ProgramClipboard programClipboard;
    ModuleClipboard moduleClipboard;

    /// Back to the state of a freshly loaded library, with no instance alive
    /// (tests start from here).
    void reset();
};

/// The process-wide state.
PluginGlobals& pluginGlobals();

/// The factory programs beside the library: in the folder the instances found,
/// else (before any instance) in the one the library's own path gives now.
/// Empty when neither is known.
std::string factoryProgramFolder();
/// The last program folder the user's settings under `registryKey` name;
/// empty when they name none or cannot be read.
std::string savedProgramFolder(const std::string& registryKey);
