#pragma once
// The LV2 plug-in object: the instrument core (InstrumentCore) behind LV2's
// descriptor. The host's calls arrive through the descriptor's functions and
// the extensions' tables (state, worker) and become core calls: MIDI from
// the control port through queueMidi, the tempo from its time:Position
// objects, parameter port values as changes inside the block (the in-block
// path of every format). The user interface's messages (Lv2Protocol.h) are
// carried out on the host's worker thread, never in run().
//
// Parameter ports carry the real values of the table's rows (a menu's value
// is its item number), as CLAP does. A port's value is taken when it differs
// from the last one seen: a new instance compares against the values it
// plays (the factory's first program), and a restored state takes the next
// values it sees as they are, since the host's ports may hold the project's
// values or older ones.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/Lv2Protocol.h"
#include "plugin/InstrumentCore.h"

class Lv2PellinBase : public InstrumentCore, private InstrumentHost {
public:
    /// The state value's first line; what follows it is the bank chunk text.
    static constexpr const char* kStateHeader = "LV2STATE 1\n";
    /// A larger state value is refused unread.
    static constexpr uint64_t kMaxStateBytes = 64u << 20;
    /// Blocks are at most this long when the host does not say.
    static constexpr int32_t kDefaultMaxBlock = 4096;

    Lv2PellinBase(int32_t programCount, int32_t parameterCount, int32_t version);
    ~Lv2PellinBase() override;

    /// After the product's constructor: maps the URIDs and takes the host's
    /// features (urid:map required; worker and options when offered). False
    /// when the instance cannot run.
    bool instantiate(double sampleRate, const LV2_Feature* const* features);

    // --- The descriptor's calls ------------------------------------------------------------
    void connect(uint32_t port, void* data);
    void activate();
    void run(uint32_t frames);
    static const void* extensionData(const char* uri);

    // --- state ------------------------------------------------------------------------------
    /// The header, then the bank chunk text, as one string property.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    /// A value save wrote, or a VST 2 bank chunk as it is.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    /// The bytes of a state value taken as restore takes them; false when refused.
    bool restoreStateText(const char* data, size_t size);

    // --- worker -----------------------------------------------------------------------------
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    LV2_Worker_Status workResponse(uint32_t size, const void* data);

    const lv2protocol::Urids& urids() const { return urids_; }

private:
    // --- InstrumentHost ------------------------------------------------------------------------
    void parameterAutomated(int32_t index, float value) override;
    void parameterGestureBegins(int32_t) override {}
    void parameterGestureEnds(int32_t) override {}
    void displayChanged() override;
    bool hostTempo(double& beatsPerMinute) override;
    /// The transport of the block: from the last time:Position (its speed
    /// and beat), carried on by the frames played since at its tempo.
    bool hostTransport(bool& playing, bool& hasPosition, double& quarters) override;
    /// MIDI program changes wait for the worker, when the host offers one.
    bool instrumentResumed() override { return worker_ && worker_->schedule_work; }
    void programChangeWaiting() override { schedule(kWorkIdle); }
    void editorValueChanged(int32_t, float) override {}
    bool resizeEditor(int32_t, int32_t) override { return false; }
    int32_t instrumentVersion() override { return version_; }

    /// Takes the parameter ports' new values as changes at the block's start.
    void readParameterPorts();
    /// The control port's events, in order: MIDI, tempo, messages.
    void readEvents();
    void readMessage(const LV2_Atom_Object* object);
    /// A number atom (float, double, int, long) as a double; false for any other.
    bool readNumber(const LV2_Atom* atom, double& value) const;
    /// Writes what is due to the user interface into the notify port.
    void writeNotify();
    /// The current values, as the ports' values last seen.
    void observeCurrentValues();
    void schedule(uint32_t kind, int32_t command = 0, int32_t argument = 0, const char* path = nullptr,
                  uint32_t pathSize = 0);

    /// What run() asks of the worker.
    enum WorkKind : uint32_t { kWorkSaveText = 1, kWorkTakeBank, kWorkCommand, kWorkIdle };
    /// A request's fixed part; a command's path follows it.
    struct WorkRequest {
        uint32_t kind;
        int32_t command;
        int32_t argument;
        uint32_t size;  ///< the answer's text length (responses), the path's length (requests)
        uint32_t learnSize = 0;  ///< the answer's MIDI-learn text length
        int32_t armed = -1;      ///< the parameter armed for learning when the answer was made
    };

    int32_t version_;
    LV2_URID_Map* map_ = nullptr;
    LV2_Worker_Schedule* worker_ = nullptr;
    lv2protocol::Urids urids_{};
    LV2_Atom_Forge forge_{};

    const LV2_Atom_Sequence* control_ = nullptr;
    LV2_Atom_Sequence* notify_ = nullptr;
    float* outputs_[2] = {nullptr, nullptr};
    std::vector<const float*> parameterPorts_;
    std::vector<float> lastPortValue_;
    std::vector<char> observed_;  ///< per port: a value was seen since the last restore

    double tempo_ = 0.0;
    bool hasTempo_ = false;
    double sampleRate_ = 44100.0;
    bool hasTransport_ = false;
    double speed_ = 0.0;
    bool hasBeat_ = false;
    double quarters_ = 0.0;     ///< the song position in quarter notes at the block's start
    double quarterUnit_ = 1.0;  ///< quarter notes per beat (4 / time:beatUnit)
    uint32_t blockFrames_ = 0;
    int32_t eventFrame_ = 0;  ///< the frame of the event being read

    /// The user interface's bank, piece by piece (run() fills it; the worker
    /// reads it while `bankBusy_`).
    lv2protocol::TextAssembly incoming_;
    std::atomic<bool> bankBusy_{false};
    /// The bank text for the user interface: the worker writes it while
    /// `textBusy_` and no piece is due; run() sends it piece by piece.
    std::vector<char> outgoing_;
    uint32_t outgoingSize_ = 0;
    uint32_t outgoingSent_ = 0;
    int32_t outgoingProgram_ = 0;
    bool outgoingDue_ = false;
    /// The MIDI-learn bindings sent after the bank, made with it.
    std::vector<char> outgoingLearn_;
    uint32_t learnSize_ = 0;
    uint32_t learnSent_ = 0;
    int32_t outgoingArmed_ = -1;
    std::atomic<bool> textBusy_{false};
    bool textWanted_ = false;  ///< a request that came while the worker was busy

    std::atomic<bool> changed_{false};
    static constexpr int32_t kMaxOutgoingValues = 256;
    std::atomic<float> outgoingValue_[kMaxOutgoingValues];
    std::atomic<bool> valueDue_[kMaxOutgoingValues];
    std::atomic<bool> anyValueDue_{false};

    /// save, restore and the worker's state work on their threads.
    std::mutex stateMutex_;
};

/// The descriptor of a library holding one LV2 plug-in: its URI and the
/// function that makes an instance of the product.
struct Lv2Product {
    const char* uri;
    Lv2PellinBase* (*create)();
};

namespace lv2entry {
/// The descriptor whose calls reach instances of `product`.
const LV2_Descriptor* descriptor(const Lv2Product& product);
}  // namespace lv2entry
