/*
 * Answers further VST 2 opcodes on top of the base dispatcher and wraps requests to the host in
 * typed methods. An opcode is matched here first: its generic arguments are cast to what the
 * virtual method takes, text goes through a local buffer, and whatever is not matched moves on to
 * AudioEffect::dispatcher. The wrappers at the end go the other way through callHost, so without a
 * host they give false, null or 0. The flags, the editor and its open state live in the base
 * class.
 */
#include "vst/AudioEffectX.h"

#include <cstring>

#include "vst/AEffGUIEditor.h"
#include "vst/VstStrings.h"

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

AudioEffectX::~AudioEffectX() = default;

// Derived from the synth flag, so isSynth() has to be called before the host asks; otherwise the
// answer is the unknown category.
VstInt32 AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    using vststrings::copyOut;
    char buffer[vststrings::kScratchSize];
    switch (opcode) {
        case effProcessEvents:
            // The event list is passed on by pointer, not copied, so processEvents has to copy
            // what it wants to keep.
            return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
        case effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            // A null text asks whether conversion is possible at all.
            if (!ptr) return string2parameter(index, nullptr) ? 1 : 0;
            vststrings::copyIn(buffer, static_cast<const char*>(ptr), vststrings::kScratchSize - 1);
            return string2parameter(index, buffer) ? 1 : 0;
        case effGetProgramNameIndexed:
            if (!ptr) return 0;
            std::memset(buffer, 0, sizeof buffer);
            // The category travels in value and the program number in index. On failure the host's
            // buffer is left untouched.
            if (!getProgramNameIndexed(static_cast<VstInt32>(value), index, buffer)) return 0;
            copyOut(static_cast<char*>(ptr), buffer, kVstMaxProgNameLen);
            return 1;
        case effGetNumProgramCategories:
            return 1;
        case effCopyProgram:
            return copyProgram(index) ? 1 : 0;
        case effConnectInput:
        case effConnectOutput:
            return 1;
        case effGetInputProperties:
        case effGetOutputProperties:
            if (!ptr) return 0;
            {
                VstPinProperties* pin = static_cast<VstPinProperties*>(ptr);
                const bool ok = opcode == effGetInputProperties ? getInputProperties(index, pin)
                                                                : getOutputProperties(index, pin);
                // The pin is host memory that the override fills in place. Ending the label here
                // keeps a name that fills the whole field from running into the next one.
                if (ok) pin->label[kVstMaxLabelLen - 1] = 0;
                return ok ? 1 : 0;
            }
        case effGetPlugCategory:
            return getPlugCategory();
        case effSetBlockSizeAndSampleRate:
            setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt);
            return 0;
        case effSetBypass:
            return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName:
        case effGetVendorString:
        case effGetProductString: {
            if (!ptr) return 0;
            // The three texts share one buffer, zeroed so that an override that reports success
            // without writing gives an empty string.
            std::memset(buffer, 0, sizeof buffer);
            bool ok;
            size_t limit;
            if (opcode == effGetEffectName) {
                ok = getEffectName(buffer);
                // HOST QUIRK: several hosts pass exactly 32 bytes here.
                limit = kVstMaxEffectNameLen - 1;
            } else if (opcode == effGetVendorString) {
                ok = getVendorString(buffer);
                // One less than the maximum leaves room for the closing NUL.
                limit = kVstMaxVendorStrLen - 1;
            } else {
                ok = getProductString(buffer);
                limit = kVstMaxProductStrLen - 1;
            }
            // A refusal returns before copyOut, so the host's text stays as it was.
            if (!ok) return 0;
            copyOut(static_cast<char*>(ptr), buffer, limit);
            return 1;
        }
        case effGetVendorVersion:
            return getVendorVersion();
        case effVendorSpecific:
            return vendorSpecific(index, value, ptr, opt);
        case effCanDo:
            if (!ptr) return 0;
            // canDo gets a local copy, so an override that alters the text does not change the
            // host's string. The limit is one below the buffer size, for the NUL.
            vststrings::copyIn(buffer, static_cast<const char*>(ptr), vststrings::kScratchSize - 1);
            return canDo(buffer);
        case effGetTailSize:
            return getTailSize();
        case effIdle:
            return fxIdle();
        case effGetParameterProperties:
            if (!ptr) return 0;
            return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
        case effGetVstVersion:
            return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp:
            if (!editor || !editorOpen) return 0;
            {
                // The modifier bits arrive as a float number (8.0 for Control).
                VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(static_cast<int>(opt))};
                // Both calls need an open editor. A modifier of 8.0 has become the byte 8 by now,
                // so it can be tested as bits.
                const int32_t used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
                // Our editors answer -1 for an unused key; hosts expect 0.
                return used == 1 ? 1 : 0;
            }
        case effSetEditKnobMode:
            // Unlike the key opcodes, this needs an editor but not an open one, so the mode can be
            // set before the window appears.
            return (editor && editor->setKnobMode(static_cast<int32_t>(value))) ? 1 : 0;
        case effBeginSetProgram:
            return beginSetProgram();
        case effEndSetProgram:
            return endSetProgram();
        case effStartProcess:
            return startProcess();
        case effStopProcess:
            return stopProcess();
        case effSetProcessPrecision:
            return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
        case effGetNumMidiInputChannels:
            return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels:
            return getNumMidiOutputChannels();
        default:
            // effClose ends up here and deletes this object, so the result must be returned
            // directly, with no member access afterwards.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

// Demands exactly 1, whereas updateDisplay and its neighbours accept a non-zero answer: a host
// answering -1 counts as a refusal here and as success there.
bool AudioEffectX::wantEvents(VstInt32 filter) { return callHost(audioMasterWantMidi, 0, filter) == 1; }

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) == 1; }

// The host's answer is an address carried in an integer. It points to host memory, and a 0 answer
// becomes null, so callers must check before reading.
VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

// The width travels in the index argument and the height in value; swapping them would turn the
// window's proportions round.
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

// Pairs with endEdit on the same index; calls to setParameterAutomated between the two form one
// gesture for the host.
bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

// The const_cast is there because callHost takes a plain void*. The raw answer is passed on, so a
// negative reply stays distinct from 0.
VstInt32 AudioEffectX::canHostDo(const char* text) {
    return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

// A result of 0 can also mean that there is no host callback, so it does not identify a thread.
VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}
