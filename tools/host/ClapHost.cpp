/*
 * Loads a CLAP library in the role of a host, renders a MIDI song through its plug-in and prints
 * what the plug-in reports about itself. A LoadedClap is loaded, then activated, then rendered
 * with, and unload takes it down in reverse. Notes and parameter changes travel as CLAP events in
 * an EventList that the plug-in reads in place. The thread, callback and timer state is file-level
 * and shared by every LoadedClap. Main-thread work the plug-in asks for waits for idle, which
 * renderSong calls after each finished block.
 */
#include "tools/host/ClapHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "tools/host/HostOs.h"

namespace {

// --- What the host offers the plug-in --------------------------------------------------

std::thread::id mainThread;
bool inProcess = false;  // the host renders on its main thread: "audio thread" while processing
bool callbackRequested = false;

// One thread plays both roles, so the flag decides: during process the main-thread check answers
// no and the audio-thread check yes, and on the loading thread outside it the other way round.
const clap_host_thread_check_t kThreadCheck = {
    [](const clap_host_t*) { return std::this_thread::get_id() == mainThread && !inProcess; },
    [](const clap_host_t*) { return inProcess; },
};

const clap_host_params_t kHostParams = {
    [](const clap_host_t*, clap_param_rescan_flags) {},
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [](const clap_host_t*) { callbackRequested = true; },
};

// Timers the plug-in registered (its editor idles on one); idle() fires
// every one of them on the main thread.
std::vector<clap_id> timers;
clap_id nextTimer = 0;

// The requested period is ignored: a timer fires once per idle call, however often that comes.
// Unregistering an unknown ID answers false.
const clap_host_timer_support_t kTimerSupport = {
    [](const clap_host_t*, uint32_t, clap_id* id) {
        if (!id) return false;
        *id = nextTimer++;
        timers.push_back(*id);
        return true;
    },
    [](const clap_host_t*, clap_id id) {
        const auto at = std::find(timers.begin(), timers.end(), id);
        if (at == timers.end()) return false;
        timers.erase(at);
        return true;
    },
};

// An ID other than these three gets null, which in CLAP means that the host lacks the extension.
const void* hostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &kThreadCheck;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kHostParams;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerSupport;
    return nullptr;
}

// --- Event lists -----------------------------------------------------------------------

/// Events of one block in one buffer, each at its own offset.
struct EventList {
    // Events are marked by offset and not by pointer, since growing this buffer can move it.
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;
    // The context is this list's own address, so a list must stay where it was built; a copy would
    // still point at the old object.
    clap_input_events_t input{this, &EventList::size, &EventList::get};

    template <class E>
    void push(const E& event) {
        offsets.push_back(bytes.size());
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&event);
        // Kept 8-byte aligned, as the events' doubles need.
        bytes.insert(bytes.end(), p, p + sizeof event);
        // Rounds up to a multiple of 8, where the next event starts: 45 bytes become 48, and 48
        // stay 48.
        bytes.resize((bytes.size() + 7) & ~size_t(7));
    }
    void clear() {
        bytes.clear();
        offsets.clear();
    }
    static uint32_t size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->offsets.size());
    }
    // The pointer leads into the buffer and holds until the next push or clear. An index past the
    // end gives null.
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        const EventList* self = static_cast<const EventList*>(list->ctx);
        if (index >= self->offsets.size()) return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(self->bytes.data() + self->offsets[index]);
    }
};

// Answering true tells the plug-in that its event was accepted, though nothing keeps it.
const clap_output_events_t kDiscard = {nullptr, [](const clap_output_events_t*, const clap_event_header_t*) {
                                           return true;
                                       }};

clap_event_header_t header(uint32_t size, uint32_t time, uint16_t type) {
    return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

/// One MIDI message as the CLAP event a host would send: notes in the CLAP
/// dialect, everything else as raw MIDI.
void pushMidi(EventList& list, uint32_t time, const MidiFileEvent& src) {
    const int type = src.data[0] & 0xF0;
    if (type == 0x90 || type == 0x80) {
        clap_event_note_t note{};
        // MIDI lets a note-on with velocity 0 stand for a note-off, so the bytes 90 3C 00 leave
        // here as a note-off.
        const bool on = type == 0x90 && src.data[2] > 0;
        note.header = header(sizeof note, time, on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF);
        // No note ID is given, so a note-off finds its note by port, channel and key.
        note.note_id = -1;
        note.port_index = 0;
        note.channel = static_cast<int16_t>(src.data[0] & 0x0F);
        note.key = src.data[1];
        note.velocity = src.data[2] / 127.0;
        list.push(note);
        return;
    }
    clap_event_midi_t midi{};
    midi.header = header(sizeof midi, time, CLAP_EVENT_MIDI);
    midi.port_index = 0;
    // A message shorter than three bytes, such as a program change, leaves the rest at zero.
    for (int b = 0; b < src.size && b < 3; ++b) midi.data[b] = src.data[b];
    list.push(midi);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The name must be longer than the suffix: a.clap and A.CLAP pass, a bare .clap does not.
bool isClapPath(const std::string& path) { return path.size() > 5 && lower(path.substr(path.size() - 5)) == ".clap"; }

// The plug-in is given the address of host_ in load, so this object must not move while one is
// loaded. The memset leaves host_data null, which the callbacks do not read.
LoadedClap::LoadedClap() {
    std::memset(&host_, 0, sizeof host_);
    host_.clap_version = CLAP_VERSION;
    host_.name = "tolvane-host";
    host_.vendor = "Kessvik";
    host_.url = "";
    host_.version = "1.0.0";
    host_.get_extension = hostExtension;
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t*) { callbackRequested = true; };
}

LoadedClap::~LoadedClap() { unload(); }

// An earlier plug-in is dropped first, whatever comes of the new one. A failure after the library
// has opened goes through unload, so nothing stays half loaded.
bool LoadedClap::load(const std::string& path, std::string& error) {
    unload();
    mainThread = std::this_thread::get_id();
    library_ = hostos::openLibrary(path, error);
    if (!library_) return false;
    entry_ = static_cast<const clap_plugin_entry_t*>(hostos::findSymbol(library_, "clap_entry"));
    if (!entry_ || !clap_version_is_compatible(entry_->clap_version)) {
        error = path + " has no compatible clap_entry";
        entry_ = nullptr;
        unload();
        return false;
    }
    if (!entry_->init(path.c_str())) {
        error = path + ": the entry's init failed";
        // unload calls deinit on an entry that is not null, and CLAP wants no deinit after a
        // failed init.
        entry_ = nullptr;
        unload();
        return false;
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // Only the library's first plug-in is used. A missing or empty factory gives no descriptor and
    // ends in the failure below.
    const clap_plugin_descriptor_t* descriptor =
        factory && factory->get_plugin_count(factory) > 0 ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    plugin_ = descriptor ? factory->create_plugin(factory, &host_, descriptor->id) : nullptr;
    // A plug-in that was created but failed its init must still be destroyed; plugin_ is already
    // set, so unload does it.
    if (!plugin_ || !plugin_->init(plugin_)) {
        error = path + ": no plug-in could be made";
        unload();
        return false;
    }
    return true;
}

// The order matters: the plug-in's and the entry's functions live in the library, so it closes
// last. Each pointer is nulled, so a second call finds nothing to do.
void LoadedClap::unload() {
    if (plugin_) {
        deactivate();
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    if (entry_) {
        entry_->deinit();
        entry_ = nullptr;
    }
    if (library_) {
        hostos::closeLibrary(library_);
        library_ = nullptr;
    }
}

bool LoadedClap::activate(int sampleRate, int maxFrames) {
    // When already active this answers true and keeps the earlier rate and block size; to change
    // them, deactivate first.
    if (!plugin_ || active_) return active_;
    active_ = plugin_->activate(plugin_, sampleRate, 1, static_cast<uint32_t>(maxFrames));
    if (active_) plugin_->start_processing(plugin_);
    return active_;
}

void LoadedClap::deactivate() {
    if (!plugin_ || !active_) return;
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    active_ = false;
}

void LoadedClap::idle() {
    if (plugin_ && callbackRequested) {
        // Lowered before the call, so a request made from inside on_main_thread survives to the
        // next idle.
        callbackRequested = false;
        plugin_->on_main_thread(plugin_);
    }
    if (const auto* timerSupport = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)) {
        const std::vector<clap_id> due = timers;  // a timer may unregister itself
        for (clap_id id : due) timerSupport->on_timer(plugin_, id);
    }
}

// Sends the change through flush as a list of one event, so no audio block has to run. True means
// that the plug-in has the parameters extension, not that it took the value.
bool LoadedClap::setParameter(clap_id id, double value) {
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params) return false;
    EventList list;
    clap_event_param_value_t change{};
    change.header = header(sizeof change, 0, CLAP_EVENT_PARAM_VALUE);
    change.param_id = id;
    // In these four fields -1 is CLAP's wildcard: the change is for the parameter as a whole, not
    // for one note.
    change.note_id = -1;
    change.port_index = -1;
    change.channel = -1;
    change.key = -1;
    change.value = value;
    list.push(change);
    params->flush(plugin_, &list.input, &kDiscard);
    return true;
}

double LoadedClap::realValue(clap_id id, double normalized) const {
    // A parameter the table knows is converted by the engine's own Parameter, and target only
    // gives that object a float to point at.
    if (const ParameterInfo* row = param::find(static_cast<int32_t>(id))) {
        float target = 0.0f;
        return Parameter(*row, &target).valueFor(static_cast<float>(normalized));
    }
    clap_param_info_t info{};
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params || !params->get_info(plugin_, id, &info)) return normalized;
    // A straight line between the ends: for a range of 20 to 220, 0.25 gives 20 + 0.25 * 200 = 70.
    return info.min_value + normalized * (info.max_value - info.min_value);
}

// A number is taken as the ID itself: with 40 parameters 39 is accepted, while 40 gives -1 and is
// not tried as a name. Other text is compared with the plug-in's own names, ignoring case, and the
// first match wins; the table's lookup comes last.
int64_t LoadedClap::parameterId(const std::string& name) const {
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params) return -1;
    long number;
    const uint32_t count = params->count(plugin_);
    if (parseInt(name, number)) return number >= 0 && number < static_cast<long>(count) ? number : -1;
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (params->get_info(plugin_, i, &info) && lower(info.name) == lower(name)) return info.id;
    }
    const int32_t id = param::idForName(name);
    return id >= 0 && static_cast<uint32_t>(id) < count ? id : -1;
}

namespace {
struct ByteStream {
    std::vector<char>* bytes;
    size_t readAt = 0;
};
}  // namespace

// Without the state extension bytes is left as it was; past that point its old content is gone,
// even if the save fails.
bool LoadedClap::saveState(std::vector<char>& bytes) const {
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (!state) return false;
    bytes.clear();
    ByteStream sink{&bytes};
    const clap_ostream_t stream{&sink, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                    auto* to = static_cast<ByteStream*>(s->ctx);
                                    const char* p = static_cast<const char*>(data);
                                    to->bytes->insert(to->bytes->end(), p, p + size);
                                    return static_cast<int64_t>(size);
                                }};
    return state->save(plugin_, &stream);
}

bool LoadedClap::loadState(const std::vector<char>& bytes) const {
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (!state) return false;
    std::vector<char> copy = bytes;
    ByteStream source{&copy};
    // Handed out in small pieces, as a host reading a file might.
    const clap_istream_t stream{&source, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                    auto* from = static_cast<ByteStream*>(s->ctx);
                                    const size_t left = from->bytes->size() - from->readAt;
                                    // A plug-in asking for 2500 bytes gets 1000, 1000 and 500 over
                                    // repeated reads, then 0, which in CLAP marks the end of the
                                    // stream.
                                    const size_t n = std::min<size_t>({left, static_cast<size_t>(size), 1000});
                                    std::memcpy(data, from->bytes->data() + from->readAt, n);
                                    from->readAt += n;
                                    return static_cast<int64_t>(n);
                                }};
    return state->load(plugin_, &stream);
}

// The options' rate and block size must fit what activate was given, because CLAP fixes the sample
// rate and the largest block there.
bool LoadedClap::renderSong(const MidiFile& song, const RenderOptions& options, RenderResult& result,
                            std::string& error) {
    if (!plugin_ || !active_) {
        error = "the CLAP plug-in is not active";
        return false;
    }
    const auto* ports = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t port{};
    if (!ports || ports->count(plugin_, false) < 1 || !ports->get(plugin_, 0, false, &port)) {
        error = "the CLAP plug-in has no audio output";
        return false;
    }
    const int rate = options.sampleRate;
    const int block = options.blockSize;
    const int outputs = static_cast<int>(port.channel_count);
    SongSchedule schedule(song, rate, options.tailSeconds);
    const int64_t total = schedule.totalFrames();

    BlockOutput output(outputs, options, total, result);

    std::vector<SongSchedule::Event> blockEvents;
    EventList events;
    events.bytes.reserve(1 << 16);
    clap_audio_buffer_t out{};
    out.channel_count = static_cast<uint32_t>(outputs);
    clap_event_transport_t transport{};
    clap_process_t process{};
    // These pointers are set once, as the structs live for the whole render; the loop only changes
    // what they point to.
    process.transport = &transport;
    process.audio_outputs = &out;
    process.audio_outputs_count = 1;
    process.in_events = &events.input;
    process.out_events = &kDiscard;
    for (int64_t pos = 0; pos < total; pos += block) {
        // The last block is cut to what is left: 1000 frames in blocks of 512 give 512 and 488.
        const int n = static_cast<int>(std::min<int64_t>(block, total - pos));
        events.clear();
        schedule.eventsOfBlock(pos, n, blockEvents);
        for (const SongSchedule::Event& scheduled : blockEvents)
            pushMidi(events, static_cast<uint32_t>(scheduled.offset), *scheduled.event);
        result.eventsSent += static_cast<long>(blockEvents.size());
        for (const ParameterRamp& ramp : options.ramps) {
            clap_event_param_value_t change{};
            change.header = header(sizeof change, 0, CLAP_EVENT_PARAM_VALUE);
            change.param_id = static_cast<clap_id>(ramp.id);
            change.note_id = -1;
            change.port_index = -1;
            change.channel = -1;
            change.key = -1;
            // A ramp moves in steps, one value per block taken at its first frame, converted from
            // 0..1 to the units the event carries.
            change.value = realValue(change.param_id, ramp.at(pos, total));
            events.push(change);
        }
        // The tempo and position of the block, as VST 2's time info gives them.
        const double seconds = static_cast<double>(pos) / rate;
        transport.header = header(sizeof transport, 0, CLAP_EVENT_TRANSPORT);
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                          CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
        transport.tempo = song.bpmAt(seconds);
        // CLAP beat times are fixed-point with 2^31 steps to a quarter note, so 2.5 quarters
        // become 5368709120.
        transport.song_pos_beats = static_cast<clap_beattime>(std::llround(song.quartersAt(seconds) * CLAP_BEATTIME_FACTOR));
        transport.tsig_num = 4;
        transport.tsig_denom = 4;
        process.steady_time = pos;
        process.frames_count = static_cast<uint32_t>(n);
        out.data32 = output.clear(n);
        // Raised around the process call alone, so that the thread checks are back to the main
        // thread by the time idle runs.
        inProcess = true;
        const clap_process_status status = plugin_->process(plugin_, &process);
        inProcess = false;
        // The failed block's events are already in eventsSent, but its audio is not kept and it
        // does not count in frames or blocks.
        if (status == CLAP_PROCESS_ERROR) {
            error = "the CLAP plug-in answered a processing error";
            return false;
        }
        output.keep(n);
        idle();
        result.frames += n;
        ++result.blocks;
    }
    return true;
}

// --- info -----------------------------------------------------------------------------------

int clapInfo(const std::string& path) {
    LoadedClap clap;
    std::string error;
    if (!clap.load(path, error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    const clap_plugin_t* p = clap.plugin();
    const clap_plugin_descriptor_t* d = p->desc;
    std::printf("format: CLAP %u.%u.%u\n", d->clap_version.major, d->clap_version.minor, d->clap_version.revision);
    std::printf("id: %s\n", d->id);
    std::printf("effect name: %s\n", d->name);
    std::printf("vendor: %s\n", d->vendor ? d->vendor : "");
    std::printf("version: %s\n", d->version ? d->version : "");
    std::string features;
    for (const char* const* f = d->features; f && *f; ++f) features += (features.empty() ? "" : " ") + std::string(*f);
    std::printf("features: %s\n", features.c_str());
    for (const char* id : {CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_NOTE_PORTS, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_LATENCY,
                           CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_VOICE_INFO, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT})
        std::printf("extension %s: %s\n", id, p->get_extension(p, id) ? "yes" : "no");
    if (const auto* ports = clap.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS)) {
        for (bool input : {true, false})
            for (uint32_t i = 0; i < ports->count(p, input); ++i) {
                clap_audio_port_info_t info{};
                if (ports->get(p, i, input, &info))
                    std::printf("audio %s %u: \"%s\" channels %u\n", input ? "input" : "output", i, info.name,
                                info.channel_count);
            }
    }
    if (const auto* ports = clap.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS)) {
        for (uint32_t i = 0; i < ports->count(p, true); ++i) {
            clap_note_port_info_t info{};
            if (ports->get(p, i, true, &info))
                std::printf("note input %u: \"%s\" dialects %u\n", i, info.name, info.supported_dialects);
        }
    }
    if (const auto* latency = clap.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY))
        std::printf("latency: %u\n", latency->get(p));
    if (const auto* tail = clap.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL)) std::printf("tail: %u\n", tail->get(p));
    if (const auto* voices = clap.extension<clap_plugin_voice_info_t>(CLAP_EXT_VOICE_INFO)) {
        clap_voice_info_t info{};
        if (voices->get(p, &info)) std::printf("voices: %u of %u\n", info.voice_count, info.voice_capacity);
    }
    if (const auto* params = clap.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)) {
        const uint32_t count = params->count(p);
        std::printf("parameters: %u\n", count);
        for (uint32_t i = 0; i < count; ++i) {
            clap_param_info_t info{};
            double value = 0.0;
            char text[256] = {0};
            // Information is asked for by index, but the value and its text by the ID found there,
            // as CLAP does not require the two to be equal.
            if (!params->get_info(p, i, &info)) continue;
            params->get_value(p, info.id, &value);
            params->value_to_text(p, info.id, value, text, sizeof text);
            std::printf("parameter %u: name \"%s\" module \"%s\" range %g..%g default %g value %g display \"%s\"%s%s\n",
                        info.id, info.name, info.module, info.min_value, info.max_value, info.default_value, value,
                        text, (info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? " automatable" : "",
                        (info.flags & CLAP_PARAM_IS_STEPPED) ? " stepped" : "");
        }
    }
    std::vector<char> state;
    // A plug-in that has no state extension, or whose save fails, gets no line and the result is
    // still 0.
    if (clap.saveState(state)) std::printf("state: %zu bytes\n", state.size());
    clap.unload();
    return 0;
}
