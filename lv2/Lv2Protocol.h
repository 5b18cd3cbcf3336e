#pragma once
// What the LV2 plug-in and its user interface say to each other, and the
// port layout they share. The two are separate libraries (the host may run
// them in separate processes): they meet only through the plug-in's ports,
// the user interface writing control values and atom messages, the plug-in
// answering on its notify port.
//
// Port indices: the four fixed ports come first, then one control input per
// row of the parameter table, in table order (the row's key is the port's
// symbol). A row appended to the table appends a port; no port is ever
// renumbered, so hosts that keep ports by index (automation lanes, a user
// interface's port_event) and hosts that keep them by symbol both find theirs
// again in a project of an older version.
//
// Messages are atom:Objects whose type is one of the URIs below:
//   StateRequest (UI -> plug-in): send the bank.
//   StatePiece (plug-in -> UI): offset, total, program, bytes: consecutive
//     pieces of the bank chunk text; the last one (offset + size == total)
//     completes it. A new first piece (offset 0) starts a new text.
//   LearnPiece (plug-in -> UI): the same fields, after the bank: the
//     plug-in's MIDI-learn bindings (.mcc text); `program` is the parameter
//     armed for learning plus one (0: none).
//   BankPiece (UI -> plug-in): the same fields: the user interface's bank
//     (after a file, a rename, a paste), taken by the plug-in when complete.
//   Command (UI -> plug-in): command, argument (and path, for the MIDI-learn
//     files): an editor command that acts on the playing instance (MIDI
//     learn, program selection).
//   Changed (plug-in -> UI): programs or values changed inside the plug-in
//     (a MIDI program change, a bank taken): ask for the state again.
//   Value (plug-in -> UI): index, value (normalised): a learned controller
//     moved a parameter.
#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

namespace lv2protocol {

constexpr uint32_t kControlPort = 0;  ///< atom input: MIDI, time:Position, the user interface's messages
constexpr uint32_t kNotifyPort = 1;   ///< atom output: messages to the user interface
constexpr uint32_t kLeftPort = 2;
constexpr uint32_t kRightPort = 3;
constexpr uint32_t kFirstParameterPort = 4;

/// Bytes of the bank text in one piece: small enough for every host's
/// message queue between the user interface and the plug-in.
constexpr uint32_t kPieceBytes = 2048;
/// The largest bank text either side takes (a bank of this instrument is
/// about 20 KB); buffers of this size are made once, before any block.
constexpr uint32_t kMaxTextBytes = 1u << 20;
/// The notify port's smallest buffer the plug-in asks of hosts.
constexpr uint32_t kNotifyBufferBytes = 16384;

#define TOLVANE_LV2_PROTOCOL "http://kessvik.com/plugins/tolvane/protocol#"
constexpr const char* kStateRequest = TOLVANE_LV2_PROTOCOL "StateRequest";
constexpr const char* kStatePiece = TOLVANE_LV2_PROTOCOL "StatePiece";
constexpr const char* kBankPiece = TOLVANE_LV2_PROTOCOL "BankPiece";
constexpr const char* kLearnPiece = TOLVANE_LV2_PROTOCOL "LearnPiece";
constexpr const char* kCommand = TOLVANE_LV2_PROTOCOL "Command";
constexpr const char* kChanged = TOLVANE_LV2_PROTOCOL "Changed";
constexpr const char* kValue = TOLVANE_LV2_PROTOCOL "Value";
constexpr const char* kOffset = TOLVANE_LV2_PROTOCOL "offset";
constexpr const char* kTotal = TOLVANE_LV2_PROTOCOL "total";
constexpr const char* kProgram = TOLVANE_LV2_PROTOCOL "program";
constexpr const char* kBytes = TOLVANE_LV2_PROTOCOL "bytes";
constexpr const char* kCommandId = TOLVANE_LV2_PROTOCOL "command";
constexpr const char* kArgument = TOLVANE_LV2_PROTOCOL "argument";
constexpr const char* kPath = TOLVANE_LV2_PROTOCOL "path";
constexpr const char* kIndex = TOLVANE_LV2_PROTOCOL "index";
constexpr const char* kValueOf = TOLVANE_LV2_PROTOCOL "value";
/// The state's one property: "LV2STATE 1\n", then the bank chunk text.
constexpr const char* kBankKey = TOLVANE_LV2_PROTOCOL "bank";

/// The commands a Command message carries (the user interface's own
/// commands stay with it).
enum CommandId : int32_t {
    kSelectProgram = 1,  ///< argument: the program
    kLearnOn,
    kLearnOff,
    kClearLearn,
    kLearnParameter,   ///< argument: the parameter
    kForgetParameter,  ///< argument: the parameter
    kImportLearn,      ///< path: a .mcc file whose bindings the plug-in adds
    kExportLearn,      ///< path: where the plug-in writes its bindings
};
/// The longest path a Command carries.
constexpr uint32_t kMaxPathBytes = 4096;

/// The URIDs both sides map.
struct Urids {
    LV2_URID atomObject, atomSequence, atomInt, atomLong, atomFloat, atomDouble, atomChunk, atomString,
        atomEventTransfer, midiEvent, timePosition, timeBpm, timeSpeed, timeBeat, timeBeatUnit;
    LV2_URID stateRequest, statePiece, bankPiece, learnPiece, command, changed, value;
    LV2_URID offset, total, program, bytes, commandId, argument, path, index, valueOf, bankKey, atomPath;

    void map(const LV2_URID_Map& map);
};

/// A message piece's fields, read from an object; false when one is missing
/// or out of range (offset + size beyond total, total beyond kMaxTextBytes).
struct Piece {
    uint32_t offset = 0;
    uint32_t total = 0;
    int32_t program = 0;
    const char* bytes = nullptr;
    uint32_t size = 0;
};
bool readPiece(const Urids& urids, const LV2_Atom_Object* object, Piece& piece);
/// Writes a piece of type `type` (StatePiece or BankPiece) at the forge's
/// position; false when it did not fit.
bool forgePiece(LV2_Atom_Forge* forge, const Urids& urids, LV2_URID type, const Piece& piece);
/// Writes a Command message (with `path` when not null); false when it did not fit.
bool forgeCommand(LV2_Atom_Forge* forge, const Urids& urids, int32_t command, int32_t argument,
                  const char* path = nullptr);

/// Collects consecutive pieces into a buffer made once; `complete` once the
/// last piece of a text has come. A piece out of order drops the text.
class TextAssembly {
public:
    TextAssembly();
    /// True when the piece was taken.
    bool take(const Piece& piece);
    bool complete() const { return total_ > 0 && filled_ == total_; }
    const char* data() const { return buffer_; }
    uint32_t size() const { return filled_; }
    int32_t program() const { return program_; }
    void clear() { total_ = filled_ = 0; }
    ~TextAssembly();
    TextAssembly(const TextAssembly&) = delete;
    TextAssembly& operator=(const TextAssembly&) = delete;

private:
    char* buffer_;
    uint32_t total_ = 0;
    uint32_t filled_ = 0;
    int32_t program_ = 0;
};

}  // namespace lv2protocol
