// Programs and banks: chunks, program and bank files, the program clipboard.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/GuiDescription.h"
#include "engine/PellinBase.h"
#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"
#include "plugin/VSTPellinBase.h"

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

/// The engine's program text for stored values it has already written or
/// read once, shared by every instance with the same kind of engine.
///
/// The engine can only describe its current state, so a bank chunk would
/// otherwise select every program in turn, and selecting a program applies
/// Voices, which silences every sounding note: a host saving its project
/// during playback would cut the music off. With the text at hand the bank is
/// written without touching the playing engine.
class ProgramTextCache {
public:
    static constexpr size_t kCapacity = 256;

    bool find(const PellinBase& engine, const std::vector<float>& values, std::string& text) {
        const std::type_index kind(typeid(engine));
        std::lock_guard<std::mutex> hold(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.kind == kind && entry.values == values) {
                text = entry.text;
                return true;
            }
        }
        return false;
    }

    void store(const PellinBase& engine, const std::vector<float>& values, std::string text) {
        const std::type_index kind(typeid(engine));
        std::lock_guard<std::mutex> hold(mutex_);
        for (Entry& entry : entries_) {
            if (entry.kind == kind && entry.values == values) {
                entry.text = std::move(text);
                return;
            }
        }
        entries_.push_back({kind, values, std::move(text)});
        if (entries_.size() > kCapacity) entries_.pop_front();
    }

private:
    struct Entry {
        std::type_index kind;
        std::vector<float> values;
        std::string text;
    };
    std::mutex mutex_;
    std::deque<Entry> entries_;
};

ProgramTextCache& programTexts() {
    static ProgramTextCache cache;
    return cache;
}

std::string engineText(PellinBase& engine) {
    std::ostringstream stream;
    engine.writeParameters(stream);
    return stream.str();
}

}  // namespace

void VSTPellinBase::rememberCurrentText() {
    const ProgramSlot* slot = currentSlot();
    if (engine && slot) programTexts().store(*engine, slot->values, engineText(*engine));
}

bool VSTPellinBase::loadProgramFile(const std::string& path, bool rememberFolder) {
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
    return true;
}

void VSTPellinBase::resizePrograms(int32_t programCount, int32_t parameterCount) {
    programs.resize(static_cast<size_t>(std::max(programCount, 0)));
    for (ProgramSlot& slot : programs) slot.values.resize(static_cast<size_t>(std::max(parameterCount, 0)), 0.0f);
}

// --- Chunks ------------------------------------------------------------------------

int32_t VSTPellinBase::writeChunk(std::ostream& stream, bool isPreset) {
    if (isPreset) {
        const ProgramSlot* slot = currentSlot();
        stream << programchunk::nameForChunk(slot ? slot->name : std::string()) << ';';
        if (engine) engine->writeParameters(stream);
    } else {
        // The engine writes the text of its current state: the current program
        // comes straight from it, every other program from the text its values
        // had when they were last loaded or written; only a program whose
        // values have no text yet is selected in turn (and the current one
        // selected again afterwards).
        const int32_t current = curProgram;
        const std::string currentText = engine ? engineText(*engine) : std::string();
        if (engine) {
            if (const ProgramSlot* slot = currentSlot()) programTexts().store(*engine, slot->values, currentText);
        }
        bool moved = false;
        for (size_t i = 0; i < programs.size(); ++i) {
            stream << programchunk::nameForChunk(programs[i].name) << ';';
            if (!engine) continue;
            if (static_cast<int32_t>(i) == current) {
                stream << currentText;
                continue;
            }
            std::string text;
            if (!programTexts().find(*engine, programs[i].values, text)) {
                setProgram(static_cast<VstInt32>(i));
                moved = true;
                text = engineText(*engine);
                programTexts().store(*engine, programs[i].values, text);
            }
            stream << text;
        }
        if (moved) setProgram(current);
    }
    const std::streamoff length = stream.tellp();
    return length < 0 ? 0 : static_cast<int32_t>(length);
}

int32_t VSTPellinBase::readChunk(std::istream& stream, int32_t, bool isPreset) {
    // Pushes what the engine read back through setParameter, so the stored
    // values, all voices of the engine and the editor agree with it.
    auto applyEngineValues = [this] {
        loading = true;
        for (VstInt32 j = 0; j < numParams; ++j) setParameter(j, getParameter(j));
        loading = false;
    };

    if (isPreset) {
        ProgramSlot* slot = currentSlot();
        std::string name;
        // A text without the name's ";" is not a program chunk: nothing changes.
        if (!slot || !programchunk::readName(stream, name)) return 0;
        slot->name = name;
        if (engine) engine->readParameters(stream);
        applyEngineValues();
        rememberCurrentText();
        refreshEditor(kTagProgramName, 0.0f);
    } else {
        // A bank that ends early or overflows an item would leave the later
        // programs with default values: the whole bank is refused instead, and
        // every program is put back as it was.
        const std::vector<ProgramSlot> saved = programs;
        const int32_t current = curProgram;
        bool complete = true;
        for (size_t i = 0; i < programs.size() && complete; ++i) {
            std::string name;
            if (!programchunk::readName(stream, name)) {
                complete = false;
                break;
            }
            programs[i].name = name;
            setProgram(static_cast<VstInt32>(i));
            if (engine) engine->readParameters(stream);
            applyEngineValues();
            if (stream.fail() || stream.bad()) complete = false;
            else rememberCurrentText();
        }
        if (stream.eof()) complete = false;  // the last item ran into the end of the text
        // Text left over means the items did not line up with the programs
        // (an overlong or damaged item): only padding may follow the bank.
        for (int c = stream.get(); complete && c != std::char_traits<char>::eof(); c = stream.get()) {
            if (c != 0 && c != ' ' && c != '\n' && c != '\r' && c != '\t') complete = false;
        }
        if (!complete) programs = saved;
        setProgram(current);
        if (!complete) return 0;
    }
    refreshEditor(kTagProgramMenu, 0.0f);
    updateDisplay();
    return 1;
}

VstInt32 VSTPellinBase::getChunk(void** data, bool isPreset) {
    std::ostringstream stream;
    writeChunk(stream, isPreset);
    chunkText = stream.str();
    if (data) *data = chunkText.empty() ? nullptr : &chunkText[0];
    return static_cast<VstInt32>(chunkText.size());
}

VstInt32 VSTPellinBase::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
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
    updateDisplay();
    return result;
}

// --- Program and bank files ------------------------------------------------------------

void VSTPellinBase::loadProgram(const std::string& path, bool rememberFolder) {
    loadProgramFile(path, rememberFolder);
}

void VSTPellinBase::loadBank(const std::string& path) {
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

void VSTPellinBase::saveProgram(const std::string& path) {
    if (path.empty()) return;
    std::string name = platform::nameFromPath(path).substr(0, kSavedNameChars);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    setProgramName(buffer.data());
    pluginGlobals().programFolder = platform::folderOfPath(path);
    std::ostringstream stream;
    writeChunk(stream, true);
    const std::string file = programfile::makeProgramFile(stream.str(), fileIdentity(numParams, cEffect.version));
    // Written beside the old file and renamed over it: a failed save keeps it.
    platform::writeFileAtomically(path, file.data(), file.size());
    refreshEditor(kTagProgramName, 0.0f);
    refreshEditor(kTagProgramMenu, 0.0f);
}

void VSTPellinBase::saveBank(const std::string& path) {
    if (path.empty()) return;
    pluginGlobals().programFolder = platform::folderOfPath(path);
    std::ostringstream stream;
    writeChunk(stream, false);
    const std::string file = programfile::makeBankFile(stream.str(), fileIdentity(numPrograms, cEffect.version));
    platform::writeFileAtomically(path, file.data(), file.size());
}

void VSTPellinBase::loadProgramFolder() {
    ProgramSlot model;
    model.name = "empty";
    model.values.resize(static_cast<size_t>(std::max<VstInt32>(numParams, 0)));
    for (VstInt32 i = 0; i < numParams; ++i) model.values[static_cast<size_t>(i)] = getParameter(i);
    std::fill(programs.begin(), programs.end(), model);
    if (engine) programTexts().store(*engine, model.values, engineText(*engine));

    const PluginGlobals& g = pluginGlobals();
    if (g.pluginFolder.empty()) return;
    const std::string folder = g.pluginFolder + platform::kPathSeparator + "programs";
    if (!platform::isDirectory(folder)) return;
    // Sorted by name, so the bank has the same order everywhere. The i-th
    // file listed fills program i; one that does not load (another plug-in's,
    // damaged) leaves its slot empty, so the other files keep their program
    // numbers (and the MIDI program changes that select them).
    const std::vector<std::string> names = platform::listFiles(folder, ".fxp");
    const size_t count = std::min(names.size(), programs.size());
    for (size_t i = 0; i < count; ++i) {
        curProgram = static_cast<VstInt32>(i);
        loadProgramFile(folder + platform::kPathSeparator + names[i], false);
    }
}

// --- Program clipboard ------------------------------------------------------------------------

void VSTPellinBase::copyCurrentProgram() {
    ProgramClipboard& clipboard = pluginGlobals().programClipboard;
    clipboard.owner = this;
    clipboard.slot = curProgram;
}

void VSTPellinBase::pasteProgram() {
    const ProgramClipboard& clipboard = pluginGlobals().programClipboard;
    if (clipboard.empty() || clipboard.slot < 0) return;
    const std::vector<ProgramSlot>& source = clipboard.owner->programs;
    if (static_cast<size_t>(clipboard.slot) >= source.size()) return;
    ProgramSlot* slot = currentSlot();
    if (!slot) return;
    const ProgramSlot copy = source[static_cast<size_t>(clipboard.slot)];
    slot->name = copy.name;
    slot->values = copy.values;
    slot->values.resize(static_cast<size_t>(std::max<VstInt32>(numParams, 0)), 0.0f);
    setProgram(curProgram);
}
