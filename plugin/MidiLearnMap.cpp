#include "plugin/MidiLearnMap.h"

#include <algorithm>

#include "vst/AudioEffectX.h"

MidiLearnMap::MidiLearnMap() : active_(kControllers) {
    for (auto& list : active_) list.reserve(8);
}

MidiLearnMap::~MidiLearnMap() = default;

void MidiLearnMap::setContext(const std::string&) {}

void MidiLearnMap::onController(int controller) {
    if (controller < 0 || controller >= kFirstUnroutable || !learnMode_ || armed_ < 0) return;
    unbind(armed_);
    active_[static_cast<size_t>(controller)].push_back(armed_);
    armed_ = -1;
}

void MidiLearnMap::route(int controller, float value, AudioEffectX& plugin) {
    if (controller < 0 || controller >= kFirstUnroutable) return;
    for (int parameter : active_[static_cast<size_t>(controller)]) plugin.setParameterAutomated(parameter, value);
}

void MidiLearnMap::arm(int parameter, const std::string& context) {
    armed_ = parameter;
    armedContext_ = context;
}

void MidiLearnMap::forget(int parameter, const std::string& context) {
    if (!learnMode_) return;
    armedContext_ = context;
    unbind(parameter);
}

void MidiLearnMap::clear() {
    for (auto& list : active_) list.clear();
}

void MidiLearnMap::load(const std::string&) {}
void MidiLearnMap::save(const std::string&) {}

void MidiLearnMap::unbind(int parameter) {
    for (auto& list : active_) list.erase(std::remove(list.begin(), list.end(), parameter), list.end());
}
