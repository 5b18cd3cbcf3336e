#pragma once
// The host-facing plug-in object of the framework: turns every host request
// into calls on an engine, keeps the programs, queues MIDI for the engine,
// routes controllers through MIDI learn and guards the calls that run the
// engine, so that a failure is reported once and then silences the instance.
#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EngineEvent.h"
#include "engine/GuiDescription.h"
#include "plugin/ErrorReport.h"
#include "plugin/FileResult.h"
#include "plugin/ModuleClipboard.h"
#include "plugin/ProgramSlot.h"
#include "vst/AudioEffectX.h"

class Parameter;

class PellinBase;

class VSTPellinBase : public AudioEffectX {
public:
    /// Room for the events of one block before the pending list would grow.
    static constexpr size_t kPendingEventReserve = 4096;
    static constexpr int kControllerCount = 128;
    /// Sample rates outside this range (and NaN) are ignored: no host runs
    /// there, and the engine's filters would not survive them.
    static constexpr float kMinSampleRate = 1000.0f;
    static constexpr float kMaxSampleRate = 10.0e6f;
    static bool isPlausibleSampleRate(float rate);
    /// Channels a block split into engine-sized pieces can carry.
    static constexpr int kMaxPieceChannels = 8;

    VSTPellinBase(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~VSTPellinBase() override;

    // --- AudioEffectX overrides, in slot order ----------------------------------
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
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

    // --- Own operations, in slot order ---------------------------------------------
    virtual void setParameterFromText(int32_t index, const std::string& text);  // 1
    virtual void copyCurrentProgram();                                          // 2
    /// Appends the program (isPreset) or bank chunk; answers the stream's length.
    virtual int32_t writeChunk(std::ostream& stream, bool isPreset);  // 3
    virtual int32_t readChunk(std::istream& stream, int32_t size, bool isPreset);  // 4
    virtual const std::string& getPluginFolder();  // 5
    virtual const std::string& getSkinPath();      // 6
    virtual void getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height);  // 7
    /// The engine's page (0 main); null without an engine.
    virtual GuiDescription* getGuiDescription(int32_t argument);  // 8
    virtual void nextProgram();                                   // 9
    virtual void previousProgram();                               // 10
    virtual void selectProgram(int32_t program);                  // 11
    virtual void pasteProgram();                                  // 12
    virtual const std::string& getProgramFolder();                // 13
    virtual void loadBank(const std::string& path);               // 14
    virtual void loadProgram(const std::string& path, bool rememberFolder);  // 15
    /// Saving answers what became of the file (the editor tells the user of a failure).
    virtual FileResult saveBank(const std::string& path);                    // 16
    virtual FileResult saveProgram(const std::string& path);                 // 17
    virtual void setMidiLearn(bool on);                                      // 18
    virtual bool isMidiLearn();                                              // 19
    virtual void learnParameter(int32_t index);                              // 20
    virtual void forgetParameter(int32_t index);                             // 21
    virtual const std::string& getMidiLearnFolder();                         // 22
    virtual int32_t getNumPrograms();                                        // 23
    virtual int32_t getNumParams();                                          // 24
    virtual const std::vector<std::string>& getSkinList();                   // 25
    virtual void setSkinIndex(int32_t index);                                // 26
    virtual int32_t getSkinIndex();                                          // 27
    virtual void copyModule(int32_t module);                                 // 28
    virtual void pasteModule(int32_t module);                                // 29
    virtual void undoModule(int32_t module);                                 // 30
    /// Called once at the end of the product's constructor.
    virtual void initialise();                                                    // 31
    virtual void findSkins();                                                     // 32
    virtual void loadProgramFolder();                                             // 33
    virtual void resizePrograms(int32_t programCount, int32_t parameterCount);    // 34
    virtual void loadSettings();                                                  // 35
    virtual void saveSettings();                                                  // 36

    // --- Operations of the editor beside the host's --------------------------------
    /// The current program's whole stored name (the host sees at most 26
    /// characters of it); false when the program list is shorter.
    bool getStoredProgramName(std::string& name);
    /// Writes the MIDI-learn bindings to the .mcc file at path and remembers
    /// its folder; an empty path does nothing. Answers what became of the file
    /// (the editor tells the user of a failure).
    FileResult exportMidiLearn(const std::string& path);
    /// Reads the bindings of the .mcc file at path and remembers its folder;
    /// an empty path does nothing. False when it cannot be read.
    bool importMidiLearn(const std::string& path);
    /// The parameter's record (range, integer flag, default), or none.
    const Parameter* getParameterRecord(int32_t index);
    /// The editor's texts of a parameter: the record's display text of the
    /// current value, and its unit (the host is shown other texts).
    std::string getParameterText(int32_t index);
    std::string getParameterUnit(int32_t index);
    /// The parameter armed for the next learned controller, or -1.
    int32_t getArmedParameter();
    /// The first controller that drives parameter `index`, or -1.
    int32_t getLearnedController(int32_t index);
    /// Stops every binding from routing (the stored file keeps them).
    void clearMidiLearn();

    // --- Helpers ----------------------------------------------------------------------
    /// Calls the editor's setParameter with an editor tag (or index), if an editor exists.
    void refreshEditor(int32_t tag, float value);
    bool isEnabled() const { return enabled; }

protected:
    /// Derives the process-wide folders from the library path while the plug-in
    /// folder is unknown; true when it did (the caller then loads the MIDI learn
    /// file, scans the skins and reads the settings).
    bool deriveFolders();
    /// The user's MIDI-learn bindings: read by the first instance (the user's
    /// file, else the default beside the library), saved at every close into
    /// the user's file, merged with what another process saved meanwhile.
    /// The caller holds the start lock.
    void loadUserMidiLearn();
    void saveUserMidiLearn();
    /// The current program slot, or null if the program list is shorter.
    ProgramSlot* currentSlot();
    /// Stores value at position index of the current slot (index clamped into it).
    void storeValue(int32_t index, float value);

    // --- State (shared with the operations of the other files and the product) ---------
    PellinBase* engine = nullptr;  ///< set by the product; null: engine calls are skipped
    bool enabled = true;           ///< cleared for good by the first caught failure
    FailureReport failureReport;   ///< that failure, until the user-interface side reports it
    bool starting = false;         ///< inside initialise (within main): no host calls
    EngineEventList pendingEvents;  ///< filled by processEvents, drained by each process call
    EngineEventList pieceEvents;    ///< the events of one piece of an over-long block
    std::vector<ProgramSlot> programs;
    std::string chunkText;  ///< text last handed to or received from the host
    bool tempoChanged = false;  ///< true during a block whose host tempo changed
    double tempo = 120.0;       ///< beats per minute, last reported by the host
    float controllerValues[kControllerCount];  ///< latest value per controller this call; -1 none
    bool programChangePending = false;
    int32_t pendingProgram = 0;
    bool deferProgramChanges = false;  ///< host promised idle calls at the last resume
    /// True while a whole program is pushed into the engine; the engine reads
    /// it on whichever thread sets parameters.
    std::atomic<bool> loading{false};
    ModuleUndoStacks moduleUndoStacks;

private:
    /// loadProgram, answering whether the file was loaded.
    bool loadProgramFile(const std::string& path, bool rememberFolder);
    template <class EngineCall>
    void render(float** inputs, float** outputs, VstInt32 frames, const char* context, EngineCall call);
    /// Whether the host takes time-info requests: asked once (canHostDo
    /// "sendVstTimeInfo") at the first resume, or at the first block of a host
    /// that renders without one.
    bool hostSendsTimeInfo();
    enum TimeInfoAnswer : int32_t { kTimeInfoNotAsked = 0, kTimeInfoOffered = 1, kTimeInfoRefused = 2 };
    std::atomic<int32_t> timeInfoAnswer{kTimeInfoNotAsked};
};
