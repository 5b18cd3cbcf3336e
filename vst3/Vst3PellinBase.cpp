/*
 * Presents one instrument to a VST3 host as component, audio processor and edit controller in a
 * single object, translating between host calls and the instrument core. A block enters through
 * process, which merges note events and parameter points by frame, queues them for the core and
 * then renders into the host's stereo buffers. Changes that arise inside a block leave through its
 * output queues, and those from elsewhere go to the component handler. Requests for the host to
 * reread values are held in an atomic flag until a call outside process can send them. Program and
 * MIDI controller parameters follow the table's own parameters in the list the host sees.
 */
#include "vst3/Vst3PellinBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "engine/PellinBase.h"
#include "plugin/PluginGlobals.h"
#include "vst3/Vst3Query.h"
#include "vst3/Vst3Strings.h"
#include "vst3/Vst3View.h"

namespace {

/// True on the thread inside process: changes made there go out through the
/// block's output queue, never through the component handler.
thread_local bool inProcess = false;

// Sets the thread's flag for the length of a block and clears it on any way out, including an
// exception. It doesn't nest: the end of an inner scope would clear the flag for the outer one
// too.
struct ProcessScope {
    explicit ProcessScope() { inProcess = true; }
    ~ProcessScope() { inProcess = false; }
};

}  // namespace

// Hands itself to the core as its host while it is still being built, which is why the callbacks
// to the VST3 host further down test isStarting() first.
Vst3PellinBase::Vst3PellinBase(int32_t programCount, int32_t parameterCount, int32_t version)
    : InstrumentCore(*this, programCount, parameterCount), version_(version) {
    for (auto& v : controllerValues_) v.store(0.0f, std::memory_order_relaxed);
    // One position per queue a host may hand over: every parameter once.
    queueCapacity_ = parameterCount + 1 + kControllerCount;
    // Allocated once here so that readInput needs no memory on the audio thread.
    queuePositions_.reset(new int32_t[static_cast<size_t>(queueCapacity_)]);
}

// The view is cut off before the editor it shows goes away. The handler is released last, so a
// callback made while the editor closes still finds a valid pointer.
Vst3PellinBase::~Vst3PellinBase() {
    if (view_) view_->detach();
    editor_.reset();
    if (handler_) handler_->release();
}

// --- FUnknown ---------------------------------------------------------------------------------

vst3::tresult Vst3PellinBase::queryInterface(const char* iid, void** object) {
    using namespace vst3;
    // FUnknown is tied to IComponent because the object inherits it along several paths: a host
    // that compares objects needs the same FUnknown address on every query. IPluginBase is
    // ambiguous in the same way, as IEditController derives from it too.
    return answerQuery<Offers<IComponent, FUnknown, IPluginBase>, Offers<IAudioProcessor>, Offers<IEditController>,
                       Offers<IMidiMapping>, Offers<IUnitInfo>, Offers<INoteExpressionController>,
                       Offers<INoteExpressionPhysicalUIMapping>, Offers<IProcessContextRequirements>>(this, iid,
                                                                                                       object);
}

// fetch_add returns the count before the addition, hence the + 1.
uint32_t Vst3PellinBase::addRef() { return static_cast<uint32_t>(references_.fetch_add(1) + 1); }

// Works on the value the atomic subtraction returned and doesn't read the counter again, so of two
// threads releasing together just one sees 0 and deletes. After the deletion only the local copy
// is used.
uint32_t Vst3PellinBase::release() {
    const int32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(std::max(left, 0));
}

// --- IPluginBase ----------------------------------------------------------------------------------

vst3::tresult Vst3PellinBase::initialize(vst3::FUnknown*) { return vst3::kResultOk; }

// Gives back the host's handler. The pointer becomes null with it, so the destructor doesn't
// release it a second time.
vst3::tresult Vst3PellinBase::terminate() {
    setComponentHandler(nullptr);
    return vst3::kResultOk;
}

// --- IComponent -------------------------------------------------------------------------------------

vst3::tresult Vst3PellinBase::getControllerClassId(char*) {
    // The component is its own controller: there is no class to name.
    return vst3::kResultFalse;
}

// Accepted without effect; processing doesn't depend on the mode.
vst3::tresult Vst3PellinBase::setIoMode(int32_t) { return vst3::kResultOk; }

// One audio output and one event input exist. getBusInfo and activateBus check their arguments
// through this count, so a new bus starts here but also needs their index tests widened.
int32_t Vst3PellinBase::getBusCount(vst3::MediaType type, vst3::BusDirection direction) {
    if (type == vst3::kAudio) return direction == vst3::kOutput ? 1 : 0;
    if (type == vst3::kEvent) return direction == vst3::kInput ? 1 : 0;
    return 0;
}

vst3::tresult Vst3PellinBase::getBusInfo(vst3::MediaType type, vst3::BusDirection direction, int32_t index,
                                         vst3::BusInfo& bus) {
    if (index != 0 || getBusCount(type, direction) < 1) return vst3::kInvalidArgument;
    // Clears the whole structure, so that no stale bytes reach the host behind the name's
    // terminator.
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = type;
    bus.direction = direction;
    bus.busType = vst3::kMain;
    bus.flags = vst3::BusInfo::kDefaultActive;
    if (type == vst3::kAudio) {
        bus.channelCount = 2;
        vst3text::copy(bus.name, 128, "Output");
    } else {
        // For an event bus the channels are MIDI channels, and readInput masks incoming ones to
        // 0..15.
        bus.channelCount = 16;
        vst3text::copy(bus.name, 128, "MIDI In");
    }
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) { return vst3::kNotImplemented; }

// Just confirms that the bus exists. The requested state isn't stored, so rendering doesn't depend
// on it.
vst3::tresult Vst3PellinBase::activateBus(vst3::MediaType type, vst3::BusDirection direction, int32_t index,
                                          vst3::TBool) {
    return index == 0 && getBusCount(type, direction) > 0 ? vst3::kResultOk : vst3::kInvalidArgument;
}

// The preparation runs on the change from inactive to active. A repeated activation leaves
// sounding voices and note ids alone.
vst3::tresult Vst3PellinBase::setActive(vst3::TBool state) {
    if (state && !active_) {
        // Rate and block size come before resumeInstrument, so that the instrument resumes with
        // the values it will run at.
        changeSampleRate(static_cast<float>(sampleRate_), "Vst3PellinBase::setActive");
        changeBlockSize(maxBlock_, "Vst3PellinBase::setActive");
        // Voices and effect tails start from silence: no click from what
        // the last run left.
        resumeInstrument("Vst3PellinBase::setActive");
        // The last run's note ids name nothing now.
        for (NoteIdSlot& slot : noteIds_) slot = NoteIdSlot{};
    }
    active_ = state != 0;
    // Sends a restart request that was left pending while no call could deliver it.
    flushRestart();
    return vst3::kResultOk;
}

// --- State ---------------------------------------------------------------------------------------------

vst3::tresult Vst3PellinBase::readState(Vst3ComponentSide::Side, vst3::IBStream* state) {
    // Reads the whole stream first and hands the text to the core in one piece, so a state over
    // the size limit is refused before anything is changed.
    if (!state) return vst3::kInvalidArgument;
    std::string text;
    char buffer[4096];
    for (;;) {
        int32_t n = 0;
        const vst3::tresult result = state->read(buffer, sizeof buffer, &n);
        // A failing result ends the reading if it brought no bytes; bytes that came along with it
        // are still taken.
        if (result != vst3::kResultOk && n <= 0) break;
        // Zero or fewer bytes is the end of the stream. A count beyond the buffer can't be true,
        // and appending it would read past the array.
        if (n <= 0 || n > static_cast<int32_t>(sizeof buffer)) break;
        // Tested before the append and in 64 bits, so the text never grows beyond the limit and a
        // stream without end is stopped.
        if (text.size() + static_cast<uint64_t>(n) > kMaxStateBytes) return vst3::kResultFalse;
        text.append(buffer, static_cast<size_t>(n));
    }
    // The stream's end isn't distinguished from a break in it; whether the text is usable is left
    // to restoreStateText and its header.
    const bool taken = restoreStateText(text, kStateHeader);
    flushRestart();
    return taken ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult Vst3PellinBase::writeState(Vst3ComponentSide::Side, vst3::IBStream* state) {
    // The text is made once and then written piece by piece, so all pieces belong to the same
    // state.
    if (!state) return vst3::kInvalidArgument;
    const std::string text = stateText(kStateHeader);
    size_t done = 0;
    while (done < text.size()) {
        // At most 1048576 bytes go out per call, which also keeps the length well inside int32_t.
        const int32_t piece = static_cast<int32_t>(std::min<size_t>(text.size() - done, 1u << 20));
        int32_t n = 0;
        // A short write is continued from where it stopped. A successful call that moved nothing
        // counts as failure, as the loop would otherwise repeat it forever.
        if (state->write(const_cast<char*>(text.data() + done), piece, &n) != vst3::kResultOk || n <= 0)
            return vst3::kResultFalse;
        done += static_cast<size_t>(n);
    }
    return vst3::kResultOk;
}

// Component and controller are the same object, so the state has already been applied by the
// component's readState; applying it again here would be a second restore.
vst3::tresult Vst3PellinBase::setComponentState(vst3::IBStream* state) {
    return state ? vst3::kResultOk : vst3::kInvalidArgument;
}

// The tag argument separates this from the component's overload, as the two interfaces declare
// setState with the same signature. The controller has nothing of its own to keep: the stream is
// neither read nor written, and just a null one is refused.
vst3::tresult Vst3PellinBase::readState(Vst3ControllerSide::Side, vst3::IBStream* state) {
    return state ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult Vst3PellinBase::writeState(Vst3ControllerSide::Side, vst3::IBStream* state) {
    return state ? vst3::kResultOk : vst3::kInvalidArgument;
}

// --- IAudioProcessor ------------------------------------------------------------------------------------

vst3::tresult Vst3PellinBase::setBusArrangements(vst3::SpeakerArrangement*, int32_t inputCount,
                                                 vst3::SpeakerArrangement* outputs, int32_t outputCount) {
    // One stereo output, no audio input: any other request is refused.
    if (inputCount == 0 && outputCount == 1 && outputs && outputs[0] == vst3::kStereo) return vst3::kResultTrue;
    return vst3::kResultFalse;
}

vst3::tresult Vst3PellinBase::getBusArrangement(vst3::BusDirection direction, int32_t index,
                                                vst3::SpeakerArrangement& arrangement) {
    if (direction != vst3::kOutput || index != 0) return vst3::kInvalidArgument;
    arrangement = vst3::kStereo;
    return vst3::kResultOk;
}

// Just 32-bit samples are taken; setupProcessing and process test the same thing again, for a host
// that doesn't ask first.
vst3::tresult Vst3PellinBase::canProcessSampleSize(int32_t size) {
    return size == vst3::kSample32 ? vst3::kResultTrue : vst3::kResultFalse;
}

// Both refusals come before the first assignment, so a rejected setup leaves the previous rate and
// block size in force.
vst3::tresult Vst3PellinBase::setupProcessing(vst3::ProcessSetup& setup) {
    if (setup.symbolicSampleSize != vst3::kSample32) return vst3::kResultFalse;
    if (!isPlausibleSampleRate(static_cast<float>(setup.sampleRate))) return vst3::kResultFalse;
    sampleRate_ = setup.sampleRate;
    // A host's 0 or negative block size becomes 1.
    maxBlock_ = std::max<int32_t>(setup.maxSamplesPerBlock, 1);
    // Told at once as well: a host may set up again while active.
    changeSampleRate(static_cast<float>(sampleRate_), "Vst3PellinBase::setupProcessing");
    changeBlockSize(maxBlock_, "Vst3PellinBase::setupProcessing");
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::setProcessing(vst3::TBool) { return vst3::kResultOk; }

// A negative tail from the engine, or no engine at all, is reported as endless, so that a host
// doesn't cut the sound short.
uint32_t Vst3PellinBase::getTailSamples() {
    const int32_t frames = engine ? engine->getTailFrames() : -1;
    return frames < 0 ? vst3::kInfiniteTail : static_cast<uint32_t>(frames);
}

// A host may leave out of the context what isn't requested here. Code that starts to use another
// field has to add its flag.
uint32_t Vst3PellinBase::getProcessContextRequirements() {
    return vst3::IProcessContextRequirements::kNeedTempo | vst3::IProcessContextRequirements::kNeedTransportState |
           vst3::IProcessContextRequirements::kNeedProjectTimeMusic |
           vst3::IProcessContextRequirements::kNeedTimeSignature;
}

// Has an answer just while process runs, since context_ is null at other times. On false
// beatsPerMinute is left as it was.
bool Vst3PellinBase::hostTempo(double& beatsPerMinute) {
    if (!context_ || !(context_->state & vst3::ProcessContext::kTempoValid)) return false;
    beatsPerMinute = context_->tempo;
    return true;
}

// The order matters: input is queued before rendering so that it sounds in this block, and a
// program change is reported after rendering, when the final program is known.
vst3::tresult Vst3PellinBase::process(vst3::ProcessData& data) {
    if (data.symbolicSampleSize != vst3::kSample32) return vst3::kInvalidArgument;
    // Set up before anything that can call back, so that changes made during the block are routed
    // to the output queue.
    ProcessScope scope;
    // The block and its context belong to the host and are valid for this call; both pointers are
    // cleared again at the end.
    block_ = &data;
    context_ = data.processContext;
    // Kept to notice a program change that takes effect during the block, whether by MIDI or by
    // parameter.
    const int32_t programBefore = currentProgram();
    // Most blocks bring nothing: they skip the guarded MIDI call, as a VST 2
    // host's block without events does.
    const bool anyEvents = data.inputEvents && data.inputEvents->getEventCount() > 0;
    const bool anyChanges = data.inputParameterChanges && data.inputParameterChanges->getParameterCount() > 0;
    if (anyEvents || anyChanges) receiveMidi("Vst3PellinBase::process", [&] { readInput(data); });
    // A negative frame count becomes 0. Events and parameter points have been taken by then, so a
    // block without audio still delivers its changes.
    const int32_t frames = std::clamp<int32_t>(data.numSamples, 0, 1 << 30);
    // A missing output, null channel list or mono buffer skips the rendering but not the rest of
    // the block.
    if (frames > 0 && data.numOutputs > 0 && data.outputs && data.outputs[0].channelBuffers32 &&
        data.outputs[0].numChannels >= 2) {
        vst3::AudioBusBuffers& out = data.outputs[0];
        // Cleared first because the host's value may be left from an earlier block, and a set bit
        // would let it ignore rendered sound.
        out.silenceFlags = 0;
        if (isEnabled()) render(nullptr, out.channelBuffers32, frames, 0, 2, RenderMode::replace,
                                "Vst3PellinBase::process");
        // Asked anew instead of with an else: if the instance is disabled by the time render
        // returns, its partial output is overwritten too.
        if (!isEnabled()) {
            // A silenced instance answers silence, never what the buffer held.
            for (int32_t c = 0; c < out.numChannels; ++c)
                if (out.channelBuffers32[c]) std::fill(out.channelBuffers32[c], out.channelBuffers32[c] + frames, 0.0f);
            // Sets one bit per channel: two channels give (1 << 2) - 1 = 3. The limit of 63 avoids
            // a shift by 64, which C++ leaves undefined for a 64-bit value.
            out.silenceFlags = (uint64_t(1) << std::min(out.numChannels, 63)) - 1;
        }
    }
    // The test for more than one program also guards the division. Program 3 of 9 is reported as 3
    // / 8 = 0.375.
    if (currentProgram() != programBefore && getNumPrograms() > 1)
        outputChange(kProgramParameterId, static_cast<double>(currentProgram()) / (getNumPrograms() - 1));
    context_ = nullptr;
    block_ = nullptr;
    return vst3::kResultOk;
}

// Merges the event list with all parameter queues into one stream in frame order. Each round holds
// the next event, looks for the earliest unread point across the queues and consumes whichever
// comes first, until both are used up.
void Vst3PellinBase::readInput(vst3::ProcessData& data) {
    vst3::IEventList* events = data.inputEvents;
    vst3::IParameterChanges* changes = data.inputParameterChanges;
    const int32_t eventCount = events ? std::max(events->getEventCount(), 0) : 0;
    // Queues beyond the capacity are ignored, since queuePositions_ has no entry for them; a
    // negative count is taken as none.
    const int32_t queueCount = changes ? std::clamp(changes->getParameterCount(), 0, queueCapacity_) : 0;
    for (int32_t q = 0; q < queueCount; ++q) queuePositions_[q] = 0;
    int32_t nextEvent = 0;
    // Lives outside the loop, because an event already fetched waits there while earlier parameter
    // points are consumed.
    vst3::Event event{};
    bool haveEvent = false;
    // Merged by frame: the event list and each parameter's queue are each in
    // time order; at equal frames the events come first.
    for (;;) {
        if (!haveEvent && nextEvent < eventCount) {
            haveEvent = events->getEvent(nextEvent, event) == vst3::kResultOk;
            // An event the host can't deliver is passed over, and the rest of the list still
            // plays.
            if (!haveEvent) {
                ++nextEvent;
                continue;
            }
        }
        int32_t bestQueue = -1, bestFrame = std::numeric_limits<int32_t>::max();
        double bestValue = 0.0;
        for (int32_t q = 0; q < queueCount; ++q) {
            vst3::IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue || queuePositions_[q] >= queue->getPointCount()) continue;
            int32_t frame = 0;
            double value = 0.0;
            if (queue->getPoint(queuePositions_[q], frame, value) != vst3::kResultOk) {
                // A point that fails retires its queue for this block: the position is now beyond
                // any count. Leaving it unchanged would make the loop try the same point in each
                // round.
                queuePositions_[q] = std::numeric_limits<int32_t>::max();
                continue;
            }
            // Strictly less, so at equal frames the queue with the lower index goes first.
            if (frame < bestFrame) {
                bestFrame = frame;
                bestQueue = q;
                bestValue = value;
            }
        }
        // With an event at frame 64 and points at 32 and 64, the order is point 32, event 64,
        // point 64.
        if (haveEvent && (bestQueue < 0 || event.sampleOffset <= bestFrame)) {
            // A negative offset is played at the start of the block.
            const int32_t frame = std::max(event.sampleOffset, 0);
            switch (event.type) {
                case vst3::Event::kNoteOnEvent: {
                    const int key = event.noteOn.pitch;
                    // The break leaves the switch alone; the event is still marked as consumed
                    // below, so a bad key can't stall the loop.
                    if (key < 0 || key > 127) break;
                    // NaN is replaced before the clamp, which would pass it on, and lround has no
                    // defined result for it.
                    const float v = std::isnan(event.noteOn.velocity) ? 0.0f : std::clamp(event.noteOn.velocity, 0.0f, 1.0f);
                    // Scales 0..1 to MIDI's 0..127 with rounding: 0.5 gives 63.5 and so 64, and
                    // 0.002 gives 0, which the next call raises to 1.
                    const int velocity = static_cast<int>(std::lround(v * 127.0f));
                    const int channel = event.noteOn.channel & 0x0F;
                    // A note on keeps at least velocity 1 (0 would end the note).
                    queueMidi(frame, 0x90 | channel, key, std::max(velocity, 1));
                    // The note's own tuning, in cents, as its tuning expression.
                    if (std::isfinite(event.noteOn.tuning) && event.noteOn.tuning != 0.0f)
                        queueNoteExpression(frame, EngineEvent::kNoteTuning, key, channel, event.noteOn.tuning / 100.0f);
                    // Called for notes without an id as well, because a restarted key has to
                    // retire an older id.
                    noteStarted(event.noteOn.noteId, key, channel);
                    break;
                }
                case vst3::Event::kNoteOffEvent: {
                    const int key = event.noteOff.pitch;
                    if (key < 0 || key > 127) break;
                    const float v = std::isnan(event.noteOff.velocity) ? 0.0f : std::clamp(event.noteOff.velocity, 0.0f, 1.0f);
                    queueMidi(frame, 0x80 | (event.noteOff.channel & 0x0F), key, static_cast<int>(std::lround(v * 127.0f)));
                    // Needs the key and channel besides the id, to find the slot when the note off
                    // carries none.
                    noteEnded(event.noteOff.noteId, key, event.noteOff.channel & 0x0F);
                    break;
                }
                case vst3::Event::kPolyPressureEvent: {
                    const int key = event.polyPressure.pitch;
                    const float p = event.polyPressure.pressure;
                    // A pressure that isn't a finite number is dropped, not replaced, so the note
                    // keeps its last value.
                    if (key < 0 || key > 127 || !std::isfinite(p)) break;
                    queueNoteExpression(frame, EngineEvent::kPolyPressure, key, event.polyPressure.channel & 0x0F,
                                        std::clamp(p, 0.0f, 1.0f));
                    break;
                }
                case vst3::Event::kNoteExpressionValueEvent:
                    noteExpression(frame, event.noteExpressionValue);
                    break;
                default:
                    break;
            }
            haveEvent = false;
            ++nextEvent;
            continue;
        }
        // No event is held at this point, so no point left means that all input is consumed.
        if (bestQueue < 0) break;
        // Advanced before the change is handled, so that the next round looks at the following
        // point.
        ++queuePositions_[bestQueue];
        vst3::IParamValueQueue* queue = changes->getParameterData(bestQueue);
        const vst3::ParamID id = queue->getParameterId();
        const double value = std::isnan(bestValue) ? 0.0 : std::clamp(bestValue, 0.0, 1.0);
        const int32_t frame = std::max(bestFrame, 0);
        // A table parameter goes to the core by its index; the remaining ids are the program, a
        // controller or unknown.
        if (record(id))
            queueParameterChange(frame, static_cast<int32_t>(id), static_cast<float>(value));
        else
            specialChange(id, frame, value);
    }
}

// --- Note ids and note expressions ------------------------------------------------------------------------

void Vst3PellinBase::noteStarted(int32_t noteId, int key, int channel) {
    // One pass both retires outdated ids and looks for a place: the slot already holding this id,
    // otherwise the first one that is empty or released.
    NoteIdSlot* free = nullptr;
    NoteIdSlot* reused = nullptr;
    for (NoteIdSlot& slot : noteIds_) {
        // A key that starts again ends what its released note's id named.
        if (slot.noteId != -1 && slot.released && slot.key == key && slot.channel == channel) slot.noteId = -1;
        // Taking the same slot again keeps an id from being present twice, which would leave the
        // lookup in noteExpression ambiguous.
        if (noteId != -1 && slot.noteId == noteId) reused = &slot;
        if (slot.noteId == -1 && !free) free = &slot;
        else if (slot.noteId != -1 && slot.released && !free) free = &slot;
    }
    // Returns after the loop and not before it, so a note without an id has still retired the
    // released ids on its key.
    if (noteId == -1) return;
    NoteIdSlot* slot = reused ? reused : free;
    if (!slot) {
        // Every slot holds a sounding note: the longest-held one is forgotten.
        slot = &noteIds_[nextNoteSlot_];
        // Moves on in a ring, so that several notes beyond the capacity displace different slots.
        nextNoteSlot_ = (nextNoteSlot_ + 1) % kNoteIdSlots;
    }
    *slot = NoteIdSlot{noteId, static_cast<int16_t>(key), static_cast<int16_t>(channel), false};
}

// Marks the slot as released but keeps its id: a host may go on shaping a note during its release,
// and noteExpression must still find the key. The slot becomes available to noteStarted from here
// on.
void Vst3PellinBase::noteEnded(int32_t noteId, int key, int channel) {
    for (NoteIdSlot& slot : noteIds_) {
        if (slot.noteId == -1) continue;
        // By id, or by key and channel for a note off without one.
        if (noteId != -1 ? slot.noteId == noteId : (slot.key == key && slot.channel == channel)) slot.released = true;
    }
}

void Vst3PellinBase::noteExpression(int32_t frame, const vst3::NoteExpressionValueEvent& event) {
    // Without an id there is no note to address, and a value that isn't finite is dropped, leaving
    // the last one in force.
    if (event.noteId == -1 || !std::isfinite(event.value)) return;
    const NoteIdSlot* found = nullptr;
    for (const NoteIdSlot& slot : noteIds_)
        if (slot.noteId == event.noteId) found = &slot;
    // An id that was never seen, or whose slot was taken by another note, is ignored so that it
    // can't bend the wrong key.
    if (!found) return;
    // In the units the engine's note expressions take, as from a CLAP host.
    const double v = std::clamp(event.value, 0.0, 1.0);
    switch (event.typeId) {
        case vst3::kTuningTypeID:
            // The centre 0.5 gives 0 semitones, and 0.55 gives 240 * 0.05 = 12, an octave up.
            queueNoteExpression(frame, EngineEvent::kNoteTuning, found->key, found->channel,
                                static_cast<float>(240.0 * (v - 0.5)));
            break;
        case kPressureTypeId:
            queueNoteExpression(frame, EngineEvent::kPolyPressure, found->key, found->channel, static_cast<float>(v));
            break;
        case vst3::kBrightnessTypeID:
            queueNoteExpression(frame, EngineEvent::kNoteBrightness, found->key, found->channel, static_cast<float>(v));
            break;
        default:
            break;
    }
}

namespace {

// One row per expression offered to the host. A new row also needs a case in noteExpression to be
// heard, and expressionPlain and the text parser need its scale if that isn't per cent.
struct ExpressionKind {
    vst3::NoteExpressionTypeID id;
    const char* title;
    const char* shortTitle;
    const char* units;
    // Normalised: tuning rests at 0.5, its centre, while the others rest at 0.
    double defaultValue;
    int32_t flags;
};

// Tuning in semitones around its centre; pressure and brightness from
// nothing (the engine's resting value) to full, shown in per cent.
constexpr ExpressionKind kExpressions[] = {
    {vst3::kTuningTypeID, "Tuning", "Tune", "semitones", 0.5,
     vst3::NoteExpressionTypeInfo::kIsBipolar | vst3::NoteExpressionTypeInfo::kIsAbsolute},
    {Vst3PellinBase::kPressureTypeId, "Pressure", "Press", "%", 0.0, vst3::NoteExpressionTypeInfo::kIsAbsolute},
    {vst3::kBrightnessTypeID, "Brightness", "Bright", "%", 0.0, vst3::NoteExpressionTypeInfo::kIsAbsolute},
};

const ExpressionKind* expressionKind(int32_t bus, int16_t channel, vst3::NoteExpressionTypeID id) {
    if (bus != 0 || channel < 0 || channel > 15) return nullptr;
    for (const ExpressionKind& kind : kExpressions)
        if (kind.id == id) return &kind;
    return nullptr;
}

/// The value as the user reads it: semitones, or per cent.
double expressionPlain(const ExpressionKind& kind, double normalized) {
    // For tuning 0.55 reads as 12 semitones; for the others 0.5 reads as 50 per cent.
    // getNoteExpressionValueByString holds the inverse and has to change along with this.
    return kind.id == vst3::kTuningTypeID ? 240.0 * (normalized - 0.5) : 100.0 * normalized;
}

}  // namespace

// Taken from the table's size, so a new row is counted by itself. The 0 for a wrong bus or channel
// also makes each index fail in getNoteExpressionInfo.
int32_t Vst3PellinBase::getNoteExpressionCount(int32_t bus, int16_t channel) {
    return bus == 0 && channel >= 0 && channel <= 15 ? static_cast<int32_t>(std::size(kExpressions)) : 0;
}

vst3::tresult Vst3PellinBase::getNoteExpressionInfo(int32_t bus, int16_t channel, int32_t index,
                                                    vst3::NoteExpressionTypeInfo& info) {
    // Tests the bus and channel along with the index, since their count is then 0.
    if (index < 0 || index >= getNoteExpressionCount(bus, channel)) return vst3::kInvalidArgument;
    const ExpressionKind& kind = kExpressions[index];
    std::memset(&info, 0, sizeof info);
    info.typeId = kind.id;
    vst3text::copy(info.title, 128, kind.title);
    vst3text::copy(info.shortTitle, 128, kind.shortTitle);
    vst3text::copy(info.units, 128, kind.units);
    info.unitId = -1;
    info.valueDesc = {kind.defaultValue, 0.0, 1.0, 0};
    // Not meaningful, as none of the rows sets the flag that would make the host look at it.
    info.associatedParameterId = 0;
    info.flags = kind.flags;
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getNoteExpressionStringByValue(int32_t bus, int16_t channel,
                                                             vst3::NoteExpressionTypeID id,
                                                             vst3::NoteExpressionValue normalized,
                                                             vst3::String128 text) {
    const ExpressionKind* kind = expressionKind(bus, channel, id);
    if (!kind || !text || std::isnan(normalized)) return vst3::kInvalidArgument;
    // Decimal points whatever the C locale says; tuning signed, hundredths
    // of a semitone (a cent), the others tenths of a per cent.
    const bool tuning = kind->id == vst3::kTuningTypeID;
    const int digits = tuning ? 2 : 1;
    const double scale = tuning ? 100.0 : 10.0;
    // Rounded before printing, so that the sign is decided on the value shown. Tuning 0.5521 is
    // 12.504 semitones, rounded to 12.5 and shown as "+12.50".
    double plain = std::round(expressionPlain(*kind, std::clamp(normalized, 0.0, 1.0)) * scale) / scale;
    if (plain == 0.0) plain = 0.0;  // no "-0.00" for a value a hair under the centre
    char buffer[32];
    // The value lies within -120..120 and has two decimals at most, so the result fits the buffer
    // with room to spare and the error code needs no test.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, plain, std::chars_format::fixed, digits);
    std::string shown(buffer, written.ptr);
    if (tuning && plain >= 0.0) shown.insert(0, "+");
    vst3text::copy(text, 128, shown);
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getNoteExpressionValueByString(int32_t bus, int16_t channel,
                                                             vst3::NoteExpressionTypeID id, const vst3::char16* text,
                                                             vst3::NoteExpressionValue& normalized) {
    const ExpressionKind* kind = expressionKind(bus, channel, id);
    if (!kind || !text) return vst3::kInvalidArgument;
    // Reads at most 128 units, the size of the interface's text fields.
    const std::string typed = vst3text::toUtf8(text, 128);
    // A decimal number whatever the C locale says, with an optional sign.
    size_t at = typed.find_first_not_of(' ');
    if (at == std::string::npos) return vst3::kResultFalse;
    // The sign is taken by hand because from_chars accepts a minus but no plus.
    const bool negative = typed[at] == '-';
    if (typed[at] == '+' || typed[at] == '-') ++at;
    // After the sign a digit or a point must follow. That refuses a second sign, which from_chars
    // might take, and words such as "inf" or "nan".
    if (at >= typed.size() || !(typed[at] == '.' || (typed[at] >= '0' && typed[at] <= '9'))) return vst3::kResultFalse;
    double plain = 0.0;
    const auto read = std::from_chars(typed.data() + at, typed.data() + typed.size(), plain, std::chars_format::fixed);
    if (read.ec != std::errc() || !std::isfinite(plain)) return vst3::kResultFalse;
    if (negative) plain = -plain;
    // The number may be followed by the units the info gives.
    std::string rest(read.ptr, typed.data() + typed.size());
    // If nothing but spaces is left the search returns npos, and the erase then empties the text.
    rest.erase(0, rest.find_first_not_of(' '));
    // Tuning also accepts "st" for semitones; any other trailing text refuses the whole entry, so
    // that a mistyped value isn't half understood.
    if (!rest.empty() && rest != kind->units && !(kind->id == vst3::kTuningTypeID && rest == "st"))
        return vst3::kResultFalse;
    // The inverse of expressionPlain: "+12 st" gives 12 / 240 + 0.5 = 0.55, and "50 %" gives 0.5.
    const double v = kind->id == vst3::kTuningTypeID ? plain / 240.0 + 0.5 : plain / 100.0;
    // A number out of range is limited and not refused: 200 per cent becomes 1.
    normalized = std::clamp(v, 0.0, 1.0);
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getPhysicalUIMapping(int32_t bus, int16_t channel, vst3::PhysicalUIMapList& list) {
    // A wrong bus or channel is answered with no mapping, and the list stays untouched.
    if (getNoteExpressionCount(bus, channel) == 0) return vst3::kResultFalse;
    if (list.count > 0 && !list.map) return vst3::kInvalidArgument;
    for (uint32_t i = 0; i < list.count; ++i) {
        vst3::PhysicalUIMap& entry = list.map[i];
        switch (entry.physicalUITypeID) {
            case vst3::kPUIXMovement: entry.noteExpressionTypeID = vst3::kTuningTypeID; break;
            case vst3::kPUIYMovement: entry.noteExpressionTypeID = vst3::kBrightnessTypeID; break;
            case vst3::kPUIPressure: entry.noteExpressionTypeID = kPressureTypeId; break;
            // Gestures not known here get an explicit "none", since the host may have left the
            // field unset.
            default: entry.noteExpressionTypeID = vst3::kInvalidTypeID; break;
        }
    }
    return vst3::kResultTrue;
}

// Handles the ids that have no row in the parameter table, by turning them into the MIDI messages
// they stand for. An unknown id has no effect.
void Vst3PellinBase::specialChange(vst3::ParamID id, int32_t frame, vst3::ParamValue value) {
    if (isControllerParameter(id)) {
        const int controller = static_cast<int>(id - kControllerParameterBase);
        // Keeps the value for getParamNormalized, which may run on another thread. Relaxed order
        // is enough because each value stands on its own.
        controllerValues_[controller].store(static_cast<float>(value), std::memory_order_relaxed);
        // Sent on channel 0, rounded to 0..127: a value of 0.5 becomes 64.
        queueMidi(frame, 0xB0, controller, static_cast<int>(std::lround(value * 127.0)));
    } else if (id == kProgramParameterId && getNumPrograms() > 0) {
        // The inverse of the division in process: with 9 programs, 0.375 * 8 gives program 3.
        const int32_t program = static_cast<int32_t>(std::lround(value * (getNumPrograms() - 1)));
        // As a MIDI program change: the core's own path for a program the
        // audio thread is asked for.
        if (program != currentProgram()) queueMidi(frame, 0xC0, std::min(program, 127), 0);
    }
}

// Works just during a block, while block_ is set, and does nothing if the host wants no output
// changes. The change is placed at frame 0.
void Vst3PellinBase::outputChange(vst3::ParamID id, vst3::ParamValue value) {
    if (!block_ || !block_->outputParameterChanges) return;
    int32_t index = 0;
    vst3::IParamValueQueue* queue = block_->outputParameterChanges->addParameterData(id, index);
    if (queue) queue->addPoint(0, value, index);
}

// --- Parameters ------------------------------------------------------------------------------------------

const Parameter* Vst3PellinBase::record(vst3::ParamID id) {
    // Table parameters use their index as id. The max keeps a negative count from turning into a
    // huge unsigned limit. Null tells the caller to try the program and controller ids.
    if (id >= static_cast<vst3::ParamID>(std::max(getNumParams(), 0))) return nullptr;
    return getParameterRecord(static_cast<int32_t>(id));
}

// The list runs through the table's parameters, then the program, then the controllers;
// getParameterInfo divides its index in the same order.
int32_t Vst3PellinBase::getParameterCount() { return std::max(getNumParams(), 0) + 1 + kControllerCount; }

vst3::tresult Vst3PellinBase::getParameterInfo(int32_t index, vst3::ParameterInfo& info) {
    const int32_t tableCount = std::max(getNumParams(), 0);
    if (index < 0 || index >= getParameterCount()) return vst3::kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.unitId = vst3::kRootUnitId;
    if (index < tableCount) {
        const Parameter* p = record(static_cast<vst3::ParamID>(index));
        if (!p) return vst3::kInvalidArgument;
        // A parameter may have no row, and its own name then serves for both titles.
        const ParameterInfo* row = p->info();
        info.id = static_cast<vst3::ParamID>(index);
        vst3text::copy(info.title, 128, row ? row->longName : p->name());
        vst3text::copy(info.shortTitle, 128, row ? row->shortName : p->name());
        vst3text::copy(info.units, 128, row && row->hostUnit ? row->hostUnit : "");
        // An integer parameter from 0 to 4 has 4 steps; anything else is continuous.
        info.stepCount = p->isInteger() ? static_cast<int32_t>(std::lround(p->maxValue() - p->minValue())) : 0;
        // The normalised value that plays the default (a row may store it past the range).
        info.defaultNormalizedValue = std::clamp(p->normalizedGiving(p->valueFor(p->defaultValue())), 0.0f, 1.0f);
        info.flags = vst3::ParameterInfo::kCanAutomate;
        if (row && row->valueNameCount > 0) info.flags |= vst3::ParameterInfo::kIsList;
        return vst3::kResultOk;
    }
    if (index == tableCount) {
        info.id = kProgramParameterId;
        vst3text::copy(info.title, 128, "Program");
        vst3text::copy(info.shortTitle, 128, "Program");
        // Nine programs make 8 steps, and an empty list makes 0 and not -1.
        info.stepCount = std::max(getNumPrograms() - 1, 0);
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList |
                     vst3::ParameterInfo::kIsProgramChange;
        return vst3::kResultOk;
    }
    // With 40 table parameters, index 40 is the program, index 41 controller 0 and index 115
    // controller 74.
    const int32_t controller = index - tableCount - 1;
    info.id = kControllerParameterBase + static_cast<vst3::ParamID>(controller);
    const std::string name = "MIDI CC " + std::to_string(controller);
    vst3text::copy(info.title, 128, name);
    vst3text::copy(info.shortTitle, 128, "CC " + std::to_string(controller));
    info.stepCount = 127;
    // Hidden, since these exist for the host's MIDI mapping and would otherwise crowd the list the
    // user sees.
    info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsHidden;
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getParamStringByValue(vst3::ParamID id, vst3::ParamValue normalized,
                                                    vst3::String128 text) {
    // NaN is refused at the start, because clamp would let it through to the rounding below.
    if (!text || std::isnan(normalized)) return vst3::kInvalidArgument;
    const double v = std::clamp(normalized, 0.0, 1.0);
    if (const Parameter* p = record(id)) {
        vst3text::copy(text, 128, p->hostTextFor(p->valueFor(static_cast<float>(v))));
        return vst3::kResultOk;
    }
    if (id == kProgramParameterId) {
        const int32_t program = static_cast<int32_t>(std::lround(v * std::max(getNumPrograms() - 1, 0)));
        std::string name;
        if (!programNameAt(program, name)) return vst3::kInvalidArgument;
        vst3text::copy(text, 128, name);
        return vst3::kResultOk;
    }
    if (isControllerParameter(id)) {
        vst3text::copy(text, 128, std::to_string(std::lround(v * 127.0)));
        return vst3::kResultOk;
    }
    return vst3::kInvalidArgument;
}

vst3::tresult Vst3PellinBase::getParamValueByString(vst3::ParamID id, vst3::char16* text,
                                                    vst3::ParamValue& normalized) {
    if (!text) return vst3::kInvalidArgument;
    const std::string typed = vst3text::toUtf8(text, 128);
    if (const Parameter* p = record(id)) {
        // Serves as the fallback that no readable text can produce, so that failure is told apart
        // from a valid 0.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float real = p->valueFromHostText(typed, nan);
        if (std::isnan(real)) return vst3::kResultFalse;
        normalized = p->normalizedGiving(real);
        return vst3::kResultOk;
    }
    if (id == kProgramParameterId) {
        for (int32_t i = 0; i < getNumPrograms(); ++i) {
            std::string name;
            // An exact comparison; where two programs share a name, the first one wins.
            if (programNameAt(i, name) && name == typed) {
                normalized = getNumPrograms() > 1 ? static_cast<double>(i) / (getNumPrograms() - 1) : 0.0;
                return vst3::kResultOk;
            }
        }
        return vst3::kResultFalse;
    }
    if (isControllerParameter(id)) {
        char* end = nullptr;
        const long n = std::strtol(typed.c_str(), &end, 10);
        // The whole text has to be a number: anything left after the digits, or an empty entry, is
        // refused. A number out of range is limited afterwards, so "200" gives 1.0.
        if (typed.empty() || !end || *end) return vst3::kResultFalse;
        normalized = std::clamp<long>(n, 0, 127) / 127.0;
        return vst3::kResultOk;
    }
    return vst3::kInvalidArgument;
}

// NaN counts as 0 here, because the method returns a value and has no way to report an error. An
// unknown id gets its limited input back unchanged.
vst3::ParamValue Vst3PellinBase::normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue normalized) {
    const double v = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    if (const Parameter* p = record(id)) return p->valueFor(static_cast<float>(v));
    if (id == kProgramParameterId) return std::round(v * std::max(getNumPrograms() - 1, 0));
    if (isControllerParameter(id)) return std::round(v * 127.0);
    return v;
}

vst3::ParamValue Vst3PellinBase::plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) {
    if (std::isnan(plain)) return 0.0;
    if (const Parameter* p = record(id)) {
        // Goes by way of the value the parameter would really take for the limited position, then
        // asks for the position that gives that value. The result therefore agrees with
        // getParameterInfo, which finds the default in the same way.
        const float real = p->valueFor(std::clamp(p->normalizedFor(static_cast<float>(plain)), 0.0f, 1.0f));
        return std::clamp(p->normalizedGiving(real), 0.0f, 1.0f);
    }
    if (id == kProgramParameterId)
        return getNumPrograms() > 1 ? std::clamp(plain / (getNumPrograms() - 1), 0.0, 1.0) : 0.0;
    if (isControllerParameter(id)) return std::clamp(plain / 127.0, 0.0, 1.0);
    return std::clamp(plain, 0.0, 1.0);
}

// Reads the live value of a table parameter from the core, the program from its index and a
// controller from the stored copy. An unknown id gives 0.
vst3::ParamValue Vst3PellinBase::getParamNormalized(vst3::ParamID id) {
    if (record(id)) return parameterValue(static_cast<int32_t>(id));
    if (id == kProgramParameterId)
        return getNumPrograms() > 1 ? static_cast<double>(currentProgram()) / (getNumPrograms() - 1) : 0.0;
    if (isControllerParameter(id))
        return controllerValues_[id - kControllerParameterBase].load(std::memory_order_relaxed);
    return 0.0;
}

vst3::tresult Vst3PellinBase::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) {
    if (std::isnan(value)) return vst3::kInvalidArgument;
    const double v = std::clamp(value, 0.0, 1.0);
    if (record(id)) {
        // Marked as coming from the host, unlike changes the instrument makes by itself.
        setParameterValue(static_cast<int32_t>(id), static_cast<float>(v), ParameterSource::host);
        return vst3::kResultOk;
    }
    if (id == kProgramParameterId) {
        const int32_t program = static_cast<int32_t>(std::lround(v * std::max(getNumPrograms() - 1, 0)));
        // Choosing the current program again does nothing, so a host that merely repeats the value
        // doesn't select it anew.
        if (program != currentProgram()) setCurrentProgram(program);
        flushRestart();
        return vst3::kResultOk;
    }
    if (isControllerParameter(id)) {
        // The controller's own copy: the sound changes when the processor
        // gets the value in a block.
        controllerValues_[id - kControllerParameterBase].store(static_cast<float>(v), std::memory_order_relaxed);
        return vst3::kResultOk;
    }
    return vst3::kInvalidArgument;
}

// The new handler is counted before the old one is released. The same handler again is left alone,
// so its count stays at one reference, and null just drops the old one.
vst3::tresult Vst3PellinBase::setComponentHandler(vst3::IComponentHandler* handler) {
    if (handler == handler_) return vst3::kResultOk;
    if (handler) handler->addRef();
    if (handler_) handler_->release();
    handler_ = handler;
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getMidiControllerAssignment(int32_t bus, int16_t, int16_t controller,
                                                          vst3::ParamID& id) {
    // Every channel's controllers reach the same parameters: the engine
    // plays one channel, as from a VST 2 host.
    if (bus != 0 || controller < 0 || controller >= kControllerCount) return vst3::kResultFalse;
    // The inverse of the subtraction in specialChange, which turns the id back into the
    // controller's number.
    id = kControllerParameterBase + static_cast<vst3::ParamID>(controller);
    return vst3::kResultTrue;
}

// --- IUnitInfo ---------------------------------------------------------------------------------------------

vst3::tresult Vst3PellinBase::getUnitInfo(int32_t index, vst3::UnitInfo& info) {
    // There is one unit, the root, and it owns the one program list; the programs are therefore
    // reached through its programListId.
    if (index != 0) return vst3::kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = vst3::kRootUnitId;
    info.parentUnitId = vst3::kNoParentUnitId;
    vst3text::copy(info.name, 128, "Root");
    info.programListId = kProgramListId;
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getProgramListInfo(int32_t index, vst3::ProgramListInfo& info) {
    if (index != 0) return vst3::kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = kProgramListId;
    vst3text::copy(info.name, 128, "Programs");
    info.programCount = getNumPrograms();
    return vst3::kResultOk;
}

vst3::tresult Vst3PellinBase::getProgramName(vst3::ProgramListID list, int32_t program, vst3::String128 name) {
    std::string text;
    // The name is looked up last, after the list and the pointer have been checked.
    if (list != kProgramListId || !name || !programNameAt(program, text)) return vst3::kInvalidArgument;
    vst3text::copy(name, 128, text);
    return vst3::kResultOk;
}

// --- InstrumentHost ------------------------------------------------------------------------------------------

void Vst3PellinBase::parameterAutomated(int32_t index, float value) {
    // Reports a change made by the instrument to the host. The route depends on the thread: the
    // block's output queue inside process, the handler elsewhere. Nothing is reported while the
    // instrument is starting.
    if (index < 0 || index >= getNumParams()) return;
    if (inProcess) {
        outputChange(static_cast<vst3::ParamID>(index), value);
    } else if (handler_ && !isStarting()) {
        handler_->performEdit(static_cast<vst3::ParamID>(index), value);
    }
}

// Gestures are dropped inside process, as the output queue has no form for them. The matching end
// tests the same conditions.
void Vst3PellinBase::parameterGestureBegins(int32_t index) {
    if (!inProcess && handler_ && !isStarting() && index >= 0) handler_->beginEdit(static_cast<vst3::ParamID>(index));
}

void Vst3PellinBase::parameterGestureEnds(int32_t index) {
    if (!inProcess && handler_ && !isStarting() && index >= 0) handler_->endEdit(static_cast<vst3::ParamID>(index));
}

void Vst3PellinBase::displayChanged() {
    if (isStarting()) return;
    // Set before the attempt to send. Inside process the request just stays here, until
    // editorTimer, setActive or another caller of flushRestart delivers it.
    restartPending_.store(true);
    if (!inProcess) flushRestart();
}

void Vst3PellinBase::flushRestart() {
    // The exchange stands last on purpose: in a block or without a handler the flag isn't touched
    // and the request survives. Of two threads arriving together, one gets true and sends, so
    // several requests become one restart.
    if (inProcess || !handler_ || !restartPending_.exchange(false)) return;
    handler_->restartComponent(vst3::kParamValuesChanged | vst3::kParamTitlesChanged);
}

// --- Editor ----------------------------------------------------------------------------------------------------

vst3::IPlugView* Vst3PellinBase::createView(vst3::FIDString name) {
    // Without an editor, or for any view type but "editor", the host is told there is no view.
    if (!editor_ || !name || std::strcmp(name, vst3::kEditorViewType) != 0) return nullptr;
    return new Vst3View(*this);
}

// The regular work outside the audio thread. The flush follows runIdle so that a restart requested
// there goes out in the same tick, and the editor is idled just while a view exists.
void Vst3PellinBase::editorTimer() {
    reportPendingFailure();
    runIdle();
    flushRestart();
    if (view_ && editor_) editor_->idle();
}

void Vst3PellinBase::editorValueChanged(int32_t tag, float value) {
    // Without an editor the value is simply dropped; the parameter itself isn't changed here.
    if (editor_) editor_->value(tag, value);
}

bool Vst3PellinBase::resizeEditor(int32_t width, int32_t height) {
    // False means that the size stays: there is no view, a side isn't positive or the request was
    // turned down.
    return view_ && width > 0 && height > 0 && view_->requestResize(width, height);
}
