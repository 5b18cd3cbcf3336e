/*
 * Turns the host's port buffers, atoms and worker calls into calls on the instrument core, and
 * sends the core's news back through the notify port. In a block, parameter ports are read first,
 * then control events, then audio is rendered, and the notify port is written last. Slow jobs
 * leave the block as a WorkRequest through schedule(), are carried out in work(), and come back
 * through workResponse(). Two flags, textBusy_ and bankBusy_, say who may touch the shared text
 * buffers between those steps, while stateMutex_ keeps the worker's jobs apart from saving and
 * restoring state. The C tables at the end cast the handle back to the object.
 */
#include "lv2/Lv2PellinBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "engine/Parameter.h"
#include "plugin/PluginGlobals.h"

using namespace lv2protocol;

// Both text buffers get their full size here. The worker later copies into them without resizing,
// so the pointers run() takes from them stay valid.
Lv2PellinBase::Lv2PellinBase(int32_t programCount, int32_t parameterCount, int32_t version)
    : InstrumentCore(*this, programCount, parameterCount), version_(version), outgoing_(kMaxTextBytes),
      outgoingLearn_(kMaxTextBytes) {
    // The atomics in these arrays have no initialisers in the class, so they are given defined
    // values before writeNotify() can read them.
    for (int32_t i = 0; i < kMaxOutgoingValues; ++i) {
        outgoingValue_[i].store(0.0f, std::memory_order_relaxed);
        valueDue_[i].store(false, std::memory_order_relaxed);
    }
    // A negative count gives empty vectors. The three vectors share one size, so an index valid
    // for one is valid for the others; a null entry is a port not connected yet.
    parameterPorts_.assign(static_cast<size_t>(std::max<int32_t>(parameterCount, 0)), nullptr);
    lastPortValue_.assign(parameterPorts_.size(), 0.0f);
    observed_.assign(parameterPorts_.size(), 0);
}

Lv2PellinBase::~Lv2PellinBase() = default;

// The order matters: the URID map must be found before the URIDs and the forge can be set up, and
// the options are read after that because their type is compared with a mapped URID. On false the
// caller deletes the instance.
bool Lv2PellinBase::instantiate(double sampleRate, const LV2_Feature* const* features) {
    const LV2_Options_Option* options = nullptr;
    // The feature list ends with a null pointer, and the list itself may be null. The options are
    // only remembered here, since the map may come later in the list.
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map_ = static_cast<LV2_URID_Map*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_WORKER__schedule) == 0)
            worker_ = static_cast<LV2_Worker_Schedule*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    if (!map_ || !map_->map) return false;
    urids_.map(*map_);
    lv2_atom_forge_init(&forge_, map_);
    if (!changeSampleRate(static_cast<float>(sampleRate), "Lv2PellinBase::instantiate")) return false;
    sampleRate_ = sampleRate;

    int32_t maxBlock = kDefaultMaxBlock;
    const LV2_URID maxLength = map_->map(map_->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalLength = map_->map(map_->handle, LV2_BUF_SIZE__nominalBlockLength);
    // The list ends at an option whose key is 0. A maximum length replaces what was found before,
    // a nominal one is taken only while the default stands: nominal 512 then maximum 1024 gives
    // 1024, and so does the reverse order.
    for (const LV2_Options_Option* o = options; o && o->key; ++o) {
        if ((o->key == maxLength || o->key == nominalLength) && o->type == urids_.atomInt && o->value &&
            o->size >= sizeof(int32_t)) {
            const int32_t n = *static_cast<const int32_t*>(o->value);
            if (n > 0 && (o->key == maxLength || maxBlock == kDefaultMaxBlock)) maxBlock = n;
        }
    }
    changeBlockSize(maxBlock, "Lv2PellinBase::instantiate");
    observeCurrentValues();
    return true;
}

// Stores the values in the real units the ports carry, not normalised ones, so that
// readParameterPorts() can compare them directly. With observed_ set, a port that differs in the
// first block counts as a change instead of being merely noted.
void Lv2PellinBase::observeCurrentValues() {
    for (size_t i = 0; i < observed_.size(); ++i) {
        const Parameter* p = getParameterRecord(static_cast<int32_t>(i));
        if (!p) continue;
        lastPortValue_[i] = p->valueFor(parameterValue(static_cast<int32_t>(i)));
        observed_[i] = 1;
    }
}

// Keeps the pointers without reading through them; the buffers are used during run(). A null
// pointer disconnects a port, which is why the users of these pointers test them.
void Lv2PellinBase::connect(uint32_t port, void* data) {
    switch (port) {
        case kControlPort: control_ = static_cast<const LV2_Atom_Sequence*>(data); return;
        case kNotifyPort: notify_ = static_cast<LV2_Atom_Sequence*>(data); return;
        case kLeftPort: outputs_[0] = static_cast<float*>(data); return;
        case kRightPort: outputs_[1] = static_cast<float*>(data); return;
        default:
            // The lower bound is tested first because the subtraction is unsigned and would wrap
            // for smaller port numbers. Ports past the last parameter are ignored.
            if (port >= kFirstParameterPort && port - kFirstParameterPort < parameterPorts_.size())
                parameterPorts_[port - kFirstParameterPort] = static_cast<const float*>(data);
            return;
    }
}

void Lv2PellinBase::activate() { resumeInstrument("Lv2PellinBase::activate"); }

// --- run -------------------------------------------------------------------------------------------

void Lv2PellinBase::run(uint32_t frameCount) {
    // The cap of 2^30 frames keeps the count positive when it becomes a signed integer.
    const int32_t frames = static_cast<int32_t>(std::min<uint32_t>(frameCount, 1u << 30));
    // The song position goes on by the last block's frames while playing;
    // a time:Position in this block puts it where the host says.
    if (hasBeat_ && hasTempo_ && speed_ != 0.0 && sampleRate_ > 0.0)
        quarters_ += static_cast<double>(blockFrames_) * speed_ * tempo_ / 60.0 / sampleRate_;
    // Set after the position was moved on, because that step needs the length of the previous
    // block. For example, 480 frames at speed 1, 120 beats per minute and 48000 Hz add 480 * 120 /
    // 60 / 48000 = 0.02 quarter notes.
    blockFrames_ = static_cast<uint32_t>(frames);
    // Port changes are queued at frame 0 ahead of the block's events, so both take effect in the
    // render below.
    readParameterPorts();
    const MidiLearnMap& learn = pluginGlobals().midiLearnMap;
    // Remembered before the events are read: a parameter armed now and -1 afterwards means that a
    // controller was bound in between.
    const int32_t armed = learn.armedParameter();
    // Most blocks bring no events: the guarded call and the learned
    // controllers' routing are skipped for them.
    if (control_ && control_->atom.type == urids_.atomSequence && control_->atom.size > sizeof(LV2_Atom_Sequence_Body))
        receiveMidi("Lv2PellinBase::run", [&] { readEvents(); });
    // A controller was learned: the user interface shows the new binding.
    if (armed != -1 && learn.armedParameter() == -1) changed_.store(true, std::memory_order_release);
    // Nothing is rendered unless both channels are connected. The events above have been queued
    // and the notify port below is still written.
    if (outputs_[0] && outputs_[1]) {
        // The enabled state is asked again after rendering instead of using an else, so an
        // instance that becomes disabled during the render also gives silence for the whole block.
        if (isEnabled()) render(nullptr, outputs_, frames, 0, 2, RenderMode::replace, "Lv2PellinBase::run");
        // A silenced instance answers silence, never what the buffer held.
        if (!isEnabled())
            for (float* out : outputs_) std::fill(out, out + frames, 0.0f);
    }
    // Comes last so that values and changes reported during this block can go out with it.
    writeNotify();
}

// Queues a change for a port whose value differs from the last one seen. A port not yet observed
// has its value recorded without a change: after a restore, a port showing 0.3 changes nothing,
// and moving it to 0.5 in a later block queues 0.5.
void Lv2PellinBase::readParameterPorts() {
    for (size_t i = 0; i < parameterPorts_.size(); ++i) {
        const float* port = parameterPorts_[i];
        if (!port) continue;
        const float v = *port;
        // NaN is unequal to itself, so without this test it would look like a new value in every
        // block.
        if (std::isnan(v) || (observed_[i] && v == lastPortValue_[i])) continue;
        // Read before observed_ is set below, since it decides whether this value is a change or
        // just the starting point.
        const bool taken = observed_[i];
        lastPortValue_[i] = v;
        observed_[i] = 1;
        if (!taken) continue;
        const int32_t index = static_cast<int32_t>(i);
        const Parameter* p = getParameterRecord(index);
        if (!p) continue;
        // Clamped and rounded as the row stores it, then the normalised value
        // that plays exactly that.
        queueParameterChange(0, index, p->normalizedGiving(p->valueFor(p->normalizedFor(v))));
    }
}

void Lv2PellinBase::readEvents() {
    if (!control_ || control_->atom.type != urids_.atomSequence) return;
    LV2_ATOM_SEQUENCE_FOREACH(control_, ev) {
        // The 64-bit time is brought into 0..2^30 before narrowing, so a negative time counts as
        // the block's start.
        const int32_t frame = static_cast<int32_t>(std::clamp<int64_t>(ev->time.frames, 0, 1 << 30));
        // readMessage() needs this frame to work back from a position given in mid-block to the
        // block's start.
        eventFrame_ = frame;
        if (ev->body.type == urids_.midiEvent) {
            const uint8_t* msg = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
            // Only channel messages pass, with status bytes 0x80 to 0xEF. Data without a status
            // byte and system messages from 0xF0 up are skipped.
            if (ev->body.size == 0 || msg[0] < 0x80 || msg[0] >= 0xF0) continue;
            // Missing data bytes count as 0: a two-byte program change is queued with 0 as its
            // second data value.
            const int data1 = ev->body.size > 1 ? msg[1] : 0;
            const int data2 = ev->body.size > 2 ? msg[2] : 0;
            queueMidi(frame, msg[0], data1, data2);
        } else if (ev->body.type == urids_.atomObject) {
            readMessage(reinterpret_cast<const LV2_Atom_Object*>(&ev->body));
        }
    }
}

// Acts on the object's type; an unknown type does nothing. This runs inside the block, so bank
// loading and user commands are handed to schedule() rather than done here.
void Lv2PellinBase::readMessage(const LV2_Atom_Object* object) {
    const LV2_URID type = object->body.otype;
    if (type == urids_.timePosition) {
        const LV2_Atom *bpm = nullptr, *speed = nullptr, *beat = nullptr, *unit = nullptr;
        // Properties the object lacks leave their pointers null, and readNumber() answers false
        // for those. A partial position therefore updates just what it carries and keeps the rest
        // from earlier ones.
        lv2_atom_object_get(object, urids_.timeBpm, &bpm, urids_.timeSpeed, &speed, urids_.timeBeat, &beat,
                            urids_.timeBeatUnit, &unit, 0);
        double value = 0.0;
        if (readNumber(bpm, value) && std::isfinite(value) && value > 0.0) {
            tempo_ = value;
            hasTempo_ = true;
        }
        if (readNumber(speed, value) && std::isfinite(value)) {
            speed_ = value;
            hasTransport_ = true;
        }
        // Must come before the beat is used, as must tempo and speed. In 6/8 the beat unit is 8,
        // so a beat is 4 / 8 = 0.5 quarter notes.
        if (readNumber(unit, value) && std::isfinite(value) && value > 0.0) quarterUnit_ = 4.0 / value;
        if (readNumber(beat, value) && std::isfinite(value)) {
            // The position at the block's start, where the core asks for it.
            const double back = hasTempo_ && sampleRate_ > 0.0
                                    ? static_cast<double>(eventFrame_) * speed_ * tempo_ / 60.0 / sampleRate_
                                    : 0.0;
            // With that 0.5, beat 6 is quarter note 3. If the event sits at frame 240, at 120
            // beats per minute, speed 1 and 48000 Hz, back is 0.01 and the block's start is at
            // 2.99.
            quarters_ = value * quarterUnit_ - back;
            hasBeat_ = true;
            hasTransport_ = true;
        }
    } else if (type == urids_.stateRequest) {
        // A new text may be made only when the worker is not writing the buffers and no piece of
        // the last one remains to be sent. Otherwise the request is remembered in one flag, so
        // several waiting requests become a single one, served when the last piece has gone.
        if (!textBusy_.load(std::memory_order_acquire) && !outgoingDue_) schedule(kWorkSaveText);
        else textWanted_ = true;
    } else if (type == urids_.bankPiece) {
        Piece piece;
        // While the worker reads the assembled bank, further pieces are dropped, since taking them
        // would change the text under it.
        if (bankBusy_.load(std::memory_order_acquire) || !readPiece(urids_, object, piece)) return;
        if (incoming_.take(piece) && incoming_.complete()) {
            // Raised before scheduling, because schedule() lowers it again if the request cannot
            // be placed, and a host may carry out the work during the call itself.
            bankBusy_.store(true, std::memory_order_release);
            schedule(kWorkTakeBank);
        }
    } else if (type == urids_.command) {
        const LV2_Atom *command = nullptr, *argument = nullptr, *path = nullptr;
        lv2_atom_object_get(object, urids_.commandId, &command, urids_.argument, &argument, urids_.path, &path, 0);
        // Both numbers must be present and be ints, or the whole command is ignored.
        if (!command || !argument || command->type != urids_.atomInt || argument->type != urids_.atomInt) return;
        const char* text = nullptr;
        uint32_t length = 0;
        // A missing, empty, wrongly typed or overlong path leaves the text null, and the command
        // is still sent, with an empty path.
        if (path && path->type == urids_.atomPath && path->size > 0 && path->size <= kMaxPathBytes) {
            text = static_cast<const char*>(LV2_ATOM_BODY_CONST(path));
            // The search for the terminating zero stops at the atom's size, so a path without one
            // is not read past its end. The zero is not counted.
            length = static_cast<uint32_t>(strnlen(text, path->size));
        }
        schedule(kWorkCommand, reinterpret_cast<const LV2_Atom_Int*>(command)->body,
                 reinterpret_cast<const LV2_Atom_Int*>(argument)->body, text, length);
    }
}

// Places a request with the host's worker. The busy flag of a text or bank request stays up until
// workResponse() lowers it; where the request is not accepted no answer will come, so it is
// lowered here.
void Lv2PellinBase::schedule(uint32_t kind, int32_t command, int32_t argument, const char* path, uint32_t pathSize) {
    if (!worker_ || !worker_->schedule_work) {
        // The caller has already raised this flag. Left up, it would make readMessage() refuse
        // later bank pieces for good.
        if (kind == kWorkTakeBank) bankBusy_.store(false, std::memory_order_release);
        return;
    }
    // Raised before the call because the host may run the work at once, and the answer that lowers
    // the flag must not come before it is raised.
    if (kind == kWorkSaveText) textBusy_.store(true, std::memory_order_release);
    // The request and its path in one piece on the stack: the host copies it.
    alignas(WorkRequest) char message[sizeof(WorkRequest) + kMaxPathBytes];
    // The length is cut to the room behind the fixed part, and is 0 without a path, so the copy
    // below neither overruns the array nor reads from null.
    const WorkRequest request{kind, command, argument, path ? std::min(pathSize, kMaxPathBytes) : 0, 0, -1};
    std::memcpy(message, &request, sizeof request);
    if (request.size) std::memcpy(message + sizeof request, path, request.size);
    if (worker_->schedule_work(worker_->handle, static_cast<uint32_t>(sizeof request + request.size), message) !=
        LV2_WORKER_SUCCESS) {
        if (kind == kWorkSaveText) textBusy_.store(false, std::memory_order_release);
        if (kind == kWorkTakeBank) bankBusy_.store(false, std::memory_order_release);
    }
}

// Checks the size as well as the type, so that a truncated atom is not read past its end. On false
// the value is left as it was, which is why callers test the result before using it.
bool Lv2PellinBase::readNumber(const LV2_Atom* atom, double& value) const {
    if (!atom) return false;
    if (atom->type == urids_.atomFloat && atom->size >= sizeof(float)) value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == urids_.atomDouble && atom->size >= sizeof(double)) value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == urids_.atomInt && atom->size >= sizeof(int32_t)) value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == urids_.atomLong && atom->size >= sizeof(int64_t)) value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else return false;
    return true;
}

// Answers false until a position with a speed or a beat has arrived. Speed and beat may come
// separately, so the host can be known to play while the position is still unknown; a negative
// speed counts as playing.
bool Lv2PellinBase::hostTransport(bool& playing, bool& hasPosition, double& quarters) {
    if (!hasTransport_) return false;
    playing = speed_ != 0.0;
    hasPosition = hasBeat_;
    quarters = hasBeat_ ? quarters_ : 0.0;
    return true;
}

bool Lv2PellinBase::hostTempo(double& beatsPerMinute) {
    if (!hasTempo_) return false;
    beatsPerMinute = tempo_;
    return true;
}

// Fills the port in order of urgency: the change notice, parameter values, then bank text. What
// does not fit keeps its flag or offset and is tried in the next block.
void Lv2PellinBase::writeNotify() {
    if (!notify_) return;
    // On entry the host has put the port's room in this field. It must be read before the sequence
    // head is written, which overwrites it.
    const uint32_t capacity = notify_->atom.size;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(notify_), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (!lv2_atom_forge_sequence_head(&forge_, &sequence, 0)) {
        // No room even for an empty sequence: the host gets what it gave.
        return;
    }
    if (changed_.load(std::memory_order_acquire)) {
        LV2_Atom_Forge_Frame frame;
        // The flag is lowered only once the object has been written, so a full port delays the
        // notice instead of losing it.
        if (lv2_atom_forge_frame_time(&forge_, 0) && lv2_atom_forge_object(&forge_, &frame, 0, urids_.changed)) {
            lv2_atom_forge_pop(&forge_, &frame);
            changed_.store(false, std::memory_order_release);
        }
    }
    // The common flag is lowered before the scan. A value reported during the scan raises it again
    // and is found in the next block at the latest.
    if (anyValueDue_.exchange(false, std::memory_order_acq_rel)) {
        const int32_t count = std::min<int32_t>(getNumParams(), kMaxOutgoingValues);
        for (int32_t i = 0; i < count; ++i) {
            if (!valueDue_[i].load(std::memory_order_acquire)) continue;
            LV2_Atom_Forge_Frame frame;
            if (!lv2_atom_forge_frame_time(&forge_, 0) || !lv2_atom_forge_object(&forge_, &frame, 0, urids_.value)) {
                anyValueDue_.store(true, std::memory_order_release);  // the rest next block
                break;
            }
            // Lowered before the value is read: if a newer value arrives in between, its flag goes
            // up again and it is sent once more rather than lost.
            valueDue_[i].store(false, std::memory_order_release);
            lv2_atom_forge_key(&forge_, urids_.index);
            lv2_atom_forge_int(&forge_, i);
            lv2_atom_forge_key(&forge_, urids_.valueOf);
            lv2_atom_forge_float(&forge_, outgoingValue_[i].load(std::memory_order_relaxed));
            lv2_atom_forge_pop(&forge_, &frame);
        }
    }
    // Two pieces of the bank text per block keep the host's queue to the
    // user interface short.
    for (int piece = 0; piece < 2 && outgoingDue_; ++piece) {
        // The bank, then the MIDI-learn bindings.
        const bool bank = outgoingSent_ < outgoingSize_;
        // A reference, so that the addition further down advances the offset of whichever text
        // this piece came from.
        uint32_t& sent = bank ? outgoingSent_ : learnSent_;
        const uint32_t total = bank ? outgoingSize_ : learnSize_;
        Piece p;
        p.offset = sent;
        p.total = total;
        // For the bindings this field carries the armed parameter plus one: -1, none armed,
        // becomes 0, and parameter 5 becomes 6.
        p.program = bank ? outgoingProgram_ : std::max(outgoingArmed_ + 1, 0);
        p.bytes = (bank ? outgoing_.data() : outgoingLearn_.data()) + sent;
        p.size = std::min<uint32_t>(kPieceBytes, total - sent);
        // Leaving before the offset moves means the same piece is built again next block.
        if (!lv2_atom_forge_frame_time(&forge_, 0) ||
            !forgePiece(&forge_, urids_, bank ? urids_.statePiece : urids_.learnPiece, p))
            break;
        sent += p.size;
        // Both texts must be through; empty bindings count as sent at once. After that the worker
        // may use the buffers again, so a request that was waiting can be scheduled.
        if (outgoingSent_ >= outgoingSize_ && learnSent_ >= learnSize_) {
            outgoingDue_ = false;
            if (textWanted_) {
                textWanted_ = false;
                schedule(kWorkSaveText);
            }
        }
    }
    lv2_atom_forge_pop(&forge_, &sequence);
}

// --- What the core reports ------------------------------------------------------------------------

void Lv2PellinBase::parameterAutomated(int32_t index, float value) {
    // Values of parameters outside the fixed arrays are not reported. The value is stored first,
    // then its own flag, then the common one; writeNotify() reads them the other way round, so a
    // flag it sees up has its value in place.
    if (index < 0 || index >= kMaxOutgoingValues) return;
    outgoingValue_[index].store(value, std::memory_order_relaxed);
    valueDue_[index].store(true, std::memory_order_release);
    anyValueDue_.store(true, std::memory_order_release);
}

void Lv2PellinBase::displayChanged() {
    if (!isStarting()) changed_.store(true, std::memory_order_release);
}

// --- worker ---------------------------------------------------------------------------------------

LV2_Worker_Status Lv2PellinBase::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                      uint32_t size, const void* data) {
    // Copied out before use because the host's block need not be aligned for the struct. For
    // requests other than the save, the size must match the fixed part plus the stated path length
    // exactly.
    if (size < sizeof(WorkRequest) || !data) return LV2_WORKER_ERR_UNKNOWN;
    WorkRequest request;
    std::memcpy(&request, data, sizeof request);
    if (request.kind != kWorkSaveText && size != sizeof request + request.size) return LV2_WORKER_ERR_UNKNOWN;
    const std::string path(static_cast<const char*>(data) + sizeof request, request.kind == kWorkCommand ? request.size : 0);
    // Held for the whole job, so a state save or restore on another thread cannot run in the
    // middle of it.
    std::lock_guard<std::mutex> hold(stateMutex_);
    switch (request.kind) {
        case kWorkSaveText: {
            const std::string& text = saveChunk(false);
            // A text larger than the buffer made for it is not sent (no bank
            // of this instrument comes near it).
            request.size = text.size() <= outgoing_.size() ? static_cast<uint32_t>(text.size()) : 0;
            std::memcpy(outgoing_.data(), text.data(), request.size);
            // The answer reuses this field for the program number, which workResponse() keeps for
            // the bank pieces.
            request.argument = currentProgram();
            const MidiLearnMap& learn = pluginGlobals().midiLearnMap;
            const std::string bindings = learn.saveText();
            // Bindings larger than their buffer are left out by a length of 0, while the bank text
            // is still sent.
            request.learnSize = bindings.size() <= outgoingLearn_.size() ? static_cast<uint32_t>(bindings.size()) : 0;
            std::memcpy(outgoingLearn_.data(), bindings.data(), request.learnSize);
            request.armed = learn.armedParameter();
            break;
        }
        case kWorkTakeBank:
            // The bank goes in first so that the program number is then applied to the new bank.
            // bankBusy_ keeps run() from adding pieces while the text is read.
            restoreChunk(incoming_.data(), static_cast<int32_t>(incoming_.size()), false);
            setCurrentProgram(incoming_.program());
            notifyDisplay();
            break;
        case kWorkCommand:
            switch (request.command) {
                case kSelectProgram: selectProgram(request.argument); break;
                case kLearnOn: setMidiLearn(true); break;
                case kLearnOff: setMidiLearn(false); break;
                case kClearLearn: clearMidiLearn(); break;
                case kLearnParameter: learnParameter(request.argument); break;
                case kForgetParameter: forgetParameter(request.argument); break;
                // The user chose the file in the editor's dialog.
                case kImportLearn: importMidiLearn(path); break;
                case kExportLearn: exportMidiLearn(path); break;
                default: break;
            }
            break;
        case kWorkIdle:
            runIdle();  // a MIDI program change from run()
            break;
        default:
            return LV2_WORKER_ERR_UNKNOWN;
    }
    reportPendingFailure();
    // For a command this still holds the path's length, but the answer consists of the fixed part
    // alone.
    request.size = request.kind == kWorkSaveText ? request.size : 0;
    return respond ? respond(handle, sizeof request, &request) : LV2_WORKER_SUCCESS;
}

// The host calls this in the same context as run(), so the plain sending fields need no lock. It
// accepts exactly the fixed part that work() sends back.
LV2_Worker_Status Lv2PellinBase::workResponse(uint32_t size, const void* data) {
    if (size != sizeof(WorkRequest) || !data) return LV2_WORKER_ERR_UNKNOWN;
    WorkRequest answer;
    std::memcpy(&answer, data, sizeof answer);
    if (answer.kind == kWorkSaveText) {
        outgoingSize_ = answer.size;
        outgoingSent_ = 0;
        outgoingProgram_ = answer.argument;
        learnSize_ = answer.learnSize;
        learnSent_ = 0;
        outgoingArmed_ = answer.armed;
        // An empty bank text sends nothing, not even the bindings made with it.
        outgoingDue_ = answer.size > 0;
        textBusy_.store(false, std::memory_order_release);
    } else if (answer.kind == kWorkTakeBank) {
        // Emptied before the flag is lowered, so the next bank starts from a clean assembly.
        incoming_.clear();
        bankBusy_.store(false, std::memory_order_release);
    }
    return LV2_WORKER_SUCCESS;
}

// --- state ------------------------------------------------------------------------------------------

LV2_State_Status Lv2PellinBase::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (!store) return LV2_STATE_ERR_UNKNOWN;
    std::lock_guard<std::mutex> hold(stateMutex_);
    const std::string text = std::string(kStateHeader) + saveChunk(false);
    // A string atom: the text and its terminating zero.
    return store(handle, urids_.bankKey, text.c_str(), text.size() + 1, urids_.atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2PellinBase::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, urids_.bankKey, &size, &type, &flags);
    if (!value) return LV2_STATE_ERR_NO_PROPERTY;
    // A chunk atom is taken as well as the string that save() writes; restoreStateText() treats
    // their bytes alike.
    if (type != urids_.atomString && type != urids_.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
    return restoreStateText(static_cast<const char*>(value), size) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

bool Lv2PellinBase::restoreStateText(const char* data, size_t size) {
    // The size limit also keeps the length within a signed 32-bit integer, to which it is narrowed
    // for restoreChunk().
    if (!data || size > kMaxStateBytes) return false;
    // A string's terminating zero is not part of the text.
    while (size > 0 && data[size - 1] == 0) --size;
    std::lock_guard<std::mutex> hold(stateMutex_);
    const size_t headerLength = std::strlen(kStateHeader);
    size_t start = 0;
    // The full header is compared before the shorter prefix below, which it also begins with; the
    // other way round, the states written by save() would be refused. The header is 11 bytes, so
    // 1011 bytes of text leave 1000 for the bank.
    if (size >= headerLength && std::memcmp(data, kStateHeader, headerLength) == 0) {
        start = headerLength;
    } else if (size >= 9 && std::memcmp(data, "LV2STATE ", 9) == 0) {
        return false;  // a later state version
    }
    // Anything else is taken as a VST 2 bank chunk.
    const bool taken = restoreChunk(data + start, static_cast<int32_t>(size - start), false) == 1;
    // A refused chunk leaves the port tracking as it was, so ports go on being compared with the
    // values last seen.
    if (taken) {
        // The host's ports may hold the project's values or older ones: the
        // next value each port shows is the one the restored program plays.
        std::fill(observed_.begin(), observed_.end(), 0);
        changed_.store(true, std::memory_order_release);
    }
    return taken;
}

// --- Extensions and the descriptor -------------------------------------------------------------

namespace {

// The handle was made from an Lv2PellinBase pointer, so it must be cast back to that same type:
// the class has two bases, and a void pointer cast to another of its types could miss the right
// address.
Lv2PellinBase* self(LV2_Handle instance) { return static_cast<Lv2PellinBase*>(instance); }

const LV2_State_Interface kState = {
    [](LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
        return self(h)->save(store, handle);
    },
    [](LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return self(h)->restore(retrieve, handle); },
};

// The entries follow the order of LV2's struct. The last, null one is the optional call at the end
// of a block's responses.
const LV2_Worker_Interface kWorker = {
    [](LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
       const void* data) { return self(h)->work(respond, handle, size, data); },
    [](LV2_Handle h, uint32_t size, const void* data) { return self(h)->workResponse(size, data); },
    nullptr,
};

// Set by descriptor() before the host can reach instantiate() through the table.
const Lv2Product* product = nullptr;

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    if (!product) return nullptr;
    try {
        Lv2PellinBase* instance = product->create();
        // If the object refuses the host's features or sample rate it is deleted below, and the
        // host gets null.
        if (instance && instance->instantiate(rate, features)) return instance;
        delete instance;
    } catch (...) {
        // A failure while building the instance leaves the host without it,
        // never with an exception crossing the C interface.
    }
    return nullptr;
}

// Not const because descriptor() fills in the URI. The empty entry is deactivate, which needs no
// work here; the one after it ends the instance's life through the virtual destructor.
LV2_Descriptor descriptorTable = {
    nullptr,
    instantiate,
    [](LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); },
    [](LV2_Handle h) { self(h)->activate(); },
    [](LV2_Handle h, uint32_t frames) { self(h)->run(frames); },
    [](LV2_Handle) {},
    [](LV2_Handle h) { delete self(h); },
    [](const char* uri) { return Lv2PellinBase::extensionData(uri); },
};

}  // namespace

// Static, since the host asks without an instance. The tables returned live as long as the
// library, and null means the extension is not offered.
const void* Lv2PellinBase::extensionData(const char* uri) {
    if (!uri) return nullptr;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorker;
    return nullptr;
}

// Keeps the address, not a copy, so the product must outlive the descriptor's use. There is one
// table for the library: a second call with another product would redirect it.
const LV2_Descriptor* lv2entry::descriptor(const Lv2Product& instrument) {
    product = &instrument;
    descriptorTable.URI = instrument.uri;
    return &descriptorTable;
}
