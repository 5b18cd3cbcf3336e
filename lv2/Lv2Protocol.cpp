/*
 * Reads and writes the atom messages the plug-in and its user interface exchange, and rebuilds
 * long texts from pieces. Urids::map has to run first, since the readers and writers compare and
 * stamp types with the ids it stores. A text leaves through forgePiece and comes back through
 * readPiece and TextAssembly::take, which insists on order: a piece that does not continue the
 * text drops it until one with offset 0 starts again.
 */
#include "lv2/Lv2Protocol.h"

#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

namespace lv2protocol {

// The members command and value are message types, commandId and valueOf are property keys; the
// URIs of such a pair differ just in the case of one letter.
void Urids::map(const LV2_URID_Map& m) {
    auto id = [&](const char* uri) { return m.map(m.handle, uri); };
    atomObject = id(LV2_ATOM__Object);
    atomSequence = id(LV2_ATOM__Sequence);
    atomInt = id(LV2_ATOM__Int);
    atomLong = id(LV2_ATOM__Long);
    atomFloat = id(LV2_ATOM__Float);
    atomDouble = id(LV2_ATOM__Double);
    atomChunk = id(LV2_ATOM__Chunk);
    atomString = id(LV2_ATOM__String);
    atomEventTransfer = id(LV2_ATOM__eventTransfer);
    midiEvent = id(LV2_MIDI__MidiEvent);
    timePosition = id(LV2_TIME__Position);
    timeBpm = id(LV2_TIME__beatsPerMinute);
    timeSpeed = id(LV2_TIME__speed);
    timeBeat = id(LV2_TIME__beat);
    timeBeatUnit = id(LV2_TIME__beatUnit);
    stateRequest = id(kStateRequest);
    statePiece = id(kStatePiece);
    bankPiece = id(kBankPiece);
    learnPiece = id(kLearnPiece);
    command = id(kCommand);
    changed = id(kChanged);
    value = id(kValue);
    offset = id(kOffset);
    total = id(kTotal);
    program = id(kProgram);
    bytes = id(kBytes);
    commandId = id(kCommandId);
    argument = id(kArgument);
    path = id(kPath);
    atomPath = id(LV2_ATOM__Path);
    index = id(kIndex);
    valueOf = id(kValueOf);
    bankKey = id(kBankKey);
}

namespace {
// Takes Int or Long and widens to 64 bits, so that the caller can check the range before it
// narrows. A null atom, which is what a missing property leaves, gives false and keeps `out` as it
// was.
bool readInt(const Urids& u, const LV2_Atom* atom, int64_t& out) {
    if (!atom) return false;
    if (atom->type == u.atomInt && atom->size >= sizeof(int32_t)) {
        out = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
        return true;
    }
    if (atom->type == u.atomLong && atom->size >= sizeof(int64_t)) {
        out = reinterpret_cast<const LV2_Atom_Long*>(atom)->body;
        return true;
    }
    return false;
}
}  // namespace

bool readPiece(const Urids& u, const LV2_Atom_Object* object, Piece& piece) {
    const LV2_Atom *offset = nullptr, *total = nullptr, *program = nullptr, *bytes = nullptr;
    lv2_atom_object_get(object, u.offset, &offset, u.total, &total, u.program, &program, u.bytes, &bytes, 0);
    int64_t at = 0, all = 0, number = 0;
    if (!readInt(u, offset, at) || !readInt(u, total, all) || !readInt(u, program, number) || !bytes ||
        bytes->type != u.atomChunk)
        return false;
    if (at < 0 || all <= 0 || all > kMaxTextBytes || bytes->size > static_cast<uint64_t>(all - at)) return false;
    if (number < 0 || number > INT32_MAX) return false;
    piece.offset = static_cast<uint32_t>(at);
    piece.total = static_cast<uint32_t>(all);
    piece.program = static_cast<int32_t>(number);
    // Points into the received atom without copying, so the piece lasts no longer than that
    // message; TextAssembly::take makes the copy.
    piece.bytes = static_cast<const char*>(LV2_ATOM_BODY_CONST(bytes));
    piece.size = bytes->size;
    return true;
}

bool forgePiece(LV2_Atom_Forge* forge, const Urids& u, LV2_URID type, const Piece& piece) {
    LV2_Atom_Forge_Frame frame;
    if (!lv2_atom_forge_object(forge, &frame, 0, type)) return false;
    lv2_atom_forge_key(forge, u.offset);
    lv2_atom_forge_int(forge, static_cast<int32_t>(piece.offset));
    lv2_atom_forge_key(forge, u.total);
    lv2_atom_forge_int(forge, static_cast<int32_t>(piece.total));
    lv2_atom_forge_key(forge, u.program);
    lv2_atom_forge_int(forge, piece.program);
    lv2_atom_forge_key(forge, u.bytes);
    // This writes just the chunk's header; the payload follows as raw bytes, and the result of
    // that last write is what the caller gets.
    lv2_atom_forge_atom(forge, piece.size, u.atomChunk);
    const bool written = lv2_atom_forge_write(forge, piece.bytes, piece.size) != 0;
    lv2_atom_forge_pop(forge, &frame);
    return written;
}

bool forgeCommand(LV2_Atom_Forge* forge, const Urids& u, int32_t command, int32_t argument, const char* path) {
    LV2_Atom_Forge_Frame frame;
    // The longest path that passes has 4095 characters, 4096 bytes with its terminator. The test
    // precedes the object, so a refused path leaves the forge untouched.
    if (path && std::strlen(path) >= kMaxPathBytes) return false;
    if (!lv2_atom_forge_object(forge, &frame, 0, u.command)) return false;
    lv2_atom_forge_key(forge, u.commandId);
    lv2_atom_forge_int(forge, command);
    lv2_atom_forge_key(forge, u.argument);
    bool written = lv2_atom_forge_int(forge, argument) != 0;
    if (path) {
        lv2_atom_forge_key(forge, u.path);
        written = lv2_atom_forge_path(forge, path, static_cast<uint32_t>(std::strlen(path))) != 0;
    }
    lv2_atom_forge_pop(forge, &frame);
    return written;
}

TextAssembly::TextAssembly() : buffer_(new char[kMaxTextBytes]) {}
TextAssembly::~TextAssembly() { delete[] buffer_; }

bool TextAssembly::take(const Piece& piece) {
    if (piece.offset == 0) {
        total_ = piece.total;
        filled_ = 0;
        program_ = piece.program;
    }
    // With total 3000, pieces 0+2048 and 2048+952 are taken. Had the second come with offset 2000,
    // clear() would set total_ to 0, and later pieces would be refused until one has offset 0. The
    // size is held against the room left, so the copy stays within total_.
    if (total_ == 0 || piece.total != total_ || piece.offset != filled_ || piece.size > total_ - filled_) {
        clear();
        return false;
    }
    std::memcpy(buffer_ + filled_, piece.bytes, piece.size);
    filled_ += piece.size;
    return true;
}

}  // namespace lv2protocol
