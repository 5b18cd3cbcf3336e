// Programs and banks: chunks, program and bank files, the program clipboard.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/GuiDescription.h"
#include "engine/Parameter.h"
#include "engine/PellinBase.h"
#include "platform/Directory.h"
#include "plugin/InstrumentCore.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"

namespace {

/// saveProgram names the program after the file, cut to this length.
constexpr size_t kSavedNameChars = 31;

programfile::Identity fileIdentity(int32_t count, int32_t version) {
    programfile::Identity identity;
    identity.uniqueId = pluginGlobals().uniqueId;
    identity.version = version > 0 ? version : 1;
    identity.count = count;
    return identity;
}

}  // namespace

bool InstrumentCore::loadProgramFile(const std::string& path, bool rememberFolder) {
    if (path.empty()) return false;
    PluginGlobals& g = pluginGlobals();
    if (rememberFolder) g.programFolder = platform::folderOfPath(path);
    std::string bytes;
    if (platform::readFile(path, programfile::kProgramHeaderSize + programfile::kMaxChunkSize, bytes) !=
        platform::ReadFileResult::ok) {
        return false;
    }
    std::string text;
    if (programfile::readProgramFile(bytes.data(), bytes.size(), g.uniqueId, text) != programfile::ReadStatus::ok)
        return false;
    std::istringstream stream(text);
    if (readChunk(stream, static_cast<int32_t>(text.size()), true) != 1) return false;
    // The file's name names the program, whatever the chunk said.
    if (ProgramSlot* slot = currentSlot()) slot->name = platform::nameFromPath(path);
    refreshEditor(kTagProgramName, 0.0f);
    refreshEditor(kTagProgramMenu, 0.0f);
    refreshEditor(kTagProgramLoaded, 0.0f);
    return true;
}

void InstrumentCore::resizePrograms(int32_t programCount, int32_t parameterCount) {
    programs.resize(static_cast<size_t>(std::max(programCount, 0)));
    for (ProgramSlot& slot : programs) slot.values.resize(static_cast<size_t>(std::max(parameterCount, 0)), 0.0f);
}

// --- Chunks ------------------------------------------------------------------------

int32_t InstrumentCore::writeChunk(std::ostream& stream, bool isPreset) {
    // Written from the stored values of each slot, never by selecting the
    // programs: the playing engine, the current program and the sounding
    // voices stay as they are, whichever thread the host saves from.
    auto writeSlot = [&](const ProgramSlot& slot) {
        stream << programchunk::nameForChunk(slot.name) << ';';
        if (engine) engine->writeParameters(stream, slot.values, slot.tuning);
    };
    if (isPreset) {
        if (const ProgramSlot* slot = currentSlot()) writeSlot(*slot);
        else stream << ';';
    } else {
        for (const ProgramSlot& slot : programs) writeSlot(slot);
    }
    const std::streamoff length = stream.tellp();
    return length < 0 ? 0 : static_cast<int32_t>(length);
}

int32_t InstrumentCore::readChunk(std::istream& stream, int32_t, bool isPreset) {
    if (isPreset) {
        ProgramSlot* slot = currentSlot();
        std::string name;
        // A text without the name's ";", or one that ends inside an item, is
        // not a whole program chunk: nothing changes.
        if (!slot || !programchunk::readName(stream, name)) return 0;
        std::vector<float> values = slot->values;
        std::string tuning;
        if (engine && !engine->readParameters(stream, values, tuning)) return 0;
        slot->name = name;
        setSlotTuning(*slot, tuning);
        applyTuning();
        // Every value goes to the engine, the stored program and the editor.
        loadValues(values);
        refreshEditor(kTagProgramName, 0.0f);
    } else {
        // The programs are read into a copy: a bank that ends early or
        // overflows an item would leave the later programs with default
        // values, so the whole bank is refused instead and nothing changes.
        std::vector<ProgramSlot> read = programs;
        bool complete = true;
        for (size_t i = 0; i < read.size() && complete; ++i) {
            std::string name;
            if (!programchunk::readName(stream, name)) {
                complete = false;
                break;
            }
            read[i].name = name;
            std::vector<float> values = read[i].values;
            std::string tuning;
            if (engine && !engine->readParameters(stream, values, tuning)) complete = false;
            read[i].values = values;
            if (complete) setSlotTuning(read[i], tuning);
            if (stream.bad()) complete = false;
        }
        if (stream.eof()) complete = false;  // the last item ran into the end of the text
        // Text left over means the items did not line up with the programs
        // (an overlong or damaged item): only padding may follow the bank.
        for (int c = stream.get(); complete && c != std::char_traits<char>::eof(); c = stream.get()) {
            if (c != 0 && c != ' ' && c != '\n' && c != '\r' && c != '\t') complete = false;
        }
        if (!complete) return 0;
        // The other programs are only stored. The current one changes the
        // sound only where its values changed, and those move the sounding
        // voices the way automation does: a bank holding the same current
        // program leaves the sound untouched.
        const size_t current = static_cast<size_t>(std::max<int32_t>(currentProgram(), 0));
        for (size_t i = 0; i < read.size(); ++i) {
            if (i == current) continue;
            programs[i] = std::move(read[i]);
        }
        if (current < read.size()) {
            programs[current].name = read[current].name;
            programs[current].tuning = read[current].tuning;
            programs[current].keys = read[current].keys;
            applyTuning();
            const std::vector<float> values = read[current].values;
            for (int32_t j = 0; j < parameterCount_ && static_cast<size_t>(j) < values.size(); ++j) {
                const size_t k = static_cast<size_t>(j);
                if (k >= programs[current].values.size() || values[k] != programs[current].values[k])
                    setParameterValue(j, values[k], ParameterSource::host);
            }
            refreshEditor(kTagProgramName, 0.0f);
        }
    }
    refreshEditor(kTagProgramMenu, 0.0f);
    refreshEditor(kTagProgramLoaded, 0.0f);
    notifyDisplay();
    return 1;
}

const std::string& InstrumentCore::saveChunk(bool isPreset) {
    std::ostringstream stream;
    writeChunk(stream, isPreset);
    chunkText = stream.str();
    return chunkText;
}

std::string InstrumentCore::stateText(const char* header) { return std::string(header) + saveChunk(false); }

bool InstrumentCore::restoreStateText(const std::string& text, const char* header) {
    if (text.size() > kMaxStateBytes) return false;
    const std::string line = header;
    size_t start = 0;
    if (text.compare(0, line.size(), line) == 0) {
        start = line.size();
    } else {
        // The header's name with another version number: a later state.
        const size_t space = line.find(' ');
        if (space != std::string::npos && text.compare(0, space + 1, line, 0, space + 1) == 0) return false;
    }
    // Anything else is taken as a VST 2 bank chunk.
    return restoreChunk(text.data() + start, static_cast<int32_t>(text.size() - start), false) == 1;
}

int32_t InstrumentCore::restoreChunk(const void* data, int32_t byteSize, bool isPreset) {
    // The host's bytes are read by their length; nothing relies on a zero
    // after them. An absent, empty or absurdly large chunk changes nothing.
    if (!data || byteSize <= 0 || static_cast<size_t>(byteSize) > programfile::kMaxChunkSize) return 0;
    if (!isPreset && programchunk::countItems(static_cast<const char*>(data), static_cast<size_t>(byteSize)) <
                         programs.size()) {
        return 0;  // cannot hold a name for every program
    }
    chunkText.assign(static_cast<const char*>(data), static_cast<size_t>(byteSize));
    std::istringstream stream(chunkText);
    const int32_t result = readChunk(stream, byteSize, isPreset);
    refreshEditor(kTagProgramMenu, 0.0f);
    notifyDisplay();
    return result;
}

// --- Program and bank files ------------------------------------------------------------

void InstrumentCore::loadProgram(const std::string& path, bool rememberFolder) {
    loadProgramFile(path, rememberFolder);
}

void InstrumentCore::loadBank(const std::string& path) {
    if (path.empty()) return;
    PluginGlobals& g = pluginGlobals();
    g.programFolder = platform::folderOfPath(path);
    std::string bytes;
    if (platform::readFile(path, programfile::kBankHeaderSize + programfile::kMaxChunkSize, bytes) !=
        platform::ReadFileResult::ok) {
        return;
    }
    std::string text;
    if (programfile::readBankFile(bytes.data(), bytes.size(), g.uniqueId, text) != programfile::ReadStatus::ok)
        return;
    if (programchunk::countItems(text.data(), text.size()) < programs.size()) return;
    std::istringstream stream(text);
    readChunk(stream, static_cast<int32_t>(text.size()), false);
}

FileResult InstrumentCore::saveProgram(const std::string& path) {
    if (path.empty()) return FileResult::saved(path);
    std::string name = platform::nameFromPath(path).substr(0, kSavedNameChars);
    renameProgram(name);
    pluginGlobals().programFolder = platform::folderOfPath(path);
    std::ostringstream stream;
    writeChunk(stream, true);
    // The header's name field carries the program's name too, for hosts
    // that show it; readers take the name from the chunk and the file name.
    const std::string file =
        programfile::makeProgramFile(stream.str(), fileIdentity(parameterCount_, host.instrumentVersion()), name);
    // Written beside the old file and renamed over it: a failed save keeps it.
    std::string reason;
    const bool written = platform::writeFileAtomically(path, file.data(), file.size(), &reason);
    refreshEditor(kTagProgramName, 0.0f);
    refreshEditor(kTagProgramMenu, 0.0f);
    return written ? FileResult::saved(path) : FileResult::failed(path, reason);
}

FileResult InstrumentCore::saveBank(const std::string& path) {
    if (path.empty()) return FileResult::saved(path);
    pluginGlobals().programFolder = platform::folderOfPath(path);
    std::ostringstream stream;
    writeChunk(stream, false);
    const std::string file = programfile::makeBankFile(stream.str(), fileIdentity(programCount_, host.instrumentVersion()));
    std::string reason;
    if (!platform::writeFileAtomically(path, file.data(), file.size(), &reason)) return FileResult::failed(path, reason);
    return FileResult::saved(path);
}

void InstrumentCore::loadProgramFolder() {
    ProgramSlot model;
    model.name = "empty";
    model.values.resize(static_cast<size_t>(std::max<int32_t>(parameterCount_, 0)));
    for (int32_t i = 0; i < parameterCount_; ++i) model.values[static_cast<size_t>(i)] = parameterValue(i);
    std::fill(programs.begin(), programs.end(), model);

    factoryIndex.clear();
    const PluginGlobals& g = pluginGlobals();
    if (g.pluginFolder.empty()) return;
    const std::string folder = g.pluginFolder + platform::kPathSeparator + "programs";
    if (!platform::isDirectory(folder)) return;
    std::string index;
    if (platform::readFile(folder + platform::kPathSeparator + programindex::kFileName, programindex::kMaxFileSize,
                           index) == platform::ReadFileResult::ok)
        factoryIndex = programindex::parse(index.data(), index.size());
    // Sorted by name, so the bank has the same order everywhere. The i-th
    // file listed fills program i; one that does not load (another plug-in's,
    // damaged) leaves its slot empty, so the other files keep their program
    // numbers (and the MIDI program changes that select them).
    const std::vector<std::string> names = platform::listFiles(folder, ".fxp");
    const size_t count = std::min(names.size(), programs.size());
    for (size_t i = 0; i < count; ++i) {
        current = static_cast<int32_t>(i);
        loadProgramFile(folder + platform::kPathSeparator + names[i], false);
    }
}

// --- The program menu ---------------------------------------------------------------------------

std::vector<ProgramGroup> InstrumentCore::programGroups() {
    std::vector<ProgramGroup> groups;
    std::vector<bool> placed(programs.size(), false);
    for (const ProgramIndexEntry& entry : factoryIndex) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ProgramGroup& g) { return g.name == entry.category; });
        if (group == groups.end()) group = groups.insert(groups.end(), ProgramGroup{entry.category, {}});
        // Filed by name: a factory program keeps its category in any slot,
        // and a slot renamed or loaded over moves out of it.
        for (size_t i = 0; i < programs.size(); ++i)
            if (!placed[i] && programs[i].name == entry.name) {
                group->programs.push_back(static_cast<int32_t>(i));
                placed[i] = true;
            }
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const ProgramGroup& g) { return g.programs.empty(); }),
                 groups.end());
    ProgramGroup other{groups.empty() ? std::string() : std::string("Other"), {}};
    for (size_t i = 0; i < programs.size(); ++i)
        if (!placed[i]) other.programs.push_back(static_cast<int32_t>(i));
    if (!other.programs.empty()) groups.push_back(std::move(other));
    return groups;
}

std::vector<std::string> InstrumentCore::userProgramFiles() {
    // A folder of thousands is not a menu: the first ones by name.
    constexpr size_t kMostListed = 256;
    std::vector<std::string> paths;
    const std::string folder = pluginGlobals().userProgramFolder;
    if (folder.empty() || !platform::isDirectory(folder)) return paths;
    for (const std::string& name : platform::listFiles(folder, ".fxp")) {
        if (paths.size() == kMostListed) break;
        paths.push_back(folder + platform::kPathSeparator + name);
    }
    return paths;
}

void InstrumentCore::initProgram() {
    ProgramSlot* slot = currentSlot();
    if (!slot || !engine) return;
    for (int32_t i = 0; i < parameterCount_ && static_cast<size_t>(i) < slot->values.size(); ++i)
        if (const Parameter* p = engine->getParameterRecord(i)) slot->values[static_cast<size_t>(i)] = p->defaultValue();
    slot->name = "Init";
    setCurrentProgram(currentProgram());
    refreshEditor(kTagProgramMenu, 0.0f);
    notifyDisplay();
}

// --- Program clipboard ------------------------------------------------------------------------

void InstrumentCore::copyCurrentProgram() {
    ProgramClipboard& clipboard = pluginGlobals().programClipboard;
    clipboard.owner = this;
    clipboard.slot = currentProgram();
}

void InstrumentCore::pasteProgram() {
    const ProgramClipboard& clipboard = pluginGlobals().programClipboard;
    if (clipboard.empty() || clipboard.slot < 0) return;
    const std::vector<ProgramSlot>& source = clipboard.owner->programs;
    if (static_cast<size_t>(clipboard.slot) >= source.size()) return;
    ProgramSlot* slot = currentSlot();
    if (!slot) return;
    const ProgramSlot copy = source[static_cast<size_t>(clipboard.slot)];
    slot->name = copy.name;
    slot->values = copy.values;
    slot->tuning = copy.tuning;
    slot->keys = copy.keys;
    slot->values.resize(static_cast<size_t>(std::max<int32_t>(parameterCount_, 0)), 0.0f);
    setCurrentProgram(currentProgram());
}

// --- Keyboard tuning ---------------------------------------------------------------------

void InstrumentCore::setSlotTuning(ProgramSlot& slot, const std::string& stored) {
    slot.tuning.clear();
    slot.keys.reset();
    if (stored.empty()) return;
    auto tuning = std::make_shared<KeyboardTuning>();
    std::string error;
    if (!tuning->decode(stored, error) || tuning->isEqualTemperament()) return;
    slot.tuning = stored;
    slot.keys = std::move(tuning);
}

void InstrumentCore::applyTuning() {
    if (!engine) return;
    static const KeyboardTuning kEqual;
    const ProgramSlot* slot = currentSlot();
    engine->setTuning(slot && slot->keys ? *slot->keys : kEqual);
    refreshEditor(kTagProgramName, 0.0f);  // the editor names the tuning beside the program
}

std::string InstrumentCore::tuningName() {
    // A host-wide tuning source, where one runs, tunes the notes instead.
    const std::string host = engine ? engine->hostTuningName() : std::string();
    if (!host.empty()) return host;
    const ProgramSlot* slot = currentSlot();
    return slot && slot->keys ? slot->keys->name() : KeyboardTuning().name();
}

std::string InstrumentCore::loadTuning(EditorFile kind, const std::string& path) {
    if (path.empty() || (kind != EditorFile::scale && kind != EditorFile::keyboardMap)) return std::string();
    ProgramSlot* slot = currentSlot();
    if (!slot) return std::string();
    std::string text;
    if (platform::readFile(path, KeyboardTuning::kMaxTextBytes, text) != platform::ReadFileResult::ok)
        return "The file cannot be read, or is too large for a tuning.";
    // A scale keeps the program's keyboard mapping, a mapping its scale.
    KeyboardTuning tuning = slot->keys ? *slot->keys : KeyboardTuning();
    std::string error;
    const bool read = kind == EditorFile::scale ? tuning.parseScale(text, error) : tuning.parseMapping(text, error);
    if (!read) return error;
    pluginGlobals().tuningFolder = platform::folderOfPath(path);
    slot->tuning = tuning.encode();
    slot->keys = tuning.isEqualTemperament() ? nullptr : std::make_shared<const KeyboardTuning>(std::move(tuning));
    applyTuning();
    notifyDisplay();
    return std::string();
}

void InstrumentCore::resetTuning() {
    if (ProgramSlot* slot = currentSlot()) setSlotTuning(*slot, std::string());
    applyTuning();
    notifyDisplay();
}
