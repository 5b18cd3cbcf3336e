/*
 * Turns calls made through a plain C record into virtual calls on the C++ object that holds it.
 * The constructor fills the record with static entry points and a pointer back to the object; an
 * entry point recovers the object through fromEffect, then forwards to the matching virtual
 * method. Opcodes arrive at dispatcher, which unpacks the generic arguments and keeps editorOpen
 * in step with the editor. Traffic towards the host goes through callHost. effClose ends the
 * sequence by deleting the object, and the record goes with it.
 */
#include "vst/AudioEffect.h"

#include <cstring>

#include "vst/AEffGUIEditor.h"
#include "vst/VstStrings.h"

namespace {
constexpr uint32_t kAliveMarker = 0x54564C41u;  // "TVLA"
constexpr uint32_t kDeadMarker = 0xDEADDEADu;
}  // namespace

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params), marker_(kAliveMarker) {
    // Has to come before the assignments, which it would wipe out. Fields not set below, flags
    // included, start at zero.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &AudioEffect::dispatchEffClass;
    cEffect.process = &AudioEffect::processClass;
    cEffect.setParameter = &AudioEffect::setParameterClass;
    cEffect.getParameter = &AudioEffect::getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // Defaults of one input and two outputs; setNumInputs and setNumOutputs change them later.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the type fromEffect casts back to. A derived pointer put
    // here could have a different address and break that round trip.
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = &AudioEffect::processReplacingClass;
    cEffect.processDoubleReplacing = &AudioEffect::processDoubleReplacingClass;
}

// Runs after the derived destructors, so the editor's destructor can no longer count on the
// derived part of the plug-in. The pointer is cleared before the delete, so getEditor answers null
// while the editor is being destroyed.
AudioEffect::~AudioEffect() {
    AEffGUIEditor* e = editor;
    editor = nullptr;
    delete e;
    marker_ = kDeadMarker;
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

// Touches just the bits in flag: with flags at 5, clearing 4 leaves 1 and setting 2 gives 7.
void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffGUIEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

// The channel count comes from the record, and null channels are skipped. For 512 frames a channel
// gets 512 * 8 = 4096 zero bytes, which read back as 0.0.
void AudioEffect::processDoubleReplacing(double**, double** outputs, VstInt32 frames) {
    if (!outputs || frames <= 0) return;
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(frames));
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (!audioMaster) return 0;
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstInt32 AudioEffect::getMasterVersion() {
    const VstIntPtr v = callHost(audioMasterVersion);
    // HOST QUIRK: some hosts answer 2 instead of 2400; any non-zero answer
    // means a VST 2 host. Old VST 1 hosts answer 0 and get 1.
    return v ? static_cast<VstInt32>(v) : 1;
}

// The value is stored before the host hears of it, so a host that reads the parameter back during
// the call gets the new one. The index range check of setParameterClass is not on this path; the
// caller must pass a valid index.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

AudioEffect* AudioEffect::fromEffect(AEffect* effect) {
    if (!effect || !effect->object) return nullptr;
    AudioEffect* plugin = static_cast<AudioEffect*>(effect->object);
    // The address comparison rejects a copied record: its object pointer leads to a live plug-in,
    // but that plug-in's own cEffect lies elsewhere.
    if (plugin->marker_ != kAliveMarker || &plugin->cEffect != effect) return nullptr;
    return plugin;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    using vststrings::copyOut;
    char buffer[vststrings::kScratchSize];
    switch (opcode) {
        case effOpen:
            // HOST QUIRK: some hosts send effOpen twice; open() must be idempotent.
            open();
            return 0;
        case effClose:
            // Hosts should close the editor first; if one did not, close it now
            // while the plug-in is still whole.
            if (editor && editorOpen) {
                // The flag drops before close() runs, so an idle or second close arriving from
                // inside that call does nothing.
                editorOpen = false;
                editor->close();
            }
            close();
            // Needs an object created with new. No member may be touched after this, hence the
            // constant answer.
            delete this;
            return 1;
        case effSetProgram:
            setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (ptr) {
                // Names of up to 30 characters survive program files; read that far.
                vststrings::copyIn(buffer, static_cast<const char*>(ptr), 31);
                setProgramName(buffer);
            }
            return 0;
        case effGetProgramName:
            if (!ptr) return 0;
            // Zeroed so that an override that writes nothing yields an empty name instead of stack
            // leftovers.
            std::memset(buffer, 0, sizeof buffer);
            getProgramName(buffer);
            copyOut(static_cast<char*>(ptr), buffer, kVstMaxProgNameLen);
            return 0;
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            if (!ptr) return 0;
            std::memset(buffer, 0, sizeof buffer);
            if (opcode == effGetParamLabel)
                getParameterLabel(index, buffer);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, buffer);
            else
                getParameterName(index, buffer);
            // Parameter names here run past the nominal 8 characters; hosts
            // allocate far more (64 to 256 bytes), so up to 31 plus a NUL go out.
            copyOut(static_cast<char*>(ptr), buffer, vststrings::kParamTextLen);
            return 0;
        case effGetVu:
            // Scales to an integer and drops the fraction: 0.5 gives 16383, 1.0 gives 32767.
            return static_cast<VstIntPtr>(getVu() * 32767.0f);
        case effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            setBlockSize(static_cast<VstInt32>(value));
            return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            if (!editor || !ptr) return 0;
            {
                ERect* r = nullptr;
                // The host receives the rectangle's address, not a copy, so the editor must keep
                // the rectangle alive after this call.
                if (!editor->getRect(&r) || !r) return 0;
                *static_cast<ERect**>(ptr) = r;
            }
            return 1;
        case effEditOpen:
            if (!editor) return 0;
            // HOST QUIRK: a host may open the editor again without closing it;
            // close the old window first.
            if (editorOpen) {
                editorOpen = false;
                editor->close();
            }
            // A failed open leaves the flag false, so later idle and close opcodes are ignored.
            editorOpen = editor->open(ptr);
            return editorOpen ? 1 : 0;
        case effEditClose:
            if (editor && editorOpen) {
                editorOpen = false;
                editor->close();
            }
            return 0;
        case effEditIdle:
            if (editor && editorOpen) editor->idle();
            return 0;
        case effIdentify:
            return kIdentifyAnswer;
        case effGetChunk:
            if (!ptr) return 0;
            {
                void** out = static_cast<void**>(ptr);
                *out = nullptr;
                // The host's pointer was nulled first, so a getChunk that reports a size without
                // storing an address is answered with 0. A non-zero index means isPreset.
                const VstInt32 size = getChunk(out, index != 0);
                if (size <= 0 || !*out) return 0;
                return size;
            }
        case effSetChunk:
            // The size arrives pointer-wide but setChunk takes 32 bits. In a 64-bit build
            // 4294967312 would be cut to 16, so such values are refused before the cast.
            if (!ptr || value <= 0 || value > INT32_MAX) return 0;
            return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        default:
            return 0;
    }
}

VstIntPtr VSTCALLBACK AudioEffect::dispatchEffClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                    void* ptr, float opt) {
    AudioEffect* plugin = fromEffect(e);
    if (!plugin) return 0;
    // The call is virtual, so a derived dispatcher sees the opcode first. After effClose the
    // plugin pointer dangles; the result is returned without using it again.
    return plugin->dispatcher(opcode, index, value, ptr, opt);
}

namespace {
// A host that hands over fewer channel pointers than announced gets nothing
// written rather than a write through null.
template <class T>
bool channelsValid(T** outputs, VstInt32 count) {
    if (!outputs) return false;
    // With a count of zero the loop is skipped and a non-null outputs passes.
    for (VstInt32 c = 0; c < count; ++c)
        if (!outputs[c]) return false;
    return true;
}
}  // namespace

void VSTCALLBACK AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* plugin = fromEffect(e);
    // The inputs are handed on unchecked, so an override must be ready for null there.
    if (!plugin || frames <= 0 || !channelsValid(outputs, plugin->cEffect.numOutputs)) return;
    plugin->process(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* plugin = fromEffect(e);
    // A refused call does not write silence: the output buffers keep what they held.
    if (!plugin || frames <= 0 || !channelsValid(outputs, plugin->cEffect.numOutputs)) return;
    plugin->processReplacing(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffect::processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs,
                                                          VstInt32 frames) {
    AudioEffect* plugin = fromEffect(e);
    if (!plugin || frames <= 0 || !channelsValid(outputs, plugin->cEffect.numOutputs)) return;
    plugin->processDoubleReplacing(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    AudioEffect* plugin = fromEffect(e);
    // With 4 parameters, index 3 passes and 4 is dropped. The limit is the count given to the
    // constructor.
    if (!plugin || index < 0 || index >= plugin->numParams) return;
    plugin->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* plugin = fromEffect(e);
    if (!plugin || index < 0 || index >= plugin->numParams) return 0.0f;
    return plugin->getParameter(index);
}
