#include "plugin/VSTPellinBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "engine/PellinBase.h"
#include "plugin/GuardedCall.h"
#include "plugin/PluginGlobals.h"
#include "vst/AEffGUIEditor.h"

namespace {

constexpr size_t kParamTextChars = 31;
constexpr size_t kProgramNameChars = 26;

/// The shell's guarded host entry points: whichever thread the host calls them
/// on (often its audio thread), a failure is only kept, and reported from the
/// user-interface side.
template <class Body>
bool guardedEntry(FailureReport& report, bool& enabled, const char* context, Body&& body) {
    return guardedCall(enabled, context, std::forward<Body>(body), FaultTranslation::install,
                       &report);
}

void copyText(char* dst, const std::string& src, size_t maxChars) {
    const size_t n = std::min(src.size(), maxChars);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

}  // namespace

VSTPellinBase::VSTPellinBase(audioMasterCallback audioMaster, VstInt32 programCount, VstInt32 paramCount)
    : AudioEffectX(audioMaster, programCount, paramCount) {
    pendingEvents.reserve(kPendingEventReserve);
    pieceEvents.reserve(kPendingEventReserve);
    std::fill(std::begin(controllerValues), std::end(controllerValues), -1.0f);
    resizePrograms(programCount, paramCount);
}

VSTPellinBase::~VSTPellinBase() {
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

void VSTPellinBase::refreshEditor(int32_t tag, float value) {
    if (editor) editor->setParameter(tag, value);
}

ProgramSlot* VSTPellinBase::currentSlot() {
    if (curProgram < 0 || static_cast<size_t>(curProgram) >= programs.size()) return nullptr;
    return &programs[static_cast<size_t>(curProgram)];
}

bool VSTPellinBase::getStoredProgramName(std::string& name) {
    const ProgramSlot* slot = currentSlot();
    if (!slot) return false;
    name = slot->name;
    return true;
}

void VSTPellinBase::storeValue(int32_t index, float value) {
    ProgramSlot* slot = currentSlot();
    if (!slot || slot->values.empty()) return;
    const int32_t last = static_cast<int32_t>(slot->values.size()) - 1;
    slot->values[static_cast<size_t>(std::clamp(index, 0, last))].store(value, std::memory_order_relaxed);
}

// --- Parameters -------------------------------------------------------------------------

void VSTPellinBase::setParameter(VstInt32 index, float value) {
    if (!engine) return;
    // Host values are normalised; a broken automation lane's NaN or
    // out-of-range value is stored, and passed on, as the nearest valid one.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    storeValue(index, value);
    engine->setParameter(index, value);
    refreshEditor(index, value);
}

float VSTPellinBase::getParameter(VstInt32 index) { return engine ? engine->getParameter(index) : 0.0f; }

// The host sees the engine's names, units and texts for hosts; the editor
// and the program text keep the record's texts (getParameterText).

void VSTPellinBase::getParameterName(VstInt32 index, char* text) {
    copyText(text, engine ? engine->getParameterName(index) : std::string(), kParamTextChars);
}

void VSTPellinBase::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, engine ? engine->getParameterLabel(index) : std::string(), kParamTextChars);
}

void VSTPellinBase::getParameterDisplay(VstInt32 index, char* text) {
    copyText(text, engine ? engine->getParameterDisplay(index) : std::string(), kParamTextChars);
}

bool VSTPellinBase::string2parameter(VstInt32 index, char* text) {
    const Parameter* p = getParameterRecord(index);
    if (!p) return false;
    if (!text) return true;  // the host asks whether text can be set at all
    const float real = p->valueFromHostText(text, std::numeric_limits<float>::quiet_NaN());
    if (std::isnan(real)) return false;
    setParameter(index, p->normalizedGiving(real));
    return true;
}

std::string VSTPellinBase::getParameterText(int32_t index) {
    if (!engine) return std::string();
    const Parameter* p = engine->getParameterRecord(index);
    return p ? p->displayTextFor(engine->getParameterValue(index)) : engine->getParameterDisplay(index);
}

std::string VSTPellinBase::getParameterUnit(int32_t index) {
    if (!engine) return std::string();
    const Parameter* p = engine->getParameterRecord(index);
    return p ? p->unit() : engine->getParameterLabel(index);
}

void VSTPellinBase::setParameterFromText(int32_t index, const std::string& text) {
    if (!engine) return;
    engine->setParameterFromText(index, text);
    const float value = getParameter(index);
    storeValue(index, value);
    refreshEditor(index, value);
}

// --- Programs ------------------------------------------------------------------------------

void VSTPellinBase::setProgram(VstInt32 program) {
    curProgram = std::clamp<VstInt32>(program, 0, std::max<VstInt32>(numPrograms - 1, 0));
    ProgramSlot* slot = currentSlot();
    loading = true;
    if (slot && !slot->values.empty()) {
        const int32_t last = static_cast<int32_t>(slot->values.size()) - 1;
        for (VstInt32 i = 0; i < numParams; ++i)
            setParameter(i, slot->values[static_cast<size_t>(std::min(i, last))]);
    }
    loading = false;
    refreshEditor(kTagProgramName, 0.0f);
    refreshEditor(kTagProgramMenu, 1.0f);
}

void VSTPellinBase::setProgramName(char* name) {
    if (ProgramSlot* slot = currentSlot()) slot->name = name ? name : "";
    refreshEditor(kTagProgramMenu, 0.0f);
    updateDisplay();
}

void VSTPellinBase::getProgramName(char* name) {
    const ProgramSlot* slot = currentSlot();
    copyText(name, slot ? slot->name : std::string(), kProgramNameChars);
}

bool VSTPellinBase::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (index < 0 || index >= numPrograms || static_cast<size_t>(index) >= programs.size()) return false;
    copyText(text, programs[static_cast<size_t>(index)].name, kProgramNameChars);
    return true;
}

bool VSTPellinBase::copyProgram(VstInt32 destination) {
    if (destination < 0 || destination >= numPrograms || static_cast<size_t>(destination) >= programs.size())
        return false;
    const ProgramSlot* slot = currentSlot();
    if (!slot) return false;
    if (static_cast<VstInt32>(destination) != curProgram) programs[static_cast<size_t>(destination)] = *slot;
    return true;
}

void VSTPellinBase::selectProgram(int32_t program) {
    setProgram(program);
    updateDisplay();
}

void VSTPellinBase::nextProgram() { selectProgram(curProgram + 1); }
void VSTPellinBase::previousProgram() { selectProgram(curProgram - 1); }
int32_t VSTPellinBase::getNumPrograms() { return numPrograms; }
int32_t VSTPellinBase::getNumParams() { return numParams; }

VstIntPtr VSTPellinBase::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    const VstIntPtr answer = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    // The idle calls come from the host's user-interface thread: a failure
    // kept by a call on another thread is shown and logged from here.
    if (opcode == effIdle || opcode == effEditIdle) failureReport.reportPending();
    return answer;
}

bool VSTPellinBase::updateDisplay() {
    // Until main has handed the host our record, the host cannot take calls
    // about it: the programs folder filling the programs stays quiet.
    return starting ? false : AudioEffectX::updateDisplay();
}

VstInt32 VSTPellinBase::fxIdle() {
    if (programChangePending) {
        programChangePending = false;
        selectProgram(pendingProgram);
    }
    return 1;
}

// --- Processing --------------------------------------------------------------------------------

bool VSTPellinBase::isPlausibleSampleRate(float rate) {
    return rate >= kMinSampleRate && rate <= kMaxSampleRate;  // false for NaN too
}

void VSTPellinBase::setSampleRate(float rate) {
    if (!engine || !isPlausibleSampleRate(rate)) return;
    sampleRate = rate;
    guardedEntry(failureReport, enabled, "VSTPellinBase::setSampleFrequency", [&] { engine->setSampleRate(rate); });
}

void VSTPellinBase::setBlockSize(VstInt32 size) {
    if (!engine) return;
    blockSize = size;
    guardedEntry(failureReport, enabled, "VSTPellinBase::setBlockSize", [&] { engine->setBlockSize(size); });
}

void VSTPellinBase::setBlockSizeAndSampleRate(VstInt32 size, float rate) {
    if (!engine) return;
    blockSize = size;
    guardedEntry(failureReport, enabled, "VSTPellinBase::setBlockSize", [&] { engine->setBlockSize(size); });
    if (!isPlausibleSampleRate(rate)) return;
    sampleRate = rate;
    guardedEntry(failureReport, enabled, "VSTPellinBase::setSampleFrequency", [&] { engine->setSampleRate(rate); });
}

void VSTPellinBase::resume() {
    guardedEntry(failureReport, enabled, "VSTPellinBase::Resume", [&] {
        wantEvents(1);
        deferProgramChanges = needIdle();
        hostSendsTimeInfo();
        // A run that ended on a fault or a broken host buffer leaves nothing
        // in the effects for this one.
        if (engine) engine->resume();
    });
}

bool VSTPellinBase::hostSendsTimeInfo() {
    int32_t answer = timeInfoAnswer.load(std::memory_order_relaxed);
    if (answer == kTimeInfoNotAsked) {
        // HOST QUIRK: many hosts answer 0 ("don't know") to canDo strings they
        // support, and every host seen answers audioMasterGetTime; only a
        // plain "no" (-1) stops the requests.
        answer = canHostDo("sendVstTimeInfo") == -1 ? kTimeInfoRefused : kTimeInfoOffered;
        timeInfoAnswer.store(answer, std::memory_order_relaxed);
    }
    return answer == kTimeInfoOffered;
}

template <class EngineCall>
void VSTPellinBase::render(float** inputs, float** outputs, VstInt32 frames, const char* context,
                           EngineCall call) {
    if (!engine || !enabled) return;
    guardedEntry(failureReport, enabled, context, [&] {
        if (const VstTimeInfo* time = hostSendsTimeInfo() ? getTimeInfo(kVstTempoValid) : nullptr) {
            // Only a tempo the host marks valid counts; a zero or broken value
            // would stall every tempo-synced oscillator.
            if ((time->flags & kVstTempoValid) && std::isfinite(time->tempo) && time->tempo > 0.0 &&
                time->tempo != tempo) {
                tempoChanged = true;
                tempo = time->tempo;
            }
        }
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
            const int inputCount = inputs ? std::min<int>(cEffect.numInputs, kMaxPieceChannels) : 0;
            const int outputCount = std::min<int>(cEffect.numOutputs, kMaxPieceChannels);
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
            }
        }
        // Cleared, not released: the storage reserved at construction is reused
        // by every block, so the audio thread does not allocate.
        pendingEvents.clear();
        tempoChanged = false;
    });
    tempoChanged = false;
}

void VSTPellinBase::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    render(inputs, outputs, sampleFrames, "VSTPellinBase::process",
           [this](float** in, float** out, VstInt32 n) { engine->process(in, out, n); });
}

void VSTPellinBase::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    render(inputs, outputs, sampleFrames, "VSTPellinBase::processReplacing",
           [this](float** in, float** out, VstInt32 n) { engine->processReplacing(in, out, n); });
}

VstInt32 VSTPellinBase::processEvents(VstEvents* events) {
    if (!enabled || !events) return 1;
    const bool completed = guardedEntry(failureReport, enabled, "VSTPellinBase::processEvents", [&] {
        MidiLearnMap& learn = pluginGlobals().midiLearnMap;
        // The list is longer than its declared two entries: index through a pointer.
        VstEvent* const* list = events->events;
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = list[i];
            if (!event || event->type != kVstMidiType) continue;
            const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
            const int status = static_cast<unsigned char>(midi->midiData[0]);
            const int type = status & 0xF0;
            const int channel = status & 0x0F;
            const int data1 = midi->midiData[1] & 0x7F;
            const int data2 = midi->midiData[2] & 0x7F;
            // Events sit on a 4-frame grid; a negative offset (a host fault) is
            // taken as the block start.
            const int32_t frame = std::max<int32_t>(midi->deltaFrames, 0) & ~3;
            switch (type) {
                case 0x80:
                    pendingEvents.push_back({frame, EngineEvent::kNote, data1, 0.0f, 0.0f});
                    break;
                case 0x90:
                    if (data2 > 0)
                        pendingEvents.push_back({frame, EngineEvent::kNote, data1, data2 * kInv127, 1.0f});
                    else
                        pendingEvents.push_back({frame, EngineEvent::kNote, data1, 0.0f, 0.0f});
                    break;
                case 0xB0:
                    if ((data1 == 120 || data1 == 123) && channel == 0) {
                        pendingEvents.push_back({frame, EngineEvent::kAllNotesOff, 0, 0.0f, 0.0f});
                    } else {
                        learn.onController(data1);
                        const float x = data2 * kInv127;
                        controllerValues[data1] = x;
                        pendingEvents.push_back({frame, EngineEvent::kController, data1, x, 0.0f});
                    }
                    break;
                case 0xC0:
                    if (deferProgramChanges) {
                        programChangePending = true;
                        pendingProgram = data1;
                    } else {
                        selectProgram(data1);
                    }
                    break;
                default:
                    break;
            }
        }
        for (int c = 0; c < MidiLearnMap::kFirstUnroutable; ++c) {
            if (controllerValues[c] == -1.0f) continue;
            // A value the map could not take (its bindings are being edited
            // on another thread) waits for the next call.
            if (learn.route(c, controllerValues[c], *this)) controllerValues[c] = -1.0f;
        }
    });
    if (!completed) {
        // A fault abandons the frames it happened in without unwinding them:
        // a MIDI-learn hold this thread took there is released here.
        pluginGlobals().midiLearnMap.releaseAbandonedHold();
        std::fill(std::begin(controllerValues), std::end(controllerValues), -1.0f);
    }
    return 1;
}

// --- Identity and capabilities ------------------------------------------------------------------

bool VSTPellinBase::getEffectName(char* name) {
    copyText(name, pluginGlobals().productName, kVstMaxEffectNameLen - 1);
    return true;
}

bool VSTPellinBase::getProductString(char* text) {
    copyText(text, pluginGlobals().productString, kVstMaxProductStrLen - 1);
    return true;
}

bool VSTPellinBase::getVendorString(char* text) {
    copyText(text, pluginGlobals().vendorName, kVstMaxVendorStrLen - 1);
    return true;
}

VstInt32 VSTPellinBase::getVendorVersion() { return cEffect.version; }

VstInt32 VSTPellinBase::getTailSize() {
    const int32_t frames = engine ? engine->getTailFrames() : -1;
    if (frames < 0) return 0;
    return frames == 0 ? 1 : frames;
}

VstInt32 VSTPellinBase::canDo(char* text) {
    if (!text) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}

VstIntPtr VSTPellinBase::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
    if (!editor || index != kWheelVendor || value != kWheelRequest) return 0;
    // The wheel handler runs twice per notch: one notch moves a control by two steps.
    editor->onWheel(opt);
    return editor->onWheel(opt) ? 1 : 0;
}

// --- Editor support --------------------------------------------------------------------------------

void VSTPellinBase::getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (engine) engine->getModuleArea(x, y, width, height);
}

GuiDescription* VSTPellinBase::getGuiDescription(int32_t argument) {
    return engine ? engine->getGuiDescription(argument) : nullptr;
}

// --- Start-up ----------------------------------------------------------------------------------------

void VSTPellinBase::initialise() {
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
        engine->setLoadingFlag(&loading);
    }
    loadProgramFolder();
    setProgram(0);
    starting = false;
}
