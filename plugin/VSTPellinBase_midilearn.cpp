// The plug-in's side of MIDI learn.
#include "engine/PellinBase.h"
#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"
#include "plugin/VSTPellinBase.h"

void VSTPellinBase::setMidiLearn(bool on) { pluginGlobals().midiLearnMap.setLearnMode(on); }
bool VSTPellinBase::isMidiLearn() { return pluginGlobals().midiLearnMap.learnMode(); }

void VSTPellinBase::learnParameter(int32_t index) {
    if (engine) pluginGlobals().midiLearnMap.arm(index, engine->getMidiLearnKey(index));
}

void VSTPellinBase::forgetParameter(int32_t index) {
    if (engine) pluginGlobals().midiLearnMap.forget(index, engine->getMidiLearnKey(index));
}

const Parameter* VSTPellinBase::getParameterRecord(int32_t index) {
    return engine ? engine->getParameterRecord(index) : nullptr;
}

int32_t VSTPellinBase::getArmedParameter() {
    return pluginGlobals().midiLearnMap.armedParameter();
}

int32_t VSTPellinBase::getLearnedController(int32_t index) {
    const MidiLearnMap& map = pluginGlobals().midiLearnMap;
    for (int32_t controller = 0; controller < MidiLearnMap::kFirstUnroutable; ++controller) {
        for (int32_t bound : map.activeBindings(controller))
            if (bound == index) return controller;
    }
    return -1;
}

bool VSTPellinBase::exportMidiLearn(const std::string& path) {
    if (path.empty()) return false;
    PluginGlobals& g = pluginGlobals();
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
