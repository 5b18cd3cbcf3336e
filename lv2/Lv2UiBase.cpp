/*
 * Runs the editor on a mirror of the instrument and keeps that mirror and the plug-in in step
 * through the host's ports. Host values and plug-in messages enter by portEvent; edits come back
 * through the InstrumentHost callbacks and leave as port writes, commands or, from idle, pieces of
 * the bank. Two flags stop echoes: applying_ while a change from the plug-in is taken, selecting_
 * while a program is chosen. newerThanState_ and awaitingTake_ settle which side wins when changes
 * cross on the way. lv2uientry::descriptor has to run before the host can create an instance.
 */
#include "lv2/Lv2UiBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lv2/atom/util.h>

#include "engine/GuiDescription.h"
#include "engine/Parameter.h"
#include "plugin/PluginGlobals.h"

using namespace lv2protocol;

namespace {
/// Pieces of the bank sent per idle call: a bank of 20 KB goes in about 150 ms
/// without filling any host's queue to the plug-in.
constexpr int kPiecesPerIdle = 2;
}  // namespace

// message_ holds the largest message sent: max(2048, 4096) + 256 = 4352 bytes. A Command with the
// longest path needs 16 for the object, 24 for each of its two integers, 16 for the path's key and
// header and 4096 for the path, 4176 together.
Lv2UiBase::Lv2UiBase(int32_t programCount, int32_t parameterCount, int32_t version)
    : InstrumentCore(*this, programCount, parameterCount), version_(version),
      message_(std::max(kPieceBytes, kMaxPathBytes) + 256) {
    // The three per-parameter arrays share one length, so a test against hostValue_.size() covers
    // them. A negative count gives empty arrays.
    hostValue_.assign(static_cast<size_t>(std::max<int32_t>(parameterCount, 0)), 0.0f);
    hostValueKnown_.assign(hostValue_.size(), 0);
    newerThanState_.assign(hostValue_.size(), 0);
}

Lv2UiBase::~Lv2UiBase() { dropEditor(); }

// May run twice, from the product's destructor and again from this class's: the second call finds
// no editor and does nothing.
void Lv2UiBase::dropEditor() {
    if (editor_ && open_) editor_->close();
    open_ = false;
    editor_.reset();
}

bool Lv2UiBase::instantiate(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features) {
    write_ = write;
    controller_ = controller;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    void* parent = nullptr;
    // The feature list ends with a null pointer. The resize and touch structures are kept by
    // pointer and used long after this call, while map and options serve just during it.
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_UI__parent) == 0) parent = (*f)->data;
        else if (std::strcmp((*f)->URI, LV2_UI__resize) == 0) hostResize_ = static_cast<const LV2UI_Resize*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0) touch_ = static_cast<const LV2UI_Touch*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    if (!write_ || !map || !map->map || !parent || !editor_) return false;
    // The order matters from here: setOptions compares keys with scaleFactor_ and types with
    // urids_.atomFloat, so both must be mapped before the options are read.
    urids_.map(*map);
    lv2_atom_forge_init(&forge_, const_cast<LV2_URID_Map*>(map));
    scaleFactor_ = map->map(map->handle, LV2_UI__scaleFactor);
    // The host's scale before the window opens: the editor opens at its size.
    if (options) setOptions(options);
    uint32_t width = 0, height = 0;
    bool changed = false;
    open_ = editor_->openSized(parent, width, height, changed);
    if (!open_) return false;
    if (widget) *widget = editor_->window();
    // The host is told the size in any case: ui:resize is how it learns it.
    if (hostResize_ && hostResize_->ui_resize)
        hostResize_->ui_resize(hostResize_->handle, static_cast<int>(width), static_cast<int>(height));
    sendStateRequest();
    return true;
}

// --- From the host --------------------------------------------------------------------------------

void Lv2UiBase::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer) return;
    // The first test keeps the unsigned subtraction from wrapping for the fixed ports. Port 7, for
    // instance, is parameter 3.
    if (port >= kFirstParameterPort && port - kFirstParameterPort < hostValue_.size()) {
        if (format != 0 || size != sizeof(float)) return;
        const float v = *static_cast<const float*>(buffer);
        const int32_t index = static_cast<int32_t>(port - kFirstParameterPort);
        const Parameter* p = getParameterRecord(index);
        if (!p || std::isnan(v)) return;
        hostValue_[static_cast<size_t>(index)] = v;
        hostValueKnown_[static_cast<size_t>(index)] = 1;
        // Before the first state the host is merely telling its initial port values, and those
        // must give way to the plug-in's bank.
        if (haveState_) newerThanState_[static_cast<size_t>(index)] = 1;
        // The value goes through the parameter's own conversions and ends normalised, in the form
        // the mirror keeps. An echo of a value the mirror already holds therefore compares equal
        // and sets nothing.
        const float normalized = p->normalizedGiving(p->valueFor(p->normalizedFor(v)));
        if (normalized != parameterValue(index)) setParameterValue(index, normalized, ParameterSource::host);
        return;
    }
    if (port == kNotifyPort && format == urids_.atomEventTransfer && size >= sizeof(LV2_Atom)) {
        const LV2_Atom* atom = static_cast<const LV2_Atom*>(buffer);
        if (atom->type == urids_.atomObject && atom->size + sizeof(LV2_Atom) <= size)
            readMessage(reinterpret_cast<const LV2_Atom_Object*>(atom));
    }
}

void Lv2UiBase::readMessage(const LV2_Atom_Object* object) {
    const LV2_URID type = object->body.otype;
    if (type == urids_.statePiece) {
        Piece piece;
        // The order of the tests carries the work: readPiece fills the fields, take copies the
        // bytes, and just the piece that completes the text lets it be applied. The assembly is
        // then emptied, even if applyPluginState chose to ignore the text.
        if (readPiece(urids_, object, piece) && incoming_.take(piece) && incoming_.complete()) {
            applyPluginState(incoming_.data(), incoming_.size(), incoming_.program());
            incoming_.clear();
        }
    } else if (type == urids_.learnPiece) {
        Piece piece;
        if (readPiece(urids_, object, piece) && incomingLearn_.take(piece) && incomingLearn_.complete()) {
            // The field carries the armed parameter plus one: 0 becomes -1, none armed, and 5
            // becomes parameter 4.
            applyPluginLearn(incomingLearn_.data(), incomingLearn_.size(), incomingLearn_.program() - 1);
            incomingLearn_.clear();
        }
    } else if (type == urids_.changed) {
        // Must be dropped before the request goes out: while it is set, applyPluginState discards
        // the state that answers.
        awaitingTake_ = false;
        sendStateRequest();
    } else if (type == urids_.value) {
        const LV2_Atom *index = nullptr, *value = nullptr;
        lv2_atom_object_get(object, urids_.index, &index, urids_.valueOf, &value, 0);
        if (!index || !value || index->type != urids_.atomInt || value->type != urids_.atomFloat) return;
        const int32_t i = reinterpret_cast<const LV2_Atom_Int*>(index)->body;
        const float v = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        if (i < 0 || i >= getNumParams() || std::isnan(v)) return;
        // With the flag up, parameterAutomated returns at once, so the port is written by the
        // explicit writePort below and not a second time from the callback.
        applying_ = true;
        setParameterValue(i, v, ParameterSource::host);
        applying_ = false;
        newerThanState_[static_cast<size_t>(i)] = 1;
        // The host records a learned controller's move as the user's.
        writePort(i, parameterValue(i));
    }
}

void Lv2UiBase::applyPluginState(const char* text, uint32_t size, int32_t program) {
    // The mirror's programs are newer: the plug-in says when it took them.
    if (bankDirty_ || sendingBank() || awaitingTake_) return;
    const int32_t count = std::min<int32_t>(getNumParams(), static_cast<int32_t>(hostValue_.size()));
    std::vector<float> newer(static_cast<size_t>(std::max<int32_t>(count, 0)));
    // Saved before restoreChunk overwrites the mirror. If the user moved parameter 5 to 0.7 after
    // the request and the state says 0.2, the loop after the restore puts 0.7 back.
    for (int32_t i = 0; i < count; ++i) newer[static_cast<size_t>(i)] = parameterValue(i);
    applying_ = true;
    restoreChunk(text, static_cast<int32_t>(size), false);
    setCurrentProgram(program);
    // What the user or the host changed since the state was asked for is
    // newer than the state (the plug-in takes or took it from the ports).
    for (int32_t i = 0; i < count; ++i)
        if (newerThanState_[static_cast<size_t>(i)]) setParameterValue(i, newer[static_cast<size_t>(i)], ParameterSource::host);
    applying_ = false;
    haveState_ = true;
    refreshEditor(kTagProgramName, 0.0f);
    refreshEditor(kTagProgramMenu, 0.0f);
    // The host's ports follow the program the plug-in plays.
    for (int32_t i = 0; i < getNumParams() && static_cast<size_t>(i) < hostValue_.size(); ++i) {
        const Parameter* p = getParameterRecord(i);
        if (!p) continue;
        const float real = p->valueFor(parameterValue(i));
        if (newerThanState_[static_cast<size_t>(i)]) continue;
        // A port that already has the value is left alone, so taking the same state twice writes
        // nothing the second time. writePort records what it sends, which is what makes this
        // comparison hold.
        if (!hostValueKnown_[static_cast<size_t>(i)] || hostValue_[static_cast<size_t>(i)] != real)
            writePort(i, parameterValue(i));
    }
}

void Lv2UiBase::applyPluginLearn(const char* text, uint32_t size, int32_t armed) {
    MidiLearnMap& learn = pluginGlobals().midiLearnMap;
    // The text is not null-terminated, so its size has to go with it. The bindings live in
    // pluginGlobals(), not in this object.
    learn.replaceStore(std::string(text, size));
    // The plug-in bound the armed parameter to the controller it heard.
    if (armed == -1 && learn.armedParameter() != -1) learn.arm(-1, learn.armedContext());
}

// The steps build on each other: an expired wait is lifted first, so that a changed bank can be
// saved and begin to leave in the same call. The 101st idle call after the last piece ends the
// wait if no Changed message has.
int Lv2UiBase::idle() {
    reportPendingFailure();
    if (awaitingTake_ && ++awaitIdles_ > kAwaitIdles) awaitingTake_ = false;
    if (bankDirty_ && !sendingBank() && !awaitingTake_) {
        bankDirty_ = false;
        // Text and program are saved together, and the pieces are cut from this copy. Edits made
        // while it is leaving set bankDirty_ again and go out as one later bank, however many they
        // are.
        bank_ = saveChunk(false);
        bankSent_ = 0;
        bankProgram_ = currentProgram();
        // An empty bank_ makes sendingBank() false, so a text above the limit sends no piece and
        // starts no wait.
        if (bank_.size() > kMaxTextBytes) bank_.clear();
    }
    // Remembered before sending, so that the call that sends the last piece is recognised and the
    // wait starts once per bank.
    const bool sending = sendingBank();
    sendBankPieces(kPiecesPerIdle);
    if (sending && !sendingBank()) {
        awaitingTake_ = true;
        awaitIdles_ = 0;
    }
    if (open_ && editor_) editor_->idle();
    // Zero tells the host that the interface is still open.
    return 0;
}

uint32_t Lv2UiBase::setOptions(const LV2_Options_Option* options) {
    uint32_t status = LV2_OPTIONS_SUCCESS;
    // The list ends at key 0. An option that is refused adds its error bit and the loop goes on,
    // so a usable scale factor takes effect whatever stands around it; instantiate relies on this
    // when it passes the host's whole list and ignores the status.
    for (const LV2_Options_Option* o = options; o && o->key; ++o) {
        if (o->key != scaleFactor_ || !o->value) {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        if (o->type != urids_.atomFloat || o->size != sizeof(float)) {
            status |= LV2_OPTIONS_ERR_BAD_VALUE;
            continue;
        }
        const float factor = *static_cast<const float*>(o->value);
        if (!std::isfinite(factor) || factor <= 0.0f) {
            status |= LV2_OPTIONS_ERR_BAD_VALUE;
            continue;
        }
        scale_ = factor;
        // The editor follows it, and asks the host for the size it comes to.
        if (editor_) editor_->scale(factor);
    }
    return status;
}

uint32_t Lv2UiBase::getOptions(LV2_Options_Option* options) {
    uint32_t status = LV2_OPTIONS_SUCCESS;
    for (LV2_Options_Option* o = options; o && o->key; ++o) {
        if (o->key != scaleFactor_ || scale_ <= 0.0f) {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        o->size = sizeof(float);
        o->type = urids_.atomFloat;
        // The host gets a pointer to the member, not a copy: it is good while this object lives
        // and shows later changes of the scale.
        o->value = &scale_;
    }
    return status;
}

// --- To the plug-in -----------------------------------------------------------------------------

void Lv2UiBase::writePort(int32_t index, float normalized) {
    const Parameter* p = getParameterRecord(index);
    if (!p || !write_ || index < 0 || static_cast<size_t>(index) >= hostValue_.size()) return;
    const float real = p->valueFor(normalized);
    // Noted as the host's value as well, so that the next state from the plug-in does not write
    // the same number again. Format 0 in the call below marks a plain float.
    hostValue_[static_cast<size_t>(index)] = real;
    hostValueKnown_[static_cast<size_t>(index)] = 1;
    write_(controller_, kFirstParameterPort + static_cast<uint32_t>(index), sizeof real, 0, &real);
}

void Lv2UiBase::sendMessage(const LV2_Atom* atom) {
    // An atom's size leaves out its own header, so the header is added to get the number of bytes
    // to send.
    if (write_ && atom)
        write_(controller_, kControlPort, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
               urids_.atomEventTransfer, atom);
}

void Lv2UiBase::sendStateRequest() {
    // This is the moment that "newer" is measured from: a parameter marked after it keeps its
    // value when the answer arrives.
    std::fill(newerThanState_.begin(), newerThanState_.end(), 0);
    lv2_atom_forge_set_buffer(&forge_, message_.data(), message_.size());
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref ref = lv2_atom_forge_object(&forge_, &frame, 0, urids_.stateRequest);
    if (!ref) return;
    lv2_atom_forge_pop(&forge_, &frame);
    sendMessage(reinterpret_cast<const LV2_Atom*>(message_.data()));
}

void Lv2UiBase::sendCommand(int32_t command, int32_t argument, const char* path) {
    lv2_atom_forge_set_buffer(&forge_, message_.data(), message_.size());
    if (forgeCommand(&forge_, urids_, command, argument, path))
        sendMessage(reinterpret_cast<const LV2_Atom*>(message_.data()));
}

void Lv2UiBase::sendBankPieces(int count) {
    for (int n = 0; n < count && sendingBank(); ++n) {
        Piece piece;
        piece.offset = static_cast<uint32_t>(bankSent_);
        piece.total = static_cast<uint32_t>(bank_.size());
        piece.program = bankProgram_;
        piece.bytes = bank_.data() + bankSent_;
        // A bank of 20000 bytes goes as nine pieces of 2048 and one of 1568, which takes five idle
        // calls at two pieces each.
        piece.size = static_cast<uint32_t>(std::min<size_t>(kPieceBytes, bank_.size() - bankSent_));
        lv2_atom_forge_set_buffer(&forge_, message_.data(), message_.size());
        // bankSent_ has not moved yet, so a piece that could not be written is tried again at the
        // next idle call.
        if (!forgePiece(&forge_, urids_, urids_.bankPiece, piece)) return;
        sendMessage(reinterpret_cast<const LV2_Atom*>(message_.data()));
        bankSent_ += piece.size;
    }
}

void Lv2UiBase::selectProgram(int32_t program) {
    // Keeps displayChanged from marking the bank dirty while the mirror switches. The command then
    // carries currentProgram(), the program the mirror ended on, rather than the argument.
    selecting_ = true;
    InstrumentCore::selectProgram(program);
    selecting_ = false;
    sendCommand(kSelectProgram, currentProgram());
}

void Lv2UiBase::command(EditorCommand what, int32_t argument) {
    // The mirror acts first, then the MIDI-learn commands are repeated to the plug-in; other
    // commands stay here.
    InstrumentCore::command(what, argument);
    switch (what) {
        case EditorCommand::learnOn: sendCommand(kLearnOn, 0); break;
        case EditorCommand::learnOff: sendCommand(kLearnOff, 0); break;
        case EditorCommand::clearLearn: sendCommand(kClearLearn, 0); break;
        case EditorCommand::learnParameter: sendCommand(kLearnParameter, argument); break;
        case EditorCommand::forgetParameter: sendCommand(kForgetParameter, argument); break;
        default: break;
    }
}

void Lv2UiBase::openFile(EditorFile kind, const std::string& path) {
    InstrumentCore::openFile(kind, path);
    // Just the path travels, and the plug-in reads the file itself. A path forgeCommand refuses as
    // too long is not sent.
    if (kind == EditorFile::midiLearn && !path.empty()) sendCommand(kImportLearn, 0, path.c_str());
}

FileResult Lv2UiBase::saveFile(EditorFile kind, const std::string& path) {
    // The editor reports what became of its own copy; the plug-in's, written
    // after it, holds the bindings it learned as well.
    FileResult result = InstrumentCore::saveFile(kind, path);
    if (kind == EditorFile::midiLearn && result.ok && !path.empty()) sendCommand(kExportLearn, 0, path.c_str());
    return result;
}

// --- What the mirror reports ---------------------------------------------------------------------

void Lv2UiBase::parameterAutomated(int32_t index, float value) {
    // A value that came from the plug-in is neither written back nor marked newer than the state.
    if (applying_) return;
    writePort(index, value);
    if (index >= 0 && static_cast<size_t>(index) < newerThanState_.size()) newerThanState_[static_cast<size_t>(index)] = 1;
}

void Lv2UiBase::parameterGestureBegins(int32_t index) {
    // Touch is an optional host feature, and it counts in ports, so the parameter's index is
    // shifted past the fixed ones.
    if (touch_ && touch_->touch && index >= 0) touch_->touch(touch_->handle, kFirstParameterPort + index, true);
}

void Lv2UiBase::parameterGestureEnds(int32_t index) {
    if (touch_ && touch_->touch && index >= 0) touch_->touch(touch_->handle, kFirstParameterPort + index, false);
}

// Without the applying_ test, a state taken from the plug-in would be sent straight back as a
// bank, and the Changed message that follows would ask for it again.
void Lv2UiBase::displayChanged() {
    // The programs changed in the mirror (a rename, a paste, a file): the
    // plug-in takes the whole bank at the next idle call.
    if (!applying_ && !selecting_ && !isStarting()) bankDirty_ = true;
}

void Lv2UiBase::editorValueChanged(int32_t tag, float value) {
    if (editor_) editor_->value(tag, value);
}

bool Lv2UiBase::resizeEditor(int32_t width, int32_t height) {
    // A request made while instantiate is still opening the editor is turned down here;
    // instantiate reports the resulting size itself.
    if (!open_ || width <= 0 || height <= 0 || !hostResize_ || !hostResize_->ui_resize) return false;
    return hostResize_->ui_resize(hostResize_->handle, width, height) == 0;
}

// --- The descriptor ------------------------------------------------------------------------------

namespace {

Lv2UiBase* self(LV2UI_Handle handle) { return static_cast<Lv2UiBase*>(handle); }

const LV2UI_Idle_Interface kIdle = {[](LV2UI_Handle h) { return self(h)->idle(); }};
const LV2_Options_Interface kOptions = {
    [](LV2_Handle h, LV2_Options_Option* options) { return self(h)->getOptions(options); },
    [](LV2_Handle h, const LV2_Options_Option* options) { return self(h)->setOptions(options); },
};

// Set by lv2uientry::descriptor; while it is null, instantiate below gives the host no interface.
const Lv2UiProduct* product = nullptr;

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!product) return nullptr;
    try {
        Lv2UiBase* ui = product->create();
        if (ui && ui->instantiate(write, controller, widget, features)) return ui;
        // An interface that could not open is destroyed here, as the host gets a null handle and
        // has nothing to clean up.
        delete ui;
    } catch (...) {
        // Nothing crosses the C interface.
    }
    return nullptr;
}

// The URI stays null until lv2uientry::descriptor fills it in. The entries without captures
// convert to the plain function pointers the C interface wants.
LV2UI_Descriptor descriptorTable = {
    nullptr,
    instantiate,
    [](LV2UI_Handle h) { delete self(h); },
    [](LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        self(h)->portEvent(port, size, format, buffer);
    },
    [](const char* uri) { return Lv2UiBase::extensionData(uri); },
};

}  // namespace

const void* Lv2UiBase::extensionData(const char* uri) {
    if (!uri) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &kOptions;
    return nullptr;
}

const LV2UI_Descriptor* lv2uientry::descriptor(const Lv2UiProduct& ui) {
    // The product is kept by address and its URI by pointer, so both must outlive the descriptor.
    // There is one table per library: a second call with another product replaces the first.
    product = &ui;
    descriptorTable.URI = ui.uri;
    return &descriptorTable;
}
