#pragma once
// Loading a VST3 module (a .vst3 bundle folder, or the library inside one)
// and driving one instance of its first audio class: the host's own objects
// (application, component handler, streams, event lists and parameter
// queues), parameter changes and state outside a block, and a song rendered
// block by block with its notes as note events, its controllers through the
// plug-in's MIDI mapping as parameter changes, and the tempo in each block's
// process context.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"
#include "vst3/Vst3Interfaces.h"

/// The path names a VST3 module (ends in ".vst3", without case).
bool isVst3Path(const std::string& path);

class LoadedVst3 {
public:
    LoadedVst3() = default;
    ~LoadedVst3();
    LoadedVst3(const LoadedVst3&) = delete;
    LoadedVst3& operator=(const LoadedVst3&) = delete;

    /// Loads the module, enters it and creates and initialises its first audio class.
    bool load(const std::string& path, std::string& error);
    /// Deactivates, terminates and releases the instance, leaves and unloads the module.
    void unload();

    vst3::IComponent* component() const { return component_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    vst3::IEditController* controller() const { return controller_; }
    vst3::IPluginFactory* factory() const { return factory_; }
    /// Another interface of the component (or of its controller), with a reference the caller releases.
    template <class T>
    T* query() const {
        void* object = nullptr;
        if (component_ && component_->queryInterface(T::iid.bytes, &object) == vst3::kResultOk && object)
            return static_cast<T*>(object);
        if (controller_ && controller_->queryInterface(T::iid.bytes, &object) == vst3::kResultOk && object)
            return static_cast<T*>(object);
        return nullptr;
    }

    bool activate(int sampleRate, int maxFrames);
    void deactivate();
    /// Sets parameter `id` to the normalised `value`, as a host does outside a
    /// block: on the controller, and to the processor in a block of no frames.
    bool setParameter(vst3::ParamID id, double value);
    /// The id of the parameter a command line names: a number, a title the
    /// plug-in lists (without case), or, for this instrument, a table key; -1 when none is.
    int64_t parameterId(const std::string& name) const;
    bool saveState(std::vector<char>& bytes) const;
    bool loadState(const std::vector<char>& bytes) const;

    /// Renders the whole song (the instance must be active): as renderSong does for VST 2.
    bool renderSong(const MidiFile& song, const RenderOptions& options, RenderResult& result, std::string& error);

private:
    bool process(vst3::ProcessData& data);

    void* library_ = nullptr;
    vst3::IPluginFactory* factory_ = nullptr;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    bool separateController_ = false;
    bool active_ = false;
    int sampleRate_ = 44100;
    int maxFrames_ = 256;
};

/// tolvane-host info for a .vst3: factory, class, buses, parameters, units, state.
int vst3Info(const std::string& path);
