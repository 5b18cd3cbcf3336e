#pragma once
// Loading a CLAP plug-in library (a .clap) and driving one instance of it:
// the host's own table, the plug-in's extensions, parameter changes and
// state outside a block, and a song rendered block by block with its notes
// (CLAP note events for note on and off, raw MIDI for the rest) and the
// tempo in each block's transport.
#include <cstdint>
#include <string>
#include <vector>

#include <clap/clap.h>

#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"

/// The path names a CLAP library (ends in ".clap", without case).
bool isClapPath(const std::string& path);

class LoadedClap {
public:
    LoadedClap();
    ~LoadedClap();
    LoadedClap(const LoadedClap&) = delete;
    LoadedClap& operator=(const LoadedClap&) = delete;

    /// Loads the library, inits its entry and creates and inits its first plug-in.
    bool load(const std::string& path, std::string& error);
    /// Deactivates and destroys the instance, deinits the entry, unloads the library.
    void unload();

    const clap_plugin_t* plugin() const { return plugin_; }
    template <class T>
    const T* extension(const char* id) const {
        return plugin_ ? static_cast<const T*>(plugin_->get_extension(plugin_, id)) : nullptr;
    }

    bool activate(int sampleRate, int maxFrames);
    void deactivate();
    /// Sets parameter `id` to the real value `value` outside a block (params flush).
    bool setParameter(clap_id id, double value);
    /// The id of the parameter a command line names: a number, a name the
    /// plug-in lists (without case), or, for this instrument, a table key; -1 when none is.
    int64_t parameterId(const std::string& name) const;
    /// The CLAP value of the normalised `normalized` of parameter `id`: for
    /// this instrument's rows the real value the table maps it to, else the
    /// plug-in's range scaled linearly.
    double realValue(clap_id id, double normalized) const;
    /// The plug-in's state bytes; false when it has no state or refuses.
    bool saveState(std::vector<char>& bytes) const;
    bool loadState(const std::vector<char>& bytes) const;
    /// Runs the callbacks the plug-in asked for on the main thread.
    void idle();

    /// Renders the whole song (the instance must be active): as renderSong does for VST 2.
    bool renderSong(const MidiFile& song, const RenderOptions& options, RenderResult& result, std::string& error);

private:
    void* library_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_t* plugin_ = nullptr;
    bool active_ = false;
    clap_host_t host_;
};

/// tolvane-host info for a .clap: descriptor, extensions, ports, parameters.
int clapInfo(const std::string& path);
