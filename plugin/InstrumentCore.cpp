#include "plugin/InstrumentCore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/Parameter.h"
#include "engine/ParameterFormat.h"
#include "engine/PellinBase.h"
#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"

namespace {

std::string shownProgramName(const std::string& name) {
    return name.substr(0, std::min(name.size(), InstrumentCore::kShownProgramNameChars));
}

}  // namespace

InstrumentCore::InstrumentCore(InstrumentHost& instrumentHost, int32_t programCount, int32_t parameterCount)
    : host(instrumentHost), programCount_(programCount), parameterCount_(parameterCount) {
    pendingEvents.reserve(kPendingEventReserve);
    pieceEvents.reserve(kPendingEventReserve);
    std::fill(std::begin(controllerValues), std::end(controllerValues), -1.0f);
    resizePrograms(programCount, parameterCount);
}

InstrumentCore::~InstrumentCore() {
    // A failure that no idle call has reported yet is reported now, so that
    // its box and its log entry are not lost.
    failureReport.reportPending();
    PluginGlobals& g = pluginGlobals();
    {
        // Instances closed at once on several threads save one after the other.
        std::lock_guard<std::mutex> hold(g.startMutex);
        saveUserMidiLearn();
    }
    saveSettings();
    if (g.programClipboard.owner == this) g.programClipboard.reset();
    engine = nullptr;
}

// --- Helpers ----------------------------------------------------------------------

ProgramSlot* InstrumentCore::currentSlot() {
    const int32_t program = currentProgram();
    if (program < 0 || static_cast<size_t>(program) >= programs.size()) return nullptr;
    return &programs[static_cast<size_t>(program)];
}

bool InstrumentCore::getStoredProgramName(std::string& name) {
    const ProgramSlot* slot = currentSlot();
    if (!slot) return false;
    name = slot->name;
    return true;
}

void InstrumentCore::storeValue(int32_t index, float value) {
    ProgramSlot* slot = currentSlot();
    if (!slot || slot->values.empty()) return;
    const int32_t last = static_cast<int32_t>(slot->values.size()) - 1;
    slot->values[static_cast<size_t>(std::clamp(index, 0, last))].store(value, std::memory_order_relaxed);
}

void InstrumentCore::notifyDisplay() {
    // Until the host has the instance's record, it cannot take calls about
    // it: the programs folder filling the programs stays quiet.
    if (!starting) host.displayChanged();
}

// --- Parameters -------------------------------------------------------------------------

void InstrumentCore::setParameterValue(int32_t index, float value, ParameterSource source) {
    if (!engine) return;
    // Values are normalised; a broken automation lane's NaN or out-of-range
    // value is stored, and passed on, as the nearest valid one.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    storeValue(index, value);
    if (source == ParameterSource::programLoad)
        engine->setLoadedParameter(index, value);
    else
        engine->setParameter(index, value);
    refreshEditor(index, value);
}

float InstrumentCore::parameterValue(int32_t index) { return engine ? engine->getParameter(index) : 0.0f; }

std::string InstrumentCore::parameterName(int32_t index) {
    return engine ? engine->getParameterName(index) : std::string();
}

std::string InstrumentCore::parameterUnit(int32_t index) {
    return engine ? engine->getParameterLabel(index) : std::string();
}

std::string InstrumentCore::parameterDisplay(int32_t index) {
    return engine ? engine->getParameterDisplay(index) : std::string();
}

void InstrumentCore::setParameterFromText(int32_t index, const std::string& text) {
    if (!engine) return;
    engine->setParameterFromText(index, text);
    const float value = parameterValue(index);
    storeValue(index, value);
    refreshEditor(index, value);
}

// --- Programs ------------------------------------------------------------------------------

void InstrumentCore::loadValues(const std::vector<float>& values) {
    for (int32_t j = 0; j < parameterCount_ && static_cast<size_t>(j) < values.size(); ++j)
        setParameterValue(j, values[static_cast<size_t>(j)], ParameterSource::programLoad);
}

void InstrumentCore::setCurrentProgram(int32_t program) {
    current = std::clamp<int32_t>(program, 0, std::max<int32_t>(programCount_ - 1, 0));
    ProgramSlot* slot = currentSlot();
    if (slot && !slot->values.empty()) {
        const int32_t last = static_cast<int32_t>(slot->values.size()) - 1;
        for (int32_t i = 0; i < parameterCount_; ++i)
            setParameterValue(i, slot->values[static_cast<size_t>(std::min(i, last))], ParameterSource::programLoad);
    }
    applyTuning();
    refreshEditor(kTagProgramName, 0.0f);
    refreshEditor(kTagProgramMenu, 1.0f);
    refreshEditor(kTagProgramLoaded, 0.0f);
}

void InstrumentCore::renameProgram(const std::string& name) {
    if (ProgramSlot* slot = currentSlot()) slot->name = name;
    refreshEditor(kTagProgramMenu, 0.0f);
    notifyDisplay();
}

bool InstrumentCore::programNameAt(int32_t index, std::string& name) {
    if (index < 0 || index >= programCount_ || static_cast<size_t>(index) >= programs.size()) return false;
    name = shownProgramName(programs[static_cast<size_t>(index)].name);
    return true;
}

std::string InstrumentCore::programName(int32_t index) {
    std::string name;
    programNameAt(index, name);
    return name;
}

std::string InstrumentCore::storedProgramName() {
    std::string name;
    if (!getStoredProgramName(name)) name = programName(currentProgram());
    return name;
}

bool InstrumentCore::copyProgramTo(int32_t destination) {
    if (destination < 0 || destination >= programCount_ || static_cast<size_t>(destination) >= programs.size())
        return false;
    const ProgramSlot* slot = currentSlot();
    if (!slot) return false;
    if (destination != currentProgram()) programs[static_cast<size_t>(destination)] = *slot;
    return true;
}

void InstrumentCore::selectProgram(int32_t program) {
    setCurrentProgram(program);
    notifyDisplay();
}

// Stepping past either end goes round to the other.
void InstrumentCore::nextProgram() {
    if (programCount_ > 0) selectProgram((currentProgram() + 1) % programCount_);
}
void InstrumentCore::previousProgram() {
    if (programCount_ > 0) selectProgram((currentProgram() + programCount_ - 1) % programCount_);
}
int32_t InstrumentCore::getNumPrograms() { return programCount_; }
int32_t InstrumentCore::getNumParams() { return parameterCount_; }

void InstrumentCore::runIdle() {
    const int32_t program = pendingProgram.exchange(-1, std::memory_order_acq_rel);
    if (program >= 0) selectProgram(program);
}

// --- Processing --------------------------------------------------------------------------------

bool InstrumentCore::isPlausibleSampleRate(float rate) {
    return rate >= kMinSampleRate && rate <= kMaxSampleRate;  // false for NaN too
}

bool InstrumentCore::changeSampleRate(float rate, const char* context) {
    if (!engine || !isPlausibleSampleRate(rate)) return false;
    guardedEntry(context, [&] { engine->setSampleRate(rate); });
    return true;
}

bool InstrumentCore::changeBlockSize(int32_t size, const char* context) {
    if (!engine) return false;
    guardedEntry(context, [&] { engine->setBlockSize(size); });
    return true;
}

void InstrumentCore::resumeInstrument(const char* context) {
    guardedEntry(context, [&] {
        deferProgramChanges = host.instrumentResumed();
        // A run that ended on a fault or a broken host buffer leaves nothing
        // in the effects for this one.
        if (engine) engine->resume();
    });
}

void InstrumentCore::render(float** inputs, float** outputs, int32_t frames, int32_t inputChannels,
                            int32_t outputChannels, RenderMode mode, const char* context) {
    if (!engine || !enabled) return;
    auto call = [&](float** in, float** out, int32_t n) {
        if (mode == RenderMode::replace)
            engine->processReplacing(in, out, n);
        else
            engine->process(in, out, n);
    };
    guardedEntry(context, [&] {
        double bpm = 0.0;
        // Only a tempo the host marks valid counts; a zero or broken value
        // would stall every tempo-synced oscillator.
        if (host.hostTempo(bpm) && std::isfinite(bpm) && bpm > 0.0 && bpm != tempo) {
            tempoChanged = true;
            tempo = bpm;
        }
        readTransport();
        // The engine renders at most maxFrames - 1 frames per call. A longer
        // block (a host that ignores the block size it announced) goes out in
        // pieces, each with the events that fall inside it, so every frame of
        // the host's buffers is written and every event keeps its time.
        const int32_t limit = std::max<int32_t>(engine->maxFrames - 1, 1);
        if (frames <= limit) {
            engine->processEvents(pendingEvents, frames);
            call(inputs, outputs, frames);
        } else {
            float* pieceInputs[kMaxPieceChannels] = {};
            float* pieceOutputs[kMaxPieceChannels] = {};
            const int inputCount = inputs ? std::min<int>(inputChannels, kMaxPieceChannels) : 0;
            const int outputCount = std::min<int>(outputChannels, kMaxPieceChannels);
            for (int32_t offset = 0, n = 0; offset < frames; offset += n) {
                n = std::min(limit, frames - offset);
                pieceEvents.clear();
                for (const EngineEvent& e : pendingEvents) {
                    // An event past the block's end takes effect in its last frame.
                    const int32_t at = std::min(std::max<int32_t>(e.frame, 0), frames - 1);
                    if (at < offset || at >= offset + n) continue;
                    EngineEvent shifted = e;
                    shifted.frame = at - offset;
                    pieceEvents.push_back(shifted);
                }
                for (int c = 0; c < inputCount; ++c) pieceInputs[c] = inputs[c] ? inputs[c] + offset : nullptr;
                for (int c = 0; c < outputCount; ++c) pieceOutputs[c] = outputs[c] + offset;
                engine->processEvents(pieceEvents, n);
                call(inputCount ? pieceInputs : inputs, pieceOutputs, n);
                tempoChanged = false;  // raised for the block's first piece only
                advanceTransport(n);
            }
        }
        // Cleared, not released: the storage reserved at construction is reused
        // by every block, so the audio thread does not allocate.
        pendingEvents.clear();
        tempoChanged = false;
    });
    tempoChanged = false;
}

void InstrumentCore::readTransport() {
    bool playing = false, hasPosition = false;
    double quarters = 0.0;
    if (!host.hostTransport(playing, hasPosition, quarters)) playing = hasPosition = false;
    if (!std::isfinite(quarters)) hasPosition = false;
    transport.started = playing && !transport.playing;
    transport.playing = playing;
    transport.hasPosition = hasPosition;
    transport.quarters = hasPosition ? quarters : 0.0;
}

void InstrumentCore::advanceTransport(int32_t frames) {
    // A block rendered in pieces: the later pieces start later in the song.
    transport.started = false;
    if (transport.playing && transport.hasPosition && engine && engine->sampleRate > 0.0)
        transport.quarters += static_cast<double>(frames) * tempo / (60.0 * engine->sampleRate);
}

void InstrumentCore::queueMidi(int32_t deltaFrames, int status, int data1, int data2) {
    const int type = status & 0xF0;
    const int channel = status & 0x0F;
    data1 &= 0x7F;
    data2 &= 0x7F;
    // Events sit on a 4-frame grid; a negative offset (a host fault) is
    // taken as the block start.
    const int32_t frame = std::max<int32_t>(deltaFrames, 0) & ~3;
    switch (type) {
        case 0x80:
            pendingEvents.push_back({frame, EngineEvent::kNote, data1, data2 * kInv127, 0.0f, channel});
            break;
        case 0x90:
            // A note on of velocity 0 is a note off of release velocity 64.
            if (data2 > 0)
                pendingEvents.push_back({frame, EngineEvent::kNote, data1, data2 * kInv127, 1.0f, channel});
            else
                pendingEvents.push_back({frame, EngineEvent::kNote, data1, 64 * kInv127, 0.0f, channel});
            break;
        case 0xA0:
            pendingEvents.push_back({frame, EngineEvent::kPolyPressure, data1, data2 * kInv127, 0.0f, channel});
            break;
        case 0xD0:
            pendingEvents.push_back({frame, EngineEvent::kChannelPressure, 0, data1 * kInv127, 0.0f, channel});
            break;
        case 0xE0: {
            // 14 bits, 8192 the centre; both ends reach a full bend.
            const int bend = ((data2 << 7) | data1) - 8192;
            const float x = bend >= 0 ? static_cast<float>(bend) / 8191.0f : static_cast<float>(bend) / 8192.0f;
            pendingEvents.push_back({frame, EngineEvent::kPitchBend, 0, x, 0.0f, channel});
            break;
        }
        case 0xB0:
            if ((data1 == 120 || data1 == 123) && channel == 0) {
                pendingEvents.push_back({frame, EngineEvent::kAllNotesOff, 0, 0.0f, 0.0f, channel});
            } else {
                pluginGlobals().midiLearnMap.onController(data1);
                const float x = data2 * kInv127;
                controllerValues[data1] = x;
                pendingEvents.push_back({frame, EngineEvent::kController, data1, x, 0.0f, channel});
            }
            break;
        case 0xC0:
            if (deferProgramChanges) {
                // Loading a program writes the whole slot and tells the
                // editor and the host: the main thread does it.
                pendingProgram.store(data1, std::memory_order_release);
                host.programChangeWaiting();
            } else {
                selectProgram(data1);
            }
            break;
        default:
            break;
    }
}

void InstrumentCore::queueNoteExpression(int32_t frame, EngineEvent::Kind kind, int key, int channel, float value) {
    pendingEvents.push_back({std::max<int32_t>(frame, 0) & ~3, kind, key, value, 0.0f, channel});
}

void InstrumentCore::queueParameterChange(int32_t frame, int32_t index, float value) {
    if (index < 0 || index >= parameterCount_) return;
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    storeValue(index, value);
    pendingEvents.push_back(parameterChange(std::max<int32_t>(frame, 0), index, value));
}

void InstrumentCore::routeLearnedControllers() {
    MidiLearnMap& learn = pluginGlobals().midiLearnMap;
    for (int c = 0; c < MidiLearnMap::kFirstUnroutable; ++c) {
        if (controllerValues[c] == -1.0f) continue;
        // A value the map could not take (its bindings are being edited
        // on another thread) waits for the next call.
        if (learn.route(c, controllerValues[c], *this)) controllerValues[c] = -1.0f;
    }
}

void InstrumentCore::abandonMidi() {
    // A fault abandons the frames it happened in without unwinding them:
    // a MIDI-learn hold this thread took there is released here.
    pluginGlobals().midiLearnMap.releaseAbandonedHold();
    std::fill(std::begin(controllerValues), std::end(controllerValues), -1.0f);
}

// --- Editor support --------------------------------------------------------------------------------

void InstrumentCore::getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (engine) engine->getModuleArea(x, y, width, height);
}

GuiDescription* InstrumentCore::getGuiDescription(int32_t argument) {
    return engine ? engine->getGuiDescription(argument) : nullptr;
}

ParameterText InstrumentCore::parameterText(int32_t index) {
    // The editor shows the record's own texts; hosts are shown the engine's
    // texts for hosts (parameterDisplay, parameterUnit).
    if (!engine) return {};
    if (const Parameter* p = engine->getParameterRecord(index)) {
        const float real = engine->getParameterValue(index);
        ParameterText text{p->displayTextFor(real), p->unit(), std::string(), std::string()};
        if (const ParameterInfo* row = p->info()) {
            text.readout = formatParameterValue(*row, real);
            text.longName = row->longName;
        }
        return text;
    }
    return {engine->getParameterDisplay(index), engine->getParameterLabel(index), std::string(), std::string()};
}

void InstrumentCore::startEdit(int32_t index) {
    if (index >= 0 && index < parameterCount_) host.parameterGestureBegins(index);
}

void InstrumentCore::performEdit(int32_t index, float value) {
    setParameterValue(index, value, ParameterSource::user);
    host.parameterAutomated(index, value);
}

void InstrumentCore::finishEdit(int32_t index) {
    if (index >= 0 && index < parameterCount_) host.parameterGestureEnds(index);
}

bool InstrumentCore::enterParameterText(int32_t index, const std::string& text) {
    const Parameter* p = getParameterRecord(index);
    if (!p) {
        // An engine without records reads the text itself.
        setParameterFromText(index, text);
        return true;
    }
    // The reader hosts' text entry uses: strict, with units and shorthands.
    const float real = p->valueFromHostText(text, std::numeric_limits<float>::quiet_NaN());
    if (std::isnan(real)) return false;
    performEdit(index, p->normalizedGiving(real));
    return true;
}

std::string InstrumentCore::fileFolder(EditorFile kind) {
    if ((kind == EditorFile::scale || kind == EditorFile::keyboardMap) && !pluginGlobals().tuningFolder.empty())
        return pluginGlobals().tuningFolder;
    const std::string folder = kind == EditorFile::midiLearn ? getMidiLearnFolder() : getProgramFolder();
    // The user's folder is made when a dialog first opens in it.
    const PluginGlobals& g = pluginGlobals();
    if (!folder.empty() && folder == g.userProgramFolder && !platform::isDirectory(folder))
        platform::makeDirectories(folder);
    return folder;
}

void InstrumentCore::openFile(EditorFile kind, const std::string& path) {
    switch (kind) {
        case EditorFile::program: loadProgram(path, true); break;
        case EditorFile::bank: loadBank(path); break;
        case EditorFile::midiLearn: importMidiLearn(path); break;
        case EditorFile::scale:
        case EditorFile::keyboardMap: loadTuning(kind, path); break;
    }
}

FileResult InstrumentCore::saveFile(EditorFile kind, const std::string& path) {
    switch (kind) {
        case EditorFile::program: return saveProgram(path);
        case EditorFile::bank: return saveBank(path);
        case EditorFile::midiLearn: return exportMidiLearn(path);
        case EditorFile::scale:
        case EditorFile::keyboardMap: break;  // read only
    }
    return FileResult::saved(path);
}

LearnState InstrumentCore::learnState() {
    LearnState state;
    state.learning = isMidiLearn();
    state.armed = state.learning || pluginGlobals().midiLearnMap.armedAlone() ? getArmedParameter() : -1;
    return state;
}

SkinChoice InstrumentCore::skins() {
    SkinChoice choice;
    choice.list = getSkinList();
    choice.index = getSkinIndex();
    choice.path = getSkinPath();
    return choice;
}

ModuleArea InstrumentCore::moduleArea() {
    ModuleArea area;
    getModuleArea(&area.x, &area.y, &area.width, &area.height);
    return area;
}

void InstrumentCore::command(EditorCommand command, int32_t argument) {
    switch (command) {
        case EditorCommand::previousProgram: previousProgram(); break;
        case EditorCommand::nextProgram: nextProgram(); break;
        case EditorCommand::copyProgram: copyCurrentProgram(); break;
        case EditorCommand::pasteProgram: pasteProgram(); break;
        case EditorCommand::learnOn: setMidiLearn(true); break;
        case EditorCommand::learnOff: setMidiLearn(false); break;
        case EditorCommand::clearLearn: clearMidiLearn(); break;
        case EditorCommand::learnParameter: learnParameter(argument); break;
        case EditorCommand::forgetParameter: forgetParameter(argument); break;
        case EditorCommand::learnOneParameter:
            if (engine) pluginGlobals().midiLearnMap.arm(argument, engine->getMidiLearnKey(argument), true);
            break;
        case EditorCommand::cancelLearning: pluginGlobals().midiLearnMap.disarm(); break;
        case EditorCommand::unlearnParameter:
            if (engine) pluginGlobals().midiLearnMap.forget(argument, engine->getMidiLearnKey(argument), true);
            break;
        case EditorCommand::copyModule: copyModule(argument); break;
        case EditorCommand::pasteModule: pasteModule(argument); break;
        case EditorCommand::undoModule: undoModule(argument); break;
        case EditorCommand::saveSettings: saveSettings(); break;
        case EditorCommand::initProgram: initProgram(); break;
    }
}

// --- Start-up ----------------------------------------------------------------------------------------

void InstrumentCore::attachEngine(PellinBase& instrument) {
    PluginGlobals& g = pluginGlobals();
    engine = &instrument;
    g.midiLearnMap.setContext(instrument.getMidiLearnKey(0));
    instrument.setTempoSource(&tempoChanged, &tempo);
    instrument.setTransportSource(&transport);
    instrument.setMidiLearnMap(&g.midiLearnMap);
}

void InstrumentCore::initialise() {
    starting = true;
    PluginGlobals& g = pluginGlobals();
    {
        // Instances constructed at once: one derives, the others wait and reuse.
        std::lock_guard<std::mutex> hold(g.startMutex);
        if (g.pluginFolder.empty() && deriveFolders()) {
            loadUserMidiLearn();
            findSkins();
            loadSettings();
        }
    }
    if (engine) {
        engine->setPluginFolder(g.pluginFolder);
        engine->setupModules();
    }
    loadProgramFolder();
    setCurrentProgram(0);
    starting = false;
}
