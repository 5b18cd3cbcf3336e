#pragma once
// The plug-in side of the VST 2 interface: one object per instance that owns
// the AEffect record the host sees, answers the dispatcher and calls the host.
#include <atomic>
#include <cstdint>

#include "vst/AEffect.h"

class AEffGUIEditor;

/// Base plug-in object (the VST 1 part of the protocol). Derived classes
/// override the virtual operations; the static entry points below validate
/// the record and forward to them, so a host that calls with a stale or null
/// record gets 0 instead of a crash.
class AudioEffect {
public:
    /// audioMaster may be null (an object built without a host, e.g. in tests):
    /// every call towards the host then answers 0.
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    /// Deletes the editor.
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    /// Opcode entry; unknown opcodes answer 0. effClose deletes the object.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // --- Life cycle --------------------------------------------------------
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    // --- Parameters and processing ------------------------------------------------
    virtual void setParameter(VstInt32 index, float value) {}
    virtual float getParameter(VstInt32 index) { return 0.0f; }
    /// Deprecated accumulating process: adds into the outputs.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {}
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {}
    /// Only called by hosts when effFlagsCanDoubleReplacing is set; writes silence.
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // --- Programs ------------------------------------------------------------
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    // --- Parameter texts (the dispatcher hands over a zeroed 256-byte buffer) --
    virtual void getParameterLabel(VstInt32 index, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 index, char* text) { text[0] = 0; }

    // --- State -----------------------------------------------------------------
    /// Stores a pointer to plug-in-owned memory in *data and answers its size;
    /// the memory stays valid until the next getChunk/setChunk or effClose.
    virtual VstInt32 getChunk(void** data, bool isPreset) { return 0; }
    /// data is host-owned: copy what is kept.
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) { return 0; }

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    virtual float getVu() { return 0.0f; }

    // --- Set-up of the record ------------------------------------------------------
    AEffect* getAeffect() { return &cEffect; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void setVersion(VstInt32 version) { cEffect.version = version; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    /// Makes `editor` this plug-in's editor (owned from now on: deleted with the
    /// plug-in) and sets the has-editor flag; null clears both.
    virtual void setEditor(AEffGUIEditor* newEditor);
    AEffGUIEditor* getEditor() const { return editor; }
    bool isEditorOpen() const { return editorOpen; }

    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // --- Calls towards the host ------------------------------------------------------
    /// The host's VST version (audioMasterVersion); 0 without a host.
    virtual VstInt32 getMasterVersion();
    /// setParameter, then tells the host that the user changed the value.
    virtual void setParameterAutomated(VstInt32 index, float value);
    /// Lets the host run its idle (audioMasterIdle), e.g. inside a modal loop.
    virtual void masterIdle();
    /// Any host call; 0 without a host. The record passed is this plug-in's.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    /// The plug-in behind a record, or null when the record is null, has no
    /// object, or does not belong to an AudioEffect.
    static AudioEffect* fromEffect(AEffect* effect);

protected:
    void setFlag(VstInt32 flag, bool state);

    AEffect cEffect;
    audioMasterCallback audioMaster = nullptr;
    AEffGUIEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    /// Atomic: hosts change programs on one thread while another stores
    /// parameter values into the current one.
    std::atomic<VstInt32> curProgram{0};
    bool editorOpen = false;

private:
    VSTENTRY static VstIntPtr VSTCALLBACK dispatchEffClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                  void* ptr, float opt);
    VSTENTRY static void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    VSTENTRY static void VSTCALLBACK processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    VSTENTRY static void VSTCALLBACK processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs,
                                                        VstInt32 frames);
    VSTENTRY static void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value);
    VSTENTRY static float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index);

    /// Set while the object is alive; checked by fromEffect.
    uint32_t marker_;
};
