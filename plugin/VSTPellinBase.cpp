#include "plugin/VSTPellinBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/Parameter.h"
#include "engine/PellinBase.h"
#include "plugin/PluginGlobals.h"
#include "vst/AEffGUIEditor.h"

namespace {

constexpr size_t kParamTextChars = 31;

void copyText(char* dst, const std::string& src, size_t maxChars) {
    const size_t n = std::min(src.size(), maxChars);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

}  // namespace

VSTPellinBase::VSTPellinBase(audioMasterCallback audioMaster, VstInt32 programCount, VstInt32 paramCount)
    : AudioEffectX(audioMaster, programCount, paramCount), InstrumentCore(*this, programCount, paramCount) {}

VSTPellinBase::~VSTPellinBase() = default;

// --- Parameters -------------------------------------------------------------------------

void VSTPellinBase::setParameter(VstInt32 index, float value) {
    setParameterValue(index, value, ParameterSource::host);
}

float VSTPellinBase::getParameter(VstInt32 index) { return parameterValue(index); }

// The host sees the engine's names, units and texts for hosts; the editor
// and the program text keep the record's texts (parameterText).

void VSTPellinBase::getParameterName(VstInt32 index, char* text) {
    copyText(text, parameterName(index), kParamTextChars);
}

void VSTPellinBase::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, parameterUnit(index), kParamTextChars);
}

void VSTPellinBase::getParameterDisplay(VstInt32 index, char* text) {
    copyText(text, parameterDisplay(index), kParamTextChars);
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

// --- Programs ------------------------------------------------------------------------------

void VSTPellinBase::setProgram(VstInt32 program) { setCurrentProgram(program); }

VstInt32 VSTPellinBase::getProgram() { return currentProgram(); }

void VSTPellinBase::setProgramName(char* name) { renameProgram(name ? name : ""); }

void VSTPellinBase::getProgramName(char* name) {
    copyText(name, programName(currentProgram()), kShownProgramNameChars);
}

bool VSTPellinBase::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    std::string name;
    if (!programNameAt(index, name)) return false;
    copyText(text, name, kShownProgramNameChars);
    return true;
}

bool VSTPellinBase::copyProgram(VstInt32 destination) { return copyProgramTo(destination); }

VstInt32 VSTPellinBase::getChunk(void** data, bool isPreset) {
    const std::string& text = saveChunk(isPreset);
    // The host only reads the bytes, through a pointer the interface leaves non-const.
    if (data) *data = text.empty() ? nullptr : const_cast<char*>(text.data());
    return static_cast<VstInt32>(text.size());
}

VstInt32 VSTPellinBase::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    return restoreChunk(data, byteSize, isPreset);
}

VstIntPtr VSTPellinBase::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    const VstIntPtr answer = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    // The idle calls come from the host's user-interface thread: a failure
    // kept by a call on another thread is shown and logged from here.
    if (opcode == effIdle || opcode == effEditIdle) reportPendingFailure();
    return answer;
}

bool VSTPellinBase::updateDisplay() {
    // Until main has handed the host our record, the host cannot take calls
    // about it.
    return isStarting() ? false : AudioEffectX::updateDisplay();
}

VstInt32 VSTPellinBase::fxIdle() {
    runIdle();
    return 1;
}

// --- Processing --------------------------------------------------------------------------------

void VSTPellinBase::setSampleRate(float rate) {
    if (changeSampleRate(rate, "VSTPellinBase::setSampleFrequency")) sampleRate = rate;
}

void VSTPellinBase::setBlockSize(VstInt32 size) {
    if (changeBlockSize(size, "VSTPellinBase::setBlockSize")) blockSize = size;
}

void VSTPellinBase::setBlockSizeAndSampleRate(VstInt32 size, float rate) {
    setBlockSize(size);
    setSampleRate(rate);
}

void VSTPellinBase::resume() { resumeInstrument("VSTPellinBase::Resume"); }

bool VSTPellinBase::instrumentResumed() {
    wantEvents(1);
    // The idle request is deprecated and hosts log each one: it is asked at
    // the first resume, and the answer holds for the instance's life.
    if (!idleAsked) {
        idlePromised = needIdle();
        idleAsked = true;
    }
    hostSendsTimeInfo();
    return idlePromised;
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

bool VSTPellinBase::hostTempo(double& beatsPerMinute) {
    // One request per block answers the transport as well (hostTransport).
    const VstTimeInfo* time = hostSendsTimeInfo() ? getTimeInfo(kVstTempoValid | kVstPpqPosValid) : nullptr;
    blockTime_ = time;
    if (!time || !(time->flags & kVstTempoValid)) return false;
    beatsPerMinute = time->tempo;
    return true;
}

bool VSTPellinBase::hostTransport(bool& playing, bool& hasPosition, double& quarters) {
    // What the block's tempo request brought (the host's record, valid for
    // the block); taken once.
    const VstTimeInfo* time = blockTime_;
    blockTime_ = nullptr;
    if (!time) return false;
    playing = (time->flags & kVstTransportPlaying) != 0;
    hasPosition = (time->flags & kVstPpqPosValid) != 0;
    quarters = hasPosition ? time->ppqPos : 0.0;
    return true;
}

void VSTPellinBase::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    render(inputs, outputs, sampleFrames, cEffect.numInputs, cEffect.numOutputs, RenderMode::accumulate,
           "VSTPellinBase::process");
}

void VSTPellinBase::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    render(inputs, outputs, sampleFrames, cEffect.numInputs, cEffect.numOutputs, RenderMode::replace,
           "VSTPellinBase::processReplacing");
}

VstInt32 VSTPellinBase::processEvents(VstEvents* events) {
    if (!events) return 1;
    receiveMidi("VSTPellinBase::processEvents", [&] {
        // The list is longer than its declared two entries: index through a pointer.
        VstEvent* const* list = events->events;
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = list[i];
            if (!event || event->type != kVstMidiType) continue;
            const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
            queueMidi(midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]), midi->midiData[1],
                      midi->midiData[2]);
        }
    });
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

// --- InstrumentHost ------------------------------------------------------------------------------

void VSTPellinBase::parameterAutomated(int32_t index, float value) {
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void VSTPellinBase::parameterGestureBegins(int32_t index) { beginEdit(index); }
void VSTPellinBase::parameterGestureEnds(int32_t index) { endEdit(index); }
void VSTPellinBase::displayChanged() { updateDisplay(); }

void VSTPellinBase::editorValueChanged(int32_t tag, float value) {
    if (editor) editor->setParameter(tag, value);
}

bool VSTPellinBase::resizeEditor(int32_t width, int32_t height) { return sizeWindow(width, height); }

int32_t VSTPellinBase::instrumentVersion() { return cEffect.version; }
