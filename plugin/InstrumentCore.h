#pragma once
// The instrument as no plug-in format sees it: turns requests into calls on an
// engine, keeps the programs and their chunk text, queues MIDI for the engine,
// routes controllers through MIDI learn, keeps the settings, the skins and the
// module clipboard, and guards the calls that run the engine, so that a
// failure is reported once and then silences the instance. A format's adapter
// derives from it, implements InstrumentHost over its host protocol and turns
// the host's structures into these calls; the editor reaches it as an
// EditorHost.
#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/HostTransport.h"
#include "engine/EngineEvent.h"
#include "engine/GuiDescription.h"
#include "engine/ParameterSource.h"
#include "plugin/EditorHost.h"
#include "plugin/ErrorReport.h"
#include "plugin/FileResult.h"
#include "plugin/GuardedCall.h"
#include "plugin/InstrumentHost.h"
#include "plugin/MidiLearnMap.h"
#include "plugin/ModuleClipboard.h"
#include "plugin/ProgramIndex.h"
#include "plugin/ProgramSlot.h"

class Parameter;
class PellinBase;

class InstrumentCore : public EditorHost, public LearnTarget {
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
    /// Program names are shown (to hosts, in the editor's menu and field) with
    /// at most this many characters; the stored name keeps the rest.
    static constexpr size_t kShownProgramNameChars = 26;

    InstrumentCore(InstrumentHost& host, int32_t programCount, int32_t parameterCount);
    virtual ~InstrumentCore();
    InstrumentCore(const InstrumentCore&) = delete;
    InstrumentCore& operator=(const InstrumentCore&) = delete;

    // --- Parameters ---------------------------------------------------------------
    /// Stores the value in the current program, hands it to the engine and the
    /// editor; a user's change is also reported to the host. A NaN or
    /// out-of-range value is taken as the nearest valid one.
    void setParameterValue(int32_t index, float value, ParameterSource source);
    float parameterValue(int32_t index) override;
    /// The texts hosts are shown (the editor shows parameterText).
    std::string parameterName(int32_t index);
    std::string parameterUnit(int32_t index);
    std::string parameterDisplay(int32_t index);

    // --- Programs -----------------------------------------------------------------
    int32_t currentProgram() override { return current.load(std::memory_order_relaxed); }
    /// Makes `program` (clamped into the list) current and pushes its values
    /// into the engine as a program load.
    void setCurrentProgram(int32_t program);
    /// The shown name of program `index`; false outside the list.
    bool programNameAt(int32_t index, std::string& name);
    /// Copies the current program over program `destination`; false outside the list.
    bool copyProgramTo(int32_t destination);
    /// Carries out a MIDI program change that waited for an idle call.
    void runIdle();

    // --- Chunks ------------------------------------------------------------------------
    /// The program (isPreset) or bank chunk text, kept until the next call.
    const std::string& saveChunk(bool isPreset);
    /// Reads a chunk the host hands over, by its length; 1 when it was taken.
    /// An absent, empty, absurdly large or short bank changes nothing.
    int32_t restoreChunk(const void* data, int32_t byteSize, bool isPreset);
    /// A plug-in format's state: `header` (its version line, "NAME 1\n"),
    /// then the bank chunk text.
    std::string stateText(const char* header);
    /// A state stateText wrote with `header`, or a VST 2 bank chunk as it is;
    /// a state of another version of the header (its first word, another
    /// number) is refused. True when the bank was taken.
    bool restoreStateText(const std::string& text, const char* header);
    /// A state longer than this is refused unread.
    static constexpr uint64_t kMaxStateBytes = 64u << 20;

    // --- Processing ---------------------------------------------------------------------
    // These may run on the host's audio thread: `context` names the host's
    // call in the report of a failure inside them.
    /// True (and the engine told) when the rate is plausible.
    bool changeSampleRate(float rate, const char* context);
    /// True (and the engine told) when there is an engine.
    bool changeBlockSize(int32_t size, const char* context);
    /// The host switched the instrument on.
    void resumeInstrument(const char* context);
    enum class RenderMode { accumulate, replace };
    /// One block: the host's tempo, then the pending events and the engine's
    /// render, in engine-sized pieces.
    void render(float** inputs, float** outputs, int32_t frames, int32_t inputCount, int32_t outputCount,
                RenderMode mode, const char* context);
    /// Runs `queue` (which calls queueMidi per message) guarded, then routes
    /// the controllers it brought through MIDI learn.
    template <class Queue>
    void receiveMidi(const char* context, Queue&& queue);
    /// One MIDI message at `frame` of the next block.
    void queueMidi(int32_t frame, int status, int data1, int data2);
    /// The host's transport for the block about to render (render calls it).
    void readTransport();
    /// The transport `frames` on, for the next piece of a long block.
    void advanceTransport(int32_t frames);
    /// A format's per-note expression (EngineEvent::kPolyPressure,
    /// kNoteTuning or kNoteBrightness) for `key` on `channel` (-1: any), on
    /// the MIDI events' frame grid.
    void queueNoteExpression(int32_t frame, EngineEvent::Kind kind, int key, int channel, float value);
    /// A host's change of parameter `index` inside the next block (formats
    /// with sample-accurate automation): stored in the current program at
    /// once, applied by the engine at `frame`. On the thread that renders.
    void queueParameterChange(int32_t frame, int32_t index, float value);
    /// Shows and logs a failure another thread kept; from the user-interface thread.
    void reportPendingFailure() { failureReport.reportPending(); }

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
    void selectProgram(int32_t program) override;                 // 11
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
    /// The parameter armed for the next learned controller, or -1.
    int32_t getArmedParameter();
    /// The first controller that drives parameter `index`, or -1.
    int32_t getLearnedController(int32_t index);
    /// Stops every binding from routing (the stored file keeps them).
    void clearMidiLearn();

    // --- EditorHost ---------------------------------------------------------------------
    int32_t parameterCount() override { return getNumParams(); }
    ParameterText parameterText(int32_t index) override;
    const Parameter* parameterRecord(int32_t index) override { return getParameterRecord(index); }
    void startEdit(int32_t index) override;
    void performEdit(int32_t index, float value) override;
    void finishEdit(int32_t index) override;
    bool enterParameterText(int32_t index, const std::string& text) override;
    int32_t programCount() override { return getNumPrograms(); }
    std::string programName(int32_t index) override;
    std::string storedProgramName() override;
    void renameProgram(const std::string& name) override;
    std::vector<ProgramGroup> programGroups() override;
    std::vector<std::string> userProgramFiles() override;
    /// The current program with every parameter at its default, named "Init".
    void initProgram();
    std::string fileFolder(EditorFile kind) override;
    void openFile(EditorFile kind, const std::string& path) override;
    FileResult saveFile(EditorFile kind, const std::string& path) override;
    LearnState learnState() override;
    int32_t learnedController(int32_t index) override { return getLearnedController(index); }
    SkinChoice skins() override;
    void chooseSkin(int32_t index) override { setSkinIndex(index); }
    ModuleArea moduleArea() override;
    GuiDescription* guiPage(int32_t page) override { return getGuiDescription(page); }
    bool requestResize(int32_t width, int32_t height) override { return host.resizeEditor(width, height); }
    int32_t zoomChoice() override;
    void chooseZoom(int32_t percent) override;
    void command(EditorCommand command, int32_t argument = 0) override;

    // --- LearnTarget ----------------------------------------------------------------------
    int32_t learnableParameterCount() override { return parameterCount_; }
    /// A learned controller's value changes its parameter as the user does.
    void setLearnedParameter(int32_t index, float value) override { performEdit(index, value); }

    // --- Helpers ----------------------------------------------------------------------
    /// Tells the editor of a value (index) or an editor tag, if an editor exists.
    void refreshEditor(int32_t tag, float value) { host.editorValueChanged(tag, value); }
    bool isEnabled() const { return enabled; }
    /// Inside initialise: the host has no record of the instance yet.
    bool isStarting() const { return starting; }

protected:
    /// Makes `instrument` the engine the calls reach, reading the core's
    /// tempo and the process's MIDI-learn map; the product calls it before
    /// initialise.
    void attachEngine(PellinBase& instrument);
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
    /// Tells the host that names or values changed, unless it cannot take calls yet.
    void notifyDisplay();
    /// The calls that may run on the host's audio thread: a failure is only
    /// kept, and reported from the user-interface side. True when `body` returned.
    template <class Body>
    bool guardedEntry(const char* context, Body&& body);

    // --- State (shared with the operations of the other files and the product) ---------
    InstrumentHost& host;
    PellinBase* engine = nullptr;  ///< set by the product; null: engine calls are skipped
    bool enabled = true;           ///< cleared for good by the first caught failure
    FailureReport failureReport;   ///< that failure, until the user-interface side reports it
    bool starting = false;         ///< inside initialise (within main): no host calls
    EngineEventList pendingEvents;  ///< filled by queueMidi, drained by each render
    EngineEventList pieceEvents;    ///< the events of one piece of an over-long block
    std::vector<ProgramSlot> programs;
    std::string chunkText;  ///< text last handed to or received from the host
    bool tempoChanged = false;  ///< true during a block whose host tempo changed
    double tempo = 120.0;       ///< beats per minute, last reported by the host
    HostTransport transport;    ///< the host's transport at the block's (or piece's) start
    float controllerValues[kControllerCount];  ///< latest value per controller this call; -1 none
    /// A MIDI program change that waits for runIdle; -1 when none.
    std::atomic<int32_t> pendingProgram{-1};
    bool deferProgramChanges = false;  ///< host promised idle calls at the last resume
    ModuleUndoStacks moduleUndoStacks;
    /// The factory programs' categories (factory.index beside them).
    std::vector<ProgramIndexEntry> factoryIndex;

    /// loadProgram, answering whether the file was loaded.
    bool loadProgramFile(const std::string& path, bool rememberFolder);

    // --- Keyboard tuning (the current program's) ---------------------------------------
public:
    std::string tuningName() override;
    std::string loadTuning(EditorFile kind, const std::string& path) override;
    void resetTuning() override;

protected:
    /// A slot's tuning from its stored form; one that cannot be read leaves
    /// the slot in equal temperament.
    static void setSlotTuning(ProgramSlot& slot, const std::string& stored);
    /// The current slot's tuning into the engine.
    void applyTuning();

private:
    /// Pushes values 0 .. parameterCount - 1 (as far as `values` reach) into
    /// the engine as a program load.
    void loadValues(const std::vector<float>& values);
    /// Routes the controller values the last MIDI brought through MIDI learn.
    void routeLearnedControllers();
    void abandonMidi();

    std::atomic<int32_t> current{0};
    int32_t programCount_ = 0;
    int32_t parameterCount_ = 0;
};

// --- Templates ----------------------------------------------------------------------------

template <class Body>
bool InstrumentCore::guardedEntry(const char* context, Body&& body) {
    return guardedCall(enabled, context, std::forward<Body>(body), FaultTranslation::install, &failureReport);
}

template <class Queue>
void InstrumentCore::receiveMidi(const char* context, Queue&& queue) {
    if (!enabled) return;
    const bool completed = guardedEntry(context, [&] {
        queue();
        routeLearnedControllers();
    });
    if (!completed) abandonMidi();
}
