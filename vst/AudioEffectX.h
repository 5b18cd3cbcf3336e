#pragma once
// The VST 2 extensions of the plug-in object: events, pins, names, canDo,
// vendor requests and the 2.x calls towards the host.
#include "vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // --- Events and parameters --------------------------------------------------
    /// Called on the audio thread before the block's process call; the events
    /// are valid only during the call. Answers 1 when processed.
    virtual VstInt32 processEvents(VstEvents* events) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < numParams; }
    virtual bool string2parameter(VstInt32 index, char* text) { return false; }
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) { return false; }

    // --- Programs ------------------------------------------------------------------
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) { return false; }
    virtual bool copyProgram(VstInt32 destination) { return false; }
    virtual VstInt32 beginSetProgram() { return 0; }
    virtual VstInt32 endSetProgram() { return 0; }

    // --- Pins and category ---------------------------------------------------------
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    /// Synth when the is-synth flag is set, else unknown.
    virtual VstInt32 getPlugCategory();

    // --- Processing set-up -----------------------------------------------------------
    virtual void setBlockSizeAndSampleRate(VstInt32 size, float rate) {
        blockSize = size;
        sampleRate = rate;
    }
    virtual bool setBypass(bool onOff) { return false; }
    virtual VstInt32 getTailSize() { return 0; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    /// Only 32-bit float processing is offered.
    virtual bool setProcessPrecision(VstInt32 precision) { return precision == 0; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }

    // --- Identity ------------------------------------------------------------------
    /// Buffers handed over by the dispatcher are zeroed and 256 bytes long; the
    /// dispatcher copies at most the nominal length plus a NUL to the host.
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) { return 0; }
    /// 1 yes, 0 don't know, -1 no.
    virtual VstInt32 canDo(char* text) { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    /// effIdle, sent by hosts after needIdle().
    virtual VstInt32 fxIdle() { return 0; }

    // --- Calls towards the host --------------------------------------------------------
    /// audioMasterWantMidi: "send me MIDI".
    virtual bool wantEvents(VstInt32 filter = 1);
    /// audioMasterNeedIdle: true when the host promises effIdle calls.
    virtual bool needIdle();
    /// audioMasterGetTime with the wanted kVst...Valid bits; host-owned or null.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    /// audioMasterUpdateDisplay: the host re-reads names and displays.
    virtual bool updateDisplay();
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual bool sendVstEventsToHost(VstEvents* events);
    /// The host's canDo answer: 1 yes, 0 don't know, -1 no.
    virtual VstInt32 canHostDo(const char* text);
    virtual VstInt32 getCurrentProcessLevel();
};
