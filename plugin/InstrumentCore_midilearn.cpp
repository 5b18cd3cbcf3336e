// The plug-in's side of MIDI learn.
#include "engine/PellinBase.h"
#include "platform/Directory.h"
#include "platform/FileLock.h"
#include "platform/Settings.h"
#include "plugin/ErrorReport.h"
#include "plugin/InstrumentCore.h"
#include "plugin/PluginGlobals.h"
#include "plugin/Settings.h"

void InstrumentCore::setMidiLearn(bool on) { pluginGlobals().midiLearnMap.setLearnMode(on); }
bool InstrumentCore::isMidiLearn() { return pluginGlobals().midiLearnMap.learnMode(); }

void InstrumentCore::learnParameter(int32_t index) {
    if (engine) pluginGlobals().midiLearnMap.arm(index, engine->getMidiLearnKey(index));
}

void InstrumentCore::forgetParameter(int32_t index) {
    if (engine) pluginGlobals().midiLearnMap.forget(index, engine->getMidiLearnKey(index));
}

const Parameter* InstrumentCore::getParameterRecord(int32_t index) {
    return engine ? engine->getParameterRecord(index) : nullptr;
}

int32_t InstrumentCore::getArmedParameter() {
    return pluginGlobals().midiLearnMap.armedParameter();
}

int32_t InstrumentCore::getLearnedController(int32_t index) {
    const MidiLearnMap& map = pluginGlobals().midiLearnMap;
    for (int32_t controller = 0; controller < MidiLearnMap::kFirstUnroutable; ++controller) {
        for (int32_t bound : map.activeBindings(controller))
            if (bound == index) return controller;
    }
    return -1;
}

FileResult InstrumentCore::exportMidiLearn(const std::string& path) {
    if (path.empty()) return FileResult::saved(path);
    PluginGlobals& g = pluginGlobals();
    g.midiLearnFolder = platform::folderOfPath(path);
    std::string reason;
    return g.midiLearnMap.save(path, &reason) ? FileResult::saved(path) : FileResult::failed(path, reason);
}

void InstrumentCore::loadUserMidiLearn() {
    PluginGlobals& g = pluginGlobals();
    g.userFolder = platform::userDataFolder(g.registryKey);
    g.userMidiLearnFile =
        g.userFolder.empty() ? std::string()
                             : g.userFolder + platform::kPathSeparator + lowerCaseAscii(g.productName) + ".mcc";
    std::string bytes;
    const platform::ReadFileResult read =
        g.userMidiLearnFile.empty() ? platform::ReadFileResult::missing
                                    : platform::readFile(g.userMidiLearnFile, MidiLearnMap::kMaxFileSize, bytes);
    if (read == platform::ReadFileResult::ok) {
        // The user's own file wins.
        g.midiLearnMap.loadText(bytes.data(), bytes.size());
    } else if (platform::isUnreadable(read)) {
        // One that cannot be read is left alone for good rather than
        // replaced by what this process knows.
        g.midiLearnFileRefused = true;
        logNotice("The MIDI-learn file " + g.userMidiLearnFile +
                  " could not be read. It is kept as it is, and the bindings are not saved.");
        return;
    } else if (!g.midiLearnFile.empty() &&
               platform::readFile(g.midiLearnFile, MidiLearnMap::kMaxFileSize, bytes) == platform::ReadFileResult::ok) {
        // The file beside the library is only the default of a user who has none.
        g.midiLearnMap.loadText(bytes.data(), bytes.size());
    }
    g.midiLearnBase = g.midiLearnMap.saveText();
}

void InstrumentCore::saveUserMidiLearn() {
    PluginGlobals& g = pluginGlobals();
    if (g.userMidiLearnFile.empty() || g.midiLearnFileRefused) return;
    if (!platform::makeDirectories(g.userFolder)) return;
    // Another host may be closing at the same moment: its read, merge and
    // write and ours follow one another, so both keep their changes.
    const platform::FileLock lock(platform::lockPathFor(g.userMidiLearnFile));
    std::string ours = g.midiLearnMap.saveText();
    std::string disk;
    const platform::ReadFileResult read = platform::readFile(g.userMidiLearnFile, MidiLearnMap::kMaxFileSize, disk);
    if (platform::isUnreadable(read)) return;  // not ours to replace
    if (read == platform::ReadFileResult::ok) {
        // Another process may have saved since this one read the file: what
        // it changed is kept, along with what this process changed.
        const std::string merged = MidiLearnMap::mergeTexts(g.midiLearnBase, ours, disk);
        if (merged != ours) {
            g.midiLearnMap.replaceStore(merged);
            ours = g.midiLearnMap.saveText();
        }
    }
    if (g.midiLearnMap.save(g.userMidiLearnFile)) g.midiLearnBase = ours;
}

bool InstrumentCore::importMidiLearn(const std::string& path) {
    if (path.empty()) return false;
    PluginGlobals& g = pluginGlobals();
    g.midiLearnFolder = platform::folderOfPath(path);
    return g.midiLearnMap.load(path);
}

void InstrumentCore::clearMidiLearn() { pluginGlobals().midiLearnMap.clear(); }
