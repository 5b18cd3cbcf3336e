// The plug-in's side of MIDI learn.
#include "engine/PellinBase.h"
#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"

// Learn mode sits in the process-wide map, so switching it here switches it for every instance.
void VSTPellinBase::setMidiLearn(bool on) { pluginGlobals().midiLearnMap.setLearnMode(on); }
bool VSTPellinBase::isMidiLearn() { return pluginGlobals().midiLearnMap.learnMode(); }

void VSTPellinBase::learnParameter(int32_t index) {
    // The map is given the engine's key for the parameter as well as its index, so without an
    // engine nothing can be armed.
    if (engine) pluginGlobals().midiLearnMap.arm(index, engine->getMidiLearnKey(index));
}

void VSTPellinBase::forgetParameter(int32_t index) {
    if (engine) pluginGlobals().midiLearnMap.forget(index, engine->getMidiLearnKey(index));
}

bool VSTPellinBase::exportMidiLearn(const std::string& path) {
    if (path.empty()) return false;
    PluginGlobals& g = pluginGlobals();
    // The folder is recorded before the write, so it changes even when the save fails and false is
    // returned.
    g.midiLearnFolder = platform::folderOfPath(path);
    return g.midiLearnMap.save(path);
}

bool VSTPellinBase::importMidiLearn(const std::string& path) {
    if (path.empty()) return false;
    PluginGlobals& g = pluginGlobals();
    g.midiLearnFolder = platform::folderOfPath(path);
    return g.midiLearnMap.load(path);
}

void VSTPellinBase::clearMidiLearn() { pluginGlobals().midiLearnMap.clear(); }
