/*
 * Makes an instrument engine playable in a CLAP host. The constant C tables reach the instance
 * through plugin_data, and extension hands them out by id. In process, the host's events become
 * queued MIDI, note expressions and parameter changes, then the block is rendered, then the
 * instrument's own parameter edits are sent back. Those edits wait as bits in outgoing_ until
 * writeEvents collects them, at a block's end or in a flush, and inBlock_ tells the two situations
 * apart. init has to run first, as it looks up the host extensions the other methods use, and
 * activate has to come before process.
 */
#include "clap/ClapPellinBase.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "engine/PellinBase.h"
#include "platform/Os.h"
#include "plugin/PluginGlobals.h"

namespace {

// The constructor stores the instance in plugin_data, so a table call finds its object here. The
// pointer is not checked: it has to come from a plugin_ that the constructor filled.
ClapPellinBase* self(const clap_plugin_t* plugin) { return static_cast<ClapPellinBase*>(plugin->plugin_data); }

// Cuts the text to fit and ends it with a zero: "Notes" into 4 bytes gives "Not". With capacity 0
// it returns first, since capacity - 1 would wrap round to a huge unsigned number.
void copyText(char* out, uint32_t capacity, const std::string& text) {
    if (!out || capacity == 0) return;
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

/// CLAP's 0..1 velocity as the 7-bit value a MIDI note carries; a note on
/// keeps at least 1 (0 would end the note).
int midiVelocity(double velocity, bool noteOn) {
    // NaN is replaced first because clamp would let it through and lround has no defined result
    // for it. For example 0.5 gives 63.5, rounded to 64; 0.001 gives 0.127, rounded to 0, which a
    // note on raises to 1 and a note off keeps.
    const double v = std::isnan(velocity) ? 0.0 : std::clamp(velocity, 0.0, 1.0);
    const int scaled = static_cast<int>(std::lround(v * 127.0));
    return noteOn ? std::max(scaled, 1) : scaled;
}

// CLAP's channel -1 means any channel, but a MIDI status byte needs one from 0 to 15, so
// everything outside that range goes to channel 0.
int midiChannel(int16_t channel) { return channel >= 0 && channel < 16 ? channel : 0; }

// --- The C tables ----------------------------------------------------------------------

const clap_plugin_params_t kParams = {
    [](const clap_plugin_t* p) { return self(p)->clapParameterCount(); },
    [](const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        return self(p)->clapParameterInfo(index, info);
    },
    [](const clap_plugin_t* p, clap_id id, double* value) { return self(p)->clapParameterValue(id, value); },
    [](const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity) {
        return self(p)->clapValueToText(id, value, text, capacity);
    },
    [](const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        return self(p)->clapTextToValue(id, text, value);
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        self(p)->flush(in, out);
    },
};

const clap_plugin_state_t kState = {
    [](const clap_plugin_t* p, const clap_ostream_t* stream) { return self(p)->saveState(stream); },
    [](const clap_plugin_t* p, const clap_istream_t* stream) { return self(p)->loadState(stream); },
};

const clap_plugin_preset_load_t kPresetLoad = {
    [](const clap_plugin_t* p, uint32_t kind, const char* location, const char* key) {
        return self(p)->loadPreset(kind, location, key);
    },
};

const clap_plugin_note_ports_t kNotePorts = {
    [](const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 1 : 0; },
    [](const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info) {
        if (!isInput || index != 0 || !info) return false;
        std::memset(info, 0, sizeof *info);
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        copyText(info->name, sizeof info->name, "Notes");
        return true;
    },
};

// One stereo output and no input. process renders only into a first output with at least two
// channels of 32-bit samples, so a change to the channel count here needs the matching change
// there.
const clap_plugin_audio_ports_t kAudioPorts = {
    [](const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 0 : 1; },
    [](const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        if (isInput || index != 0 || !info) return false;
        std::memset(info, 0, sizeof *info);
        info->id = 0;
        copyText(info->name, sizeof info->name, pluginGlobals().productName);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    },
};

const clap_plugin_latency_t kLatency = {[](const clap_plugin_t*) -> uint32_t { return 0; }};

const clap_plugin_tail_t kTail = {[](const clap_plugin_t* p) { return self(p)->tailFrames(); }};

// Offline and real-time renders are the same sound, at any speed.
const clap_plugin_render_t kRender = {
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_plugin_render_mode) { return true; },
};

const clap_plugin_voice_info_t kVoiceInfo = {[](const clap_plugin_t* p, clap_voice_info_t* info) {
    uint32_t count = 0, capacity = 0;
    if (!info || !self(p)->voices(count, capacity)) return false;
    info->voice_count = count;
    info->voice_capacity = capacity;
    info->flags = 0;
    return true;
}};

constexpr uint32_t kEditorIdleMilliseconds = 30;

const clap_plugin_gui_t kGui = {
    [](const clap_plugin_t*, const char* api, bool floating) {
        return !floating && api && std::strcmp(api, ClapPellinBase::windowApi()) == 0;
    },
    [](const clap_plugin_t*, const char** api, bool* floating) {
        if (!api || !floating) return false;
        *api = ClapPellinBase::windowApi();
        *floating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating) { return self(p)->guiCreate(api, floating); },
    [](const clap_plugin_t* p) { self(p)->guiDestroy(); },
    [](const clap_plugin_t* p, double scale) { return self(p)->guiSetScale(scale); },
    [](const clap_plugin_t* p, uint32_t* width, uint32_t* height) { return self(p)->guiSize(width, height); },
    // Not resizable by dragging: the zoom's steps come from the editor's menu,
    // which asks the host for the new size.
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [](const clap_plugin_t*, uint32_t*, uint32_t*) { return false; },
    // The size is the skin's at the zoom: a host's other size is refused, the same one taken.
    [](const clap_plugin_t* p, uint32_t width, uint32_t height) {
        uint32_t w = 0, h = 0;
        return self(p)->guiSize(&w, &h) && w == width && h == height;
    },
    [](const clap_plugin_t* p, const clap_window_t* window) { return self(p)->guiSetParent(window); },
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t*) { return true; },
    [](const clap_plugin_t*) { return true; },
};

const clap_plugin_timer_support_t kTimerSupport = {[](const clap_plugin_t* p, clap_id timer) { self(p)->onTimer(timer); }};

}  // namespace

// The host pointer is only stored here. Asking the host for its extensions waits for init, because
// CLAP does not let a plug-in call the host while the factory is still creating it.
ClapPellinBase::ClapPellinBase(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
                               int32_t programCount, int32_t parameterCount, int32_t version)
    : InstrumentCore(*this, programCount, parameterCount), host_(host), version_(version) {
    plugin_.desc = descriptor;
    plugin_.plugin_data = this;
    plugin_.init = [](const clap_plugin_t* p) { return self(p)->init(); };
    // plugin_ is a member of the instance deleted here, so the host's pointer ends with this call.
    // The instance must have been made with new.
    plugin_.destroy = [](const clap_plugin_t* p) { delete self(p); };
    plugin_.activate = [](const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
        return self(p)->activate(rate, minFrames, maxFrames);
    };
    plugin_.deactivate = [](const clap_plugin_t* p) { self(p)->deactivate(); };
    plugin_.start_processing = [](const clap_plugin_t*) { return true; };
    plugin_.stop_processing = [](const clap_plugin_t*) {};
    plugin_.reset = [](const clap_plugin_t* p) { self(p)->reset(); };
    plugin_.process = [](const clap_plugin_t* p, const clap_process_t* block) { return self(p)->process(block); };
    plugin_.get_extension = [](const clap_plugin_t* p, const char* id) { return self(p)->extension(id); };
    plugin_.on_main_thread = [](const clap_plugin_t* p) { self(p)->onMainThread(); };
}

// A host may destroy the plug-in with its window still open. guiDestroy closes the editor and
// gives the timer back first, while editor_ still exists.
ClapPellinBase::~ClapPellinBase() {
    guiDestroy();
    editor_.reset();
}

// Extensions are optional for a host: a missing one leaves a null pointer, which is why each use
// below tests the pointer and the function in it. init succeeds even then, with the related
// feature left out.
bool ClapPellinBase::init() {
    if (host_ && host_->get_extension) {
        hostParams_ = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
        hostThreads_ =
            static_cast<const clap_host_thread_check_t*>(host_->get_extension(host_, CLAP_EXT_THREAD_CHECK));
        hostGui_ = static_cast<const clap_host_gui_t*>(host_->get_extension(host_, CLAP_EXT_GUI));
        hostTimers_ =
            static_cast<const clap_host_timer_support_t*>(host_->get_extension(host_, CLAP_EXT_TIMER_SUPPORT));
        hostPresetLoad_ =
            static_cast<const clap_host_preset_load_t*>(host_->get_extension(host_, CLAP_EXT_PRESET_LOAD));
        if (!hostPresetLoad_)
            hostPresetLoad_ =
                static_cast<const clap_host_preset_load_t*>(host_->get_extension(host_, CLAP_EXT_PRESET_LOAD_COMPAT));
    }
    return true;
}

const void* ClapPellinBase::extension(const char* id) const {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoad;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePorts;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    if (std::strcmp(id, CLAP_EXT_RENDER) == 0) return &kRender;
    if (std::strcmp(id, CLAP_EXT_VOICE_INFO) == 0) return &kVoiceInfo;
    // Without an editor the host is told there is neither a window nor a need for timers, so
    // editor_ has to be set before the host asks.
    if (editor_ && std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    if (editor_ && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerSupport;
    return nullptr;
}

void ClapPellinBase::expectMainThread() const {
#ifndef NDEBUG
    if (hostThreads_ && hostThreads_->is_main_thread) assert(hostThreads_->is_main_thread(host_));
#endif
}

void ClapPellinBase::expectAudioThread() const {
#ifndef NDEBUG
    if (hostThreads_ && hostThreads_->is_audio_thread) assert(hostThreads_->is_audio_thread(host_));
#endif
}

// --- Activation and processing --------------------------------------------------------------

bool ClapPellinBase::activate(double sampleRate, uint32_t, uint32_t maxFrames) {
    expectMainThread();
    if (!changeSampleRate(static_cast<float>(sampleRate), "ClapPellinBase::activate")) return false;
    changeBlockSize(static_cast<int32_t>(std::min<uint32_t>(maxFrames, std::numeric_limits<int32_t>::max())),
                    "ClapPellinBase::activate");
    resumeInstrument("ClapPellinBase::activate");
    return true;
}

void ClapPellinBase::deactivate() { expectMainThread(); }

void ClapPellinBase::reset() {
    expectAudioThread();
    resumeInstrument("ClapPellinBase::reset");
}

clap_process_status ClapPellinBase::process(const clap_process_t* block) {
    expectAudioThread();
    if (!block) return CLAP_PROCESS_ERROR;
    // While this is set, markOutgoing asks for no flush: writeEvents below will send what the
    // block changes.
    inBlock_.store(true, std::memory_order_relaxed);
    // hostTempo and hostTransport answer from this pointer. It belongs to the host's block, so it
    // is set before the events are read and cleared after rendering; outside a block both methods
    // answer false.
    transport_ = block->transport;
    receiveMidi("ClapPellinBase::process", [&] { readEvents(block->in_events, true); });
    const int32_t frames = static_cast<int32_t>(std::min<uint32_t>(block->frames_count, 1u << 30));
    // Without a 32-bit stereo output nothing is rendered, but the events above have been read and
    // the edits below still go out.
    if (block->audio_outputs_count > 0 && block->audio_outputs[0].data32 &&
        block->audio_outputs[0].channel_count >= 2) {
        clap_audio_buffer_t& out = block->audio_outputs[0];
        out.constant_mask = 0;
        if (isEnabled()) {
            render(nullptr, out.data32, frames, 0, 2, RenderMode::replace, "ClapPellinBase::process");
        }
        // Tested again rather than with else: if rendering itself ends with the instance disabled,
        // what it wrote is silenced too.
        if (!isEnabled()) {
            // A silenced instance answers silence, never what the buffer held.
            for (uint32_t c = 0; c < out.channel_count; ++c)
                if (out.data32[c]) std::fill(out.data32[c], out.data32[c] + frames, 0.0f);
        }
    }
    transport_ = nullptr;
    writeEvents(block->out_events);
    inBlock_.store(false, std::memory_order_relaxed);
    return CLAP_PROCESS_CONTINUE;
}

// Takes the host's events in list order, which CLAP sorts by time. Inside a block they are queued
// with their frame; from a flush (inBlock false) only parameter values are taken, because notes,
// expressions and MIDI need a block to play in.
void ClapPellinBase::readEvents(const clap_input_events_t* in, bool inBlock) {
    if (!in || !in->size || !in->get) return;
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* h = in->get(in, i);
        if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        const int32_t frame = static_cast<int32_t>(std::min<uint32_t>(h->time, 1u << 30));
        switch (h->type) {
            case CLAP_EVENT_NOTE_ON:
            case CLAP_EVENT_NOTE_OFF:
            case CLAP_EVENT_NOTE_CHOKE: {
                // The size is checked before each cast, so a short event is skipped instead of
                // being read past its end.
                if (!inBlock || h->size < sizeof(clap_event_note_t)) break;
                const auto* note = reinterpret_cast<const clap_event_note_t*>(h);
                const int channel = midiChannel(note->channel);
                if (note->key < 0 || note->key > 127) {
                    // A choke of every key ends every note.
                    if (h->type == CLAP_EVENT_NOTE_CHOKE) queueMidi(frame, 0xB0, 123, 0);
                    break;
                }
                // The status byte carries the channel in its low four bits: a note on for channel
                // 2 becomes 0x90 | 2 = 0x92. A choke of a single key takes the other branch and is
                // queued as a note off, 0x82.
                if (h->type == CLAP_EVENT_NOTE_ON)
                    queueMidi(frame, 0x90 | channel, note->key, midiVelocity(note->velocity, true));
                else
                    queueMidi(frame, 0x80 | channel, note->key, midiVelocity(note->velocity, false));
                break;
            }
            case CLAP_EVENT_NOTE_EXPRESSION: {
                if (!inBlock || h->size < sizeof(clap_event_note_expression_t)) break;
                const auto* e = reinterpret_cast<const clap_event_note_expression_t*>(h);
                // Tuning in semitones, pressure and brightness 0..1, for the
                // key on the channel (-1: every key, every channel); the
                // other expressions have nothing here to move.
                EngineEvent::Kind kind;
                switch (e->expression_id) {
                    case CLAP_NOTE_EXPRESSION_TUNING: kind = EngineEvent::kNoteTuning; break;
                    case CLAP_NOTE_EXPRESSION_PRESSURE: kind = EngineEvent::kPolyPressure; break;
                    case CLAP_NOTE_EXPRESSION_BRIGHTNESS: kind = EngineEvent::kNoteBrightness; break;
                    default: continue;
                }
                // Only the upper limits are tested here, as every negative number becomes -1
                // below: key -1 on channel 3 addresses all the keys of channel 3.
                if (e->key > 127 || e->channel > 15 || !std::isfinite(e->value)) break;
                queueNoteExpression(frame, kind, e->key < 0 ? -1 : e->key, e->channel < 0 ? -1 : e->channel,
                                    static_cast<float>(e->value));
                break;
            }
            case CLAP_EVENT_MIDI: {
                if (!inBlock || h->size < sizeof(clap_event_midi_t)) break;
                const auto* midi = reinterpret_cast<const clap_event_midi_t*>(h);
                queueMidi(frame, midi->data[0], midi->data[1], midi->data[2]);
                break;
            }
            case CLAP_EVENT_PARAM_VALUE: {
                // No inBlock test here: this is the one event kind that a flush outside a block
                // applies too.
                if (h->size < sizeof(clap_event_param_value_t)) break;
                const auto* change = reinterpret_cast<const clap_event_param_value_t*>(h);
                // Values per note or key are not taken: no parameter is polyphonic.
                if (change->note_id != -1 || change->key != -1) break;
                const Parameter* p = record(change->param_id);
                if (!p || std::isnan(change->value)) break;
                // Clamped and rounded as the row stores it, then the normalised
                // value that plays exactly that.
                const float real = p->valueFor(p->normalizedFor(static_cast<float>(change->value)));
                const float normalized = p->normalizedGiving(real);
                // Inside a block the change waits for its frame; without a block there is no
                // timeline, so it is set directly, marked as coming from the host.
                if (inBlock)
                    queueParameterChange(frame, static_cast<int32_t>(change->param_id), normalized);
                else
                    setParameterValue(static_cast<int32_t>(change->param_id), normalized, ParameterSource::host);
                break;
            }
            default:
                break;
        }
    }
}

bool ClapPellinBase::hostTempo(double& beatsPerMinute) {
    if (!transport_ || !(transport_->flags & CLAP_TRANSPORT_HAS_TEMPO)) return false;
    beatsPerMinute = transport_->tempo;
    return true;
}

bool ClapPellinBase::hostTransport(bool& playing, bool& hasPosition, double& quarters) {
    if (!transport_) return false;
    playing = (transport_->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    hasPosition = (transport_->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
    // CLAP gives beats as fixed point with 31 fraction bits: 2^32 divided by the factor 2^31 is
    // quarter 2.0. Without a beats timeline the field has no meaning, hence 0 and hasPosition
    // false.
    quarters = hasPosition ? static_cast<double>(transport_->song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR)
                           : 0.0;
    return true;
}

uint32_t ClapPellinBase::tailFrames() {
    const int32_t frames = engine ? engine->getTailFrames() : -1;
    // An engine that cannot say may ring for ever, as far as the host knows.
    return frames < 0 ? static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) : static_cast<uint32_t>(frames);
}

bool ClapPellinBase::voices(uint32_t&, uint32_t&) { return false; }

void ClapPellinBase::onMainThread() {
    expectMainThread();
    reportPendingFailure();
    runIdle();
    // The exchange clears the flag before the rescan, so several display changes cost one rescan,
    // and a change that arrives during it sets the flag again for the next call.
    if (rescanPending_.exchange(false) && hostParams_ && hostParams_->rescan)
        hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
}

// --- Parameters --------------------------------------------------------------------------------

const Parameter* ClapPellinBase::record(clap_id id) {
    // Ids are the parameter indexes, 0 up to the count minus one. The methods that take an id from
    // the host pass it through here first, so an unknown one ends as null and not as a read
    // outside the table.
    if (id >= static_cast<clap_id>(getNumParams())) return nullptr;
    return getParameterRecord(static_cast<int32_t>(id));
}

uint32_t ClapPellinBase::clapParameterCount() { return static_cast<uint32_t>(std::max<int32_t>(getNumParams(), 0)); }

bool ClapPellinBase::clapParameterInfo(uint32_t index, clap_param_info_t* info) {
    const Parameter* p = record(index);
    if (!p || !info) return false;
    std::memset(info, 0, sizeof *info);
    // Hosts store this id in projects and automation, so changing the order of the parameters
    // would connect saved automation to the wrong ones.
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    const ParameterInfo* row = p->info();
    if (p->isInteger()) info->flags |= CLAP_PARAM_IS_STEPPED;
    if (row && row->valueNameCount > 0) info->flags |= CLAP_PARAM_IS_ENUM;
    info->cookie = nullptr;
    copyText(info->name, sizeof info->name, row ? row->longName : p->name());
    copyText(info->module, sizeof info->module, row ? row->module : "");
    info->min_value = p->minValue();
    info->max_value = p->maxValue();
    info->default_value = p->valueFor(p->defaultValue());
    return true;
}

bool ClapPellinBase::clapParameterValue(clap_id id, double* value) {
    const Parameter* p = record(id);
    if (!p || !value) return false;
    *value = p->valueFor(parameterValue(static_cast<int32_t>(id)));
    return true;
}

bool ClapPellinBase::clapValueToText(clap_id id, double value, char* text, uint32_t capacity) {
    const Parameter* p = record(id);
    if (!p || !text || capacity == 0 || std::isnan(value)) return false;
    // The round trip through the normalised value clamps and rounds as in readEvents, so the text
    // shows the value that the parameter would really take.
    const float real = p->valueFor(p->normalizedFor(static_cast<float>(value)));
    std::string shown = p->hostTextFor(real);
    const ParameterInfo* row = p->info();
    // A value with its own name, say Off, gets no unit; a number does, so the text 3 with the unit
    // Hz is shown as 3 Hz.
    const bool named = row && row->valueName(real);
    if (!named && row && row->hostUnit && row->hostUnit[0]) shown += std::string(" ") + row->hostUnit;
    copyText(text, capacity, shown);
    return true;
}

bool ClapPellinBase::clapTextToValue(clap_id id, const char* text, double* value) {
    const Parameter* p = record(id);
    if (!p || !text || !value) return false;
    std::string typed = text;
    // The unit value_to_text appends reads back.
    const ParameterInfo* row = p->info();
    if (row && row->hostUnit && row->hostUnit[0]) {
        const std::string unit = std::string(" ") + row->hostUnit;
        // With the unit dB, "-6 dB" has five characters and its last three are " dB", which leaves
        // "-6". The strict > keeps a text that is nothing but the unit from becoming empty.
        if (typed.size() > unit.size() && typed.compare(typed.size() - unit.size(), unit.size(), unit) == 0)
            typed.resize(typed.size() - unit.size());
    }
    // NaN serves as the answer for unreadable text because any ordinary number could be a real
    // value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float real = p->valueFromHostText(typed, nan);
    if (std::isnan(real)) return false;
    *value = real;
    return true;
}

void ClapPellinBase::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
    const bool processing = inBlock_.load(std::memory_order_relaxed);
    if (!processing) readEvents(in, false);
    writeEvents(out);
}

// --- Changes that go out -------------------------------------------------------------------------

void ClapPellinBase::markOutgoing(int32_t index, uint32_t what) {
    if (index < 0 || index >= std::min(getNumParams(), kMaxOutgoing)) return;
    // The bit is set before anyOutgoing_: a writer that sees the flag then also finds the bit. In
    // the other order it could clear the flag, find nothing, and leave the bit waiting until
    // another edit.
    outgoing_[index].due.fetch_or(what, std::memory_order_acq_rel);
    anyOutgoing_.store(true, std::memory_order_release);
    // Outside a block the host is asked for a flush to collect them; inside
    // one, the block's end sends them.
    if (!inBlock_.load(std::memory_order_relaxed) && !isStarting() && hostParams_ && hostParams_->request_flush)
        hostParams_->request_flush(host_);
}

void ClapPellinBase::parameterAutomated(int32_t index, float value) {
    if (index < 0 || index >= kMaxOutgoing) return;
    // The value is stored before markOutgoing sets kValue with release order, so a writer that
    // takes the bit reads this value or a newer one. Several edits between two writes therefore
    // merge into the last.
    outgoing_[index].value.store(value, std::memory_order_relaxed);
    markOutgoing(index, kValue);
}

void ClapPellinBase::parameterGestureBegins(int32_t index) { markOutgoing(index, kBegin); }
void ClapPellinBase::parameterGestureEnds(int32_t index) { markOutgoing(index, kEnd); }

void ClapPellinBase::programChangeWaiting() {
    if (host_ && host_->request_callback) host_->request_callback(host_);
}

void ClapPellinBase::displayChanged() {
    if (isStarting()) return;
    // Set before the callback is requested, so that an onMainThread which comes at once already
    // finds it.
    rescanPending_.store(true);
    if (host_ && host_->request_callback) host_->request_callback(host_);
}

void ClapPellinBase::writeEvents(const clap_output_events_t* out) {
    // The output is tested first, so a call without one leaves the flag set for the next. Clearing
    // the flag before the scan means that an edit marked during the scan sets it again and is
    // picked up later.
    if (!out || !out->try_push || !anyOutgoing_.exchange(false, std::memory_order_acq_rel)) return;
    const int32_t count = std::min(getNumParams(), kMaxOutgoing);
    for (int32_t i = 0; i < count; ++i) {
        // Takes all bits of the parameter at once; begin, value and end are then sent in that
        // order, as a host expects a change inside its gesture.
        const uint32_t due = outgoing_[i].due.exchange(0, std::memory_order_acq_rel);
        if (!due) continue;
        const Parameter* p = record(static_cast<clap_id>(i));
        if (!p) continue;
        if (due & kBegin) {
            clap_event_param_gesture_t g{};
            g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0};
            g.param_id = static_cast<clap_id>(i);
            out->try_push(out, &g.header);
        }
        if (due & kValue) {
            clap_event_param_value_t v{};
            v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = static_cast<clap_id>(i);
            // -1 in all four fields means the value holds for the whole plug-in, not for one note.
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            v.value = p->valueFor(outgoing_[i].value.load(std::memory_order_relaxed));
            out->try_push(out, &v.header);
        }
        if (due & kEnd) {
            clap_event_param_gesture_t g{};
            g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_END, 0};
            g.param_id = static_cast<clap_id>(i);
            out->try_push(out, &g.header);
        }
    }
}

// --- State ----------------------------------------------------------------------------------------

bool ClapPellinBase::saveState(const clap_ostream_t* stream) {
    expectMainThread();
    if (!stream || !stream->write) return false;
    const std::string text = stateText(kStateHeader);
    size_t done = 0;
    while (done < text.size()) {
        // A stream may take less than it is offered: of 1000 bytes it might accept 600, and the
        // next round offers the 400 from offset 600. A result of 0 counts as failure, or the loop
        // might never end.
        const int64_t n = stream->write(stream, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ClapPellinBase::loadState(const clap_istream_t* stream) {
    expectMainThread();
    if (!stream || !stream->read) return false;
    std::string text;
    char buffer[4096];
    for (;;) {
        // 0 marks the end of the stream and a negative number an error. Nothing is restored until
        // the whole text is in, so a failed read leaves the instrument as it was.
        const int64_t n = stream->read(stream, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) break;
        // Tested before the append, so text never grows past kMaxStateBytes, whatever the stream
        // delivers.
        if (text.size() + static_cast<uint64_t>(n) > kMaxStateBytes) return false;
        text.append(buffer, static_cast<size_t>(n));
    }
    return restoreStateText(text, kStateHeader);
}

// --- Presets ---------------------------------------------------------------------------------------

bool ClapPellinBase::loadPreset(uint32_t locationKind, const char* location, const char* loadKey) {
    expectMainThread();
    // A program file holds one program: there is no key to look up in it.
    const bool loaded = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location && (!loadKey || !*loadKey) &&
                        loadProgramFile(location, false);
    if (loaded) {
        if (hostPresetLoad_ && hostPresetLoad_->loaded) hostPresetLoad_->loaded(host_, locationKind, location, loadKey);
    } else if (hostPresetLoad_ && hostPresetLoad_->on_error) {
        const std::string message = std::string("Could not load the program ") + (location ? location : "(none)");
        hostPresetLoad_->on_error(host_, locationKind, location, loadKey, 0, message.c_str());
    }
    return loaded;
}

// --- Editor ------------------------------------------------------------------------------------------

const char* ClapPellinBase::windowApi() { return TOLVANE_OS_WINDOWS ? CLAP_WINDOW_API_WIN32 : CLAP_WINDOW_API_X11; }

bool ClapPellinBase::guiCreate(const char* api, bool floating) {
    expectMainThread();
    // A second create without a destroy between them is refused, so at most one timer is
    // registered.
    if (!editor_ || floating || !api || std::strcmp(api, windowApi()) != 0 || guiCreated_) return false;
    guiCreated_ = true;
    // The editor runs its idle work on the host's timer (where the host has one).
    if (hostTimers_ && hostTimers_->register_timer && !hostTimers_->register_timer(host_, kEditorIdleMilliseconds, &timer_))
        timer_ = CLAP_INVALID_ID;
    // A refused timer does not fail the call: timer_ is then invalid and guiDestroy has nothing to
    // unregister.
    return true;
}

void ClapPellinBase::guiDestroy() {
    // A second call ends here: the host may have destroyed the window before the destructor calls
    // this again.
    if (!guiCreated_) return;
    if (guiOpen_ && editor_) editor_->close();
    guiOpen_ = false;
    if (timer_ != CLAP_INVALID_ID && hostTimers_ && hostTimers_->unregister_timer)
        hostTimers_->unregister_timer(host_, timer_);
    timer_ = CLAP_INVALID_ID;
    guiCreated_ = false;
}

bool ClapPellinBase::guiSize(uint32_t* width, uint32_t* height) {
    if (!editor_ || !guiCreated_ || !width || !height) return false;
    editor_->size(*width, *height);
    return true;
}

bool ClapPellinBase::guiSetScale(double scale) {
    expectMainThread();
    // isfinite is needed besides the comparison, since NaN <= 0.0 is false and would pass.
    if (!editor_ || !guiCreated_ || !std::isfinite(scale) || scale <= 0.0) return false;
    return editor_->scale(scale);
}

bool ClapPellinBase::guiSetParent(const clap_window_t* window) {
    expectMainThread();
    if (!editor_ || !guiCreated_ || !window || guiOpen_) return false;
    // Win32 gives the parent as a pointer, X11 as a number, which is converted to pointer size and
    // carried in the same void*.
    void* parent = TOLVANE_OS_WINDOWS ? window->win32 : reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
    uint32_t width = 0, height = 0;
    bool changed = false;
    guiOpen_ = editor_->openSized(parent, width, height, changed);
    if (guiOpen_ && changed && hostGui_ && hostGui_->request_resize) hostGui_->request_resize(host_, width, height);
    return guiOpen_;
}

void ClapPellinBase::onTimer(clap_id timer) {
    expectMainThread();
    reportPendingFailure();
    // Only the timer from guiCreate drives the editor, and only while it is open. Between
    // guiCreate and guiSetParent its ticks report failures but do no idle work.
    if (guiOpen_ && timer == timer_ && editor_) editor_->idle();
}

void ClapPellinBase::editorValueChanged(int32_t tag, float value) {
    if (editor_) editor_->value(tag, value);
}

bool ClapPellinBase::resizeEditor(int32_t width, int32_t height) {
    // Sizes must be positive, as a negative one would turn into a huge unsigned number. False also
    // covers a host that cannot resize the window.
    if (!guiOpen_ || width <= 0 || height <= 0 || !hostGui_ || !hostGui_->request_resize) return false;
    return hostGui_->request_resize(host_, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}
