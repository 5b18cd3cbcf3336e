/*
 * Drives the plug-in shell as a host would: the constructor fills the shared globals, attaches the
 * member instrument to the base class and fixes the rate and block size, after which renderBlock
 * passes MIDI and then audio buffers through the base's processing calls.
 */
#include "BankPlugin.h"

#include <array>

#include "engine/ParameterTable.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"
#include "tolvane/TolvanePlugin.h"

namespace {

void isolateFromTheUser() {
    // Folders that do not exist: no programs folder, no MIDI-learn file and no
    // settings are read or written.
    PluginGlobals& g = pluginGlobals();
    // A folder that is already set stays; the fields below are overwritten on every construction.
    if (g.pluginFolder.empty()) g.pluginFolder = "\x01no-plugin-folder";
    g.registryKey.clear();
    g.midiLearnFile.clear();
    g.productName = "Tolvane";
    g.uniqueId = TolvanePlugin::kUniqueId;
}

}  // namespace

BankPlugin::BankPlugin() : VSTPellinBase(nullptr, 64, Varuzi::kParameterCount) {
    // Must come first, since setUniqueId below reads the id stored here.
    isolateFromTheUser();
    setVersion(1);
    // The base is constructed before the instrument member, so the pointer can only be handed over
    // here.
    engine = &instrument;
    instrument.setUniqueId(pluginGlobals().uniqueId);
    instrument.setTempoSource(&tempoChanged, &tempo);
    instrument.setTransportSource(&transport);
    setSampleRate(44100.0f);
    setBlockSize(512);
    initialise();
}

// Members die before the base, whose destructor would otherwise see a pointer to a destroyed
// instrument.
BankPlugin::~BankPlugin() { engine = nullptr; }

int32_t BankPlugin::parameterIndex(const std::string& name) { return param::idForName(name); }

std::vector<std::string> BankPlugin::valueNames(int32_t index) {
    const ParameterInfo* row = param::find(index);
    if (!row) return {};
    return std::vector<std::string>(row->valueNames, row->valueNames + row->valueNameCount);
}

void BankPlugin::renderBlock(const std::vector<std::array<unsigned char, 3>>& midi, float* left, float* right,
                             int32_t frames) {
    // Sized once, so the addresses taken below stay valid; zeroed elements leave deltaFrames at 0,
    // the block's start.
    std::vector<VstMidiEvent> events(midi.size());
    std::vector<VstEvent*> pointers;
    for (size_t i = 0; i < midi.size(); ++i) {
        events[i].type = kVstMidiType;
        events[i].byteSize = sizeof(VstMidiEvent);
        for (int b = 0; b < 3; ++b) events[i].midiData[b] = static_cast<char>(midi[i][static_cast<size_t>(b)]);
        pointers.push_back(reinterpret_cast<VstEvent*>(&events[i]));
    }
    // VstEvents with room for every pointer.
    std::vector<unsigned char> list(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    header->numEvents = static_cast<VstInt32>(pointers.size());
    for (size_t i = 0; i < pointers.size(); ++i) header->events[i] = pointers[i];
    // Events go in before the audio call so that they sound in this block.
    if (!pointers.empty()) processEvents(header);
    float* outputs[2] = {left, right};
    processReplacing(nullptr, outputs, frames);
}
