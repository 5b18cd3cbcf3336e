#pragma once
// The VST3 plug-in object: the instrument core (InstrumentCore) as one VST3
// component that is its own edit controller. The host's calls arrive through
// the interfaces below and become core calls: notes through queueMidi,
// parameter changes from the block's queues as changes stamped with their
// frame, in time order with the events. The core reaches the host through
// InstrumentHost, implemented here over the component handler.
//
// Parameters: the table's rows keep their VST 2 indices as ids and their
// VST 2 normalised values, so automation moves between the formats as it
// is. After them come a program-change parameter and, hidden, one parameter
// per MIDI controller: the host's MIDI mapping turns controllers into those,
// and the processor turns them back into controller messages, so the engine
// and MIDI learn see the same MIDI as from a VST 2 host.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/EmbeddedEditor.h"
#include "plugin/InstrumentCore.h"
#include "vst3/Vst3Interfaces.h"

class Parameter;

/// The component or the edit controller with its state calls apart: both
/// have setState and getState with one signature, and one object carries
/// both, so each reaches it as readState and writeState of its own Side.
template <class Interface>
class Vst3StateSide : public Interface {
public:
    struct Side {};
    vst3::tresult TOLVANE_VST3_CALL setState(vst3::IBStream* state) final { return readState(Side{}, state); }
    vst3::tresult TOLVANE_VST3_CALL getState(vst3::IBStream* state) final { return writeState(Side{}, state); }

protected:
    virtual vst3::tresult readState(Side, vst3::IBStream* state) = 0;
    virtual vst3::tresult writeState(Side, vst3::IBStream* state) = 0;
    ~Vst3StateSide() = default;
};
using Vst3ComponentSide = Vst3StateSide<vst3::IComponent>;
using Vst3ControllerSide = Vst3StateSide<vst3::IEditController>;

class Vst3PellinBase : public InstrumentCore,
                       private InstrumentHost,
                       public Vst3ComponentSide,
                       public vst3::IAudioProcessor,
                       public Vst3ControllerSide,
                       public vst3::IMidiMapping,
                       public vst3::IUnitInfo,
                       public vst3::INoteExpressionController,
                       public vst3::INoteExpressionPhysicalUIMapping,
                       public vst3::IProcessContextRequirements {
public:
    /// The state's first line; what follows it is the bank chunk text.
    static constexpr const char* kStateHeader = "VST3STATE 1\n";
    /// The program-change parameter; the controllers' hidden parameters
    /// follow from kControllerParameterBase (controller 0) on.
    static constexpr vst3::ParamID kProgramParameterId = 0x10000;
    static constexpr vst3::ParamID kControllerParameterBase = 0x10100;
    static constexpr int32_t kControllerCount = 128;
    static constexpr vst3::ProgramListID kProgramListId = 1;
    /// The pressure expression: no predefined type is pressure, so it is one
    /// of this plug-in's own, in the range the interface leaves for those.
    static constexpr vst3::NoteExpressionTypeID kPressureTypeId = vst3::kCustomStart;
    /// Note ids the processor follows at once (held and releasing notes).
    static constexpr int32_t kNoteIdSlots = 256;

    Vst3PellinBase(int32_t programCount, int32_t parameterCount, int32_t version);
    ~Vst3PellinBase() override;

    // --- FUnknown (one object, one count for every interface) -----------------------
    vst3::tresult TOLVANE_VST3_CALL queryInterface(const char* iid, void** object) override;
    uint32_t TOLVANE_VST3_CALL addRef() override;
    uint32_t TOLVANE_VST3_CALL release() override;

    // --- IPluginBase ---------------------------------------------------------------------
    vst3::tresult TOLVANE_VST3_CALL initialize(vst3::FUnknown* context) override;
    vst3::tresult TOLVANE_VST3_CALL terminate() override;

    // --- IComponent ------------------------------------------------------------------------
    vst3::tresult TOLVANE_VST3_CALL getControllerClassId(char* classId) override;
    vst3::tresult TOLVANE_VST3_CALL setIoMode(int32_t mode) override;
    int32_t TOLVANE_VST3_CALL getBusCount(vst3::MediaType type, vst3::BusDirection direction) override;
    vst3::tresult TOLVANE_VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection direction, int32_t index,
                                               vst3::BusInfo& bus) override;
    vst3::tresult TOLVANE_VST3_CALL getRoutingInfo(vst3::RoutingInfo& in, vst3::RoutingInfo& out) override;
    vst3::tresult TOLVANE_VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection direction, int32_t index,
                                                vst3::TBool state) override;
    vst3::tresult TOLVANE_VST3_CALL setActive(vst3::TBool state) override;
    /// The header, then the bank chunk text; a VST 2 bank chunk is taken as it is.
    vst3::tresult readState(Vst3ComponentSide::Side, vst3::IBStream* state) override;
    vst3::tresult writeState(Vst3ComponentSide::Side, vst3::IBStream* state) override;

    // --- IAudioProcessor ----------------------------------------------------------------------
    vst3::tresult TOLVANE_VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t inputCount,
                                                       vst3::SpeakerArrangement* outputs,
                                                       int32_t outputCount) override;
    vst3::tresult TOLVANE_VST3_CALL getBusArrangement(vst3::BusDirection direction, int32_t index,
                                                      vst3::SpeakerArrangement& arrangement) override;
    vst3::tresult TOLVANE_VST3_CALL canProcessSampleSize(int32_t size) override;
    uint32_t TOLVANE_VST3_CALL getLatencySamples() override { return 0; }
    vst3::tresult TOLVANE_VST3_CALL setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult TOLVANE_VST3_CALL setProcessing(vst3::TBool state) override;
    vst3::tresult TOLVANE_VST3_CALL process(vst3::ProcessData& data) override;
    uint32_t TOLVANE_VST3_CALL getTailSamples() override;

    uint32_t TOLVANE_VST3_CALL getProcessContextRequirements() override;

    // --- IEditController -------------------------------------------------------------------------
    /// The component's state, which this object already holds.
    vst3::tresult TOLVANE_VST3_CALL setComponentState(vst3::IBStream* state) override;
    /// The controller keeps nothing of its own: its state is empty.
    vst3::tresult readState(Vst3ControllerSide::Side, vst3::IBStream* state) override;
    vst3::tresult writeState(Vst3ControllerSide::Side, vst3::IBStream* state) override;
    int32_t TOLVANE_VST3_CALL getParameterCount() override;
    vst3::tresult TOLVANE_VST3_CALL getParameterInfo(int32_t index, vst3::ParameterInfo& info) override;
    vst3::tresult TOLVANE_VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue normalized,
                                                          vst3::String128 text) override;
    vst3::tresult TOLVANE_VST3_CALL getParamValueByString(vst3::ParamID id, vst3::char16* text,
                                                          vst3::ParamValue& normalized) override;
    vst3::ParamValue TOLVANE_VST3_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue normalized) override;
    vst3::ParamValue TOLVANE_VST3_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
    vst3::ParamValue TOLVANE_VST3_CALL getParamNormalized(vst3::ParamID id) override;
    vst3::tresult TOLVANE_VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult TOLVANE_VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* TOLVANE_VST3_CALL createView(vst3::FIDString name) override;

    // --- IMidiMapping ---------------------------------------------------------------------------------
    vst3::tresult TOLVANE_VST3_CALL getMidiControllerAssignment(int32_t bus, int16_t channel, int16_t controller,
                                                                vst3::ParamID& id) override;

    // --- IUnitInfo: one unit with the program list ---------------------------------------------------
    int32_t TOLVANE_VST3_CALL getUnitCount() override { return 1; }
    vst3::tresult TOLVANE_VST3_CALL getUnitInfo(int32_t index, vst3::UnitInfo& info) override;
    int32_t TOLVANE_VST3_CALL getProgramListCount() override { return 1; }
    vst3::tresult TOLVANE_VST3_CALL getProgramListInfo(int32_t index, vst3::ProgramListInfo& info) override;
    vst3::tresult TOLVANE_VST3_CALL getProgramName(vst3::ProgramListID list, int32_t program,
                                                   vst3::String128 name) override;
    vst3::tresult TOLVANE_VST3_CALL getProgramInfo(vst3::ProgramListID, int32_t, const char*,
                                                   vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::tresult TOLVANE_VST3_CALL hasProgramPitchNames(vst3::ProgramListID, int32_t) override {
        return vst3::kResultFalse;
    }
    vst3::tresult TOLVANE_VST3_CALL getProgramPitchName(vst3::ProgramListID, int32_t, int16_t,
                                                        vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::UnitID TOLVANE_VST3_CALL getSelectedUnit() override { return vst3::kRootUnitId; }
    vst3::tresult TOLVANE_VST3_CALL selectUnit(vst3::UnitID unit) override {
        return unit == vst3::kRootUnitId ? vst3::kResultOk : vst3::kResultFalse;
    }
    vst3::tresult TOLVANE_VST3_CALL getUnitByBus(vst3::MediaType, vst3::BusDirection, int32_t, int32_t,
                                                 vst3::UnitID& unit) override {
        unit = vst3::kRootUnitId;
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL setUnitProgramData(int32_t, int32_t, vst3::IBStream*) override {
        return vst3::kNotImplemented;
    }

    // --- INoteExpressionController: tuning, pressure and brightness on every channel ---------------
    int32_t TOLVANE_VST3_CALL getNoteExpressionCount(int32_t bus, int16_t channel) override;
    vst3::tresult TOLVANE_VST3_CALL getNoteExpressionInfo(int32_t bus, int16_t channel, int32_t index,
                                                          vst3::NoteExpressionTypeInfo& info) override;
    vst3::tresult TOLVANE_VST3_CALL getNoteExpressionStringByValue(int32_t bus, int16_t channel,
                                                                   vst3::NoteExpressionTypeID id,
                                                                   vst3::NoteExpressionValue normalized,
                                                                   vst3::String128 text) override;
    vst3::tresult TOLVANE_VST3_CALL getNoteExpressionValueByString(int32_t bus, int16_t channel,
                                                                   vst3::NoteExpressionTypeID id,
                                                                   const vst3::char16* text,
                                                                   vst3::NoteExpressionValue& normalized) override;

    /// Sideways movement tunes, movement along the key brightens, pressure presses.
    vst3::tresult TOLVANE_VST3_CALL getPhysicalUIMapping(int32_t bus, int16_t channel,
                                                         vst3::PhysicalUIMapList& list) override;

    /// The editor's timer (the host's run loop, or the system's): idles the editor.
    void editorTimer();
    bool hasEditor() const { return editor_ != nullptr; }
    EmbeddedEditor* editorWindow() { return editor_.get(); }
    /// The view that opened the editor, or null once it closed it.
    void editorOpened(class Vst3View* view) { view_ = view; }
    class Vst3View* editorView() const { return view_; }

    /// The ids a hidden controller parameter and the program parameter have.
    static bool isControllerParameter(vst3::ParamID id) {
        return id >= kControllerParameterBase && id < kControllerParameterBase + kControllerCount;
    }

protected:
    /// Called by the product's constructor: views are offered from then on.
    void setEditorWindow(std::unique_ptr<EmbeddedEditor> window) { editor_ = std::move(window); }

private:
    // --- InstrumentHost over the component handler ----------------------------------------
    void parameterAutomated(int32_t index, float value) override;
    void parameterGestureBegins(int32_t index) override;
    void parameterGestureEnds(int32_t index) override;
    void displayChanged() override;
    bool hostTempo(double& beatsPerMinute) override;
    bool instrumentResumed() override { return false; }
    void editorValueChanged(int32_t tag, float value) override;
    bool resizeEditor(int32_t width, int32_t height) override;
    int32_t instrumentVersion() override { return version_; }

    const Parameter* record(vst3::ParamID id);
    /// The block's events and parameter changes, in time order, as core calls.
    void readInput(vst3::ProcessData& data);
    /// A note on's or note off's id, and a note expression event for an id
    /// a note on gave (others are ignored).
    void noteStarted(int32_t noteId, int key, int channel);
    void noteEnded(int32_t noteId, int key, int channel);
    void noteExpression(int32_t frame, const vst3::NoteExpressionValueEvent& event);
    /// A program or controller parameter's change inside a block.
    void specialChange(vst3::ParamID id, int32_t frame, vst3::ParamValue value);
    /// A change the processor makes (a learned controller, a program change)
    /// out to the host through the block's output queue.
    void outputChange(vst3::ParamID id, vst3::ParamValue value);
    /// Sends a restart the audio thread asked for; from the user-interface thread.
    void flushRestart();

    std::atomic<int32_t> references_{1};
    vst3::IComponentHandler* handler_ = nullptr;
    std::unique_ptr<EmbeddedEditor> editor_;
    class Vst3View* view_ = nullptr;  ///< the view showing the editor
    int32_t version_;
    double sampleRate_ = 44100.0;
    int32_t maxBlock_ = 4096;
    bool active_ = false;
    vst3::ProcessData* block_ = nullptr;         ///< during process only
    const vst3::ProcessContext* context_ = nullptr;  ///< during process only
    std::atomic<bool> restartPending_{false};
    /// The hidden controller parameters' last values, for getParamNormalized.
    std::atomic<float> controllerValues_[kControllerCount];
    /// The notes the host named by id: the key and channel each id plays.
    /// Kept after the note off (an expression may still move the release)
    /// until the key starts again or the slot is needed. Audio thread only.
    struct NoteIdSlot {
        int32_t noteId = -1;  ///< -1: free
        int16_t key = 0;
        int16_t channel = 0;
        bool released = false;
    };
    NoteIdSlot noteIds_[kNoteIdSlots];
    int32_t nextNoteSlot_ = 0;  ///< the slot taken when every slot holds a sounding note
    /// Per input queue while a block is read: the next point to take.
    std::unique_ptr<int32_t[]> queuePositions_;
    int32_t queueCapacity_ = 0;
};
