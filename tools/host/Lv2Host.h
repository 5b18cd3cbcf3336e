#pragma once
// Loading an LV2 plug-in from its bundle (a folder ending in ".lv2") through
// lilv, as LV2 hosts do, and driving one instance of it: control ports set
// outside a block, presets applied, state saved and restored through the
// plug-in's state interface, the worker run between blocks, and a song
// rendered block by block with its MIDI in the control port's sequence and
// the tempo as time:Position objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"

/// The path names an LV2 bundle (ends in ".lv2" or ".lv2/", without case).
bool isLv2Path(const std::string& path);

class LoadedLv2 {
public:
    LoadedLv2();
    ~LoadedLv2();
    LoadedLv2(const LoadedLv2&) = delete;
    LoadedLv2& operator=(const LoadedLv2&) = delete;

    /// Reads the bundle's description and finds its (first) plug-in.
    bool load(const std::string& bundle, std::string& error);
    /// Instantiates the plug-in at `sampleRate` (once) and activates it.
    bool activate(int sampleRate, int maxFrames);
    void deactivate();
    void unload();

    /// The control port index a command line names: a port index, a port
    /// symbol or name (without case), or, for this instrument, a parameter's
    /// key or its number in the table; -1 when none is.
    int64_t controlPort(const std::string& name) const;
    /// The real value of port `port` for the normalised `value`: the table's
    /// mapping for this instrument's ports, else the port's range.
    double realValue(uint32_t port, double value) const;
    /// Sets a control input port (taken by the plug-in in the next block).
    bool setControl(uint32_t port, float value);
    /// Applies a preset by URI, label (without case) or number (1 is the
    /// first in URI order); false with `error` set when there is none.
    bool applyPreset(const std::string& which, std::string& error);
    /// The plug-in's state property (bytes as stored); false when it has none.
    bool saveState(std::vector<char>& bytes);
    bool loadState(const std::vector<char>& bytes);

    // --- The plug-in's user interface (an X11 UI), as hosts embed it ------------------------
    /// Loads the UI library and instantiates the UI in `parent` (an X11
    /// window id as a pointer); the instance must be active.
    bool openUi(void* parent, std::string& error);
    /// The size the UI asked for through ui:resize; false before it did.
    bool uiSize(uint32_t& width, uint32_t& height) const;
    /// One silent block (with what the UI sent), the plug-in's answers and
    /// changed port values handed to the UI, then the UI's idle call.
    void idleUi();
    void closeUi();

    /// Renders the whole song (active instance): as renderSong does for VST 2.
    bool renderSong(const MidiFile& song, const RenderOptions& options, RenderResult& result, std::string& error);

    struct Impl;

private:
    friend int lv2Info(const std::string& path);
    std::unique_ptr<Impl> impl_;
};

/// tolvane-host info for an LV2 bundle: plug-in, ports, presets, extensions.
int lv2Info(const std::string& path);
