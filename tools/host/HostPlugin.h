#pragma once
// Loading a VST 2 plug-in library and talking to one instance of it: the
// host callback, the time info it reports, and the dispatcher calls.
#include <cstdint>
#include <string>

#include "vst/AEffect.h"

/// What the host callback answers; one per process (the host runs one instance at a time).
struct HostState {
    VstTimeInfo time{};
    double sampleRate = 44100.0;
    int32_t blockSize = 256;
    int32_t processLevel = 1;  ///< 1 user interface, 2 real time, 4 offline
    bool pluginWantsIdle = false;  ///< set by audioMasterNeedIdle
    bool pluginWantsMidi = false;  ///< set by audioMasterWantMidi
    long automateCalls = 0;
    long versionCalls = 0;
    /// For tests of the entry point: the answer to audioMasterVersion.
    VstIntPtr versionAnswer = kVstVersion;
};
HostState& hostState();

VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt);

class LoadedPlugin {
public:
    LoadedPlugin() = default;
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    /// Loads the library, creates one instance and sends effOpen.
    bool load(const std::string& path, std::string& error);
    /// effClose (the plug-in deletes itself), then unloads the library.
    void unload();

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    /// A text query into a zeroed buffer of 256 bytes.
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) const;
    /// The index a command line names: a number, a name the plug-in lists
    /// (without case), or, for this instrument, a parameter key or long name
    /// ("FilterCutoff", "Tremolo Speed"); -1 when none is.
    int32_t parameterIndex(const std::string& name) const;

private:
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
};

/// Four-character code as text ("Tqvl"), non-printable bytes as '.'.
std::string fourCharText(VstInt32 code);
