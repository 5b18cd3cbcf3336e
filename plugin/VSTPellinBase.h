#pragma once
// The VST 2 plug-in object: the instrument core (InstrumentCore) in the
// host's binary interface. Every host request becomes a core call, with the
// VST 2 structures (events, time info, text buffers, opcodes) turned into the
// core's own; the core reaches the host through InstrumentHost, implemented
// here over the host callback.
#include <atomic>
#include <cstdint>

#include "plugin/InstrumentCore.h"
#include "vst/AudioEffectX.h"

class VSTPellinBase : public AudioEffectX, public InstrumentCore, private InstrumentHost {
public:
    VSTPellinBase(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~VSTPellinBase() override;

    // --- AudioEffectX overrides, in slot order ----------------------------------
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    VstInt32 getProgram() override;
    void setProgramName(char* name) override;
    /// At most 26 characters and a NUL.
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    /// Typed text: a number, or a switch's or menu's value name.
    bool string2parameter(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void resume() override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    void setBlockSizeAndSampleRate(VstInt32 size, float rate) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    /// The product version, as the record's version field holds it.
    VstInt32 getVendorVersion() override;
    /// The engine's tail in frames; 1 (no tail) when nothing rings, 0 (the
    /// host's default) when the engine cannot say.
    VstInt32 getTailSize() override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 canDo(char* text) override;
    VstInt32 fxIdle() override;
    /// Reports a kept failure on the idle calls (effIdle, effEditIdle).
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    /// Silent while initialise runs (inside main).
    bool updateDisplay() override;

private:
    const VstTimeInfo* blockTime_ = nullptr;  ///< the time info of the block being rendered
    // --- InstrumentHost over the host callback ----------------------------------------
    void parameterAutomated(int32_t index, float value) override;
    void parameterGestureBegins(int32_t index) override;
    void parameterGestureEnds(int32_t index) override;
    void displayChanged() override;
    /// The time-info request of every block.
    bool hostTempo(double& beatsPerMinute) override;
    /// From the time info hostTempo fetched for this block.
    bool hostTransport(bool& playing, bool& hasPosition, double& quarters) override;
    bool instrumentResumed() override;
    void editorValueChanged(int32_t tag, float value) override;
    bool resizeEditor(int32_t width, int32_t height) override;
    int32_t instrumentVersion() override;

    /// Whether the host takes time-info requests: asked once (canHostDo
    /// "sendVstTimeInfo") at the first resume, or at the first block of a host
    /// that renders without one.
    bool hostSendsTimeInfo();
    enum TimeInfoAnswer : int32_t { kTimeInfoNotAsked = 0, kTimeInfoOffered = 1, kTimeInfoRefused = 2 };
    std::atomic<int32_t> timeInfoAnswer{kTimeInfoNotAsked};
    /// The host's answer to the idle request, asked once (only resume reads
    /// and writes them).
    bool idleAsked = false;
    bool idlePromised = false;
};
