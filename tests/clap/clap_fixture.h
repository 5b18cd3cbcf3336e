/*
 * Gives the CLAP tests an event queue that can serve as the input or the output of a block, and a
 * host that owns one plug-in from entry init to entry deinit. A test fills a queue, calls activate
 * once and process for each block, then reads the samples collected in left and right or the
 * output queue it passed in. Parameter values and state go through the plug-in's extension tables
 * and need no activation in this fixture. The plug-in and the queues' C tables hold raw addresses
 * of these objects, so they must stay in place while in use.
 */
#pragma once
// One instance of the CLAP instrument, driven as a host drives it: through
// the entry, the factory and the plug-in's C tables, with blocks of events
// built here and the output events kept.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/GlobalsScope.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace claptest {

/// Events of one block, each at its own offset in one buffer.
class Events {
public:
    // A note id of -1 means unspecified in CLAP, so the plug-in has to tell notes apart by channel
    // and key. The port stays 0 from the zero initialisation.
    void note(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel = 0) {
        clap_event_note_t e{};
        e.header = head(sizeof e, time, type);
        e.note_id = -1;
        e.channel = channel;
        e.key = key;
        e.velocity = velocity;
        push(e);
    }
    void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
        clap_event_midi_t e{};
        e.header = head(sizeof e, time, CLAP_EVENT_MIDI);
        e.data[0] = status;
        e.data[1] = data1;
        e.data[2] = data2;
        push(e);
    }
    void value(uint32_t time, clap_id id, double real) {
        clap_event_param_value_t e{};
        e.header = head(sizeof e, time, CLAP_EVENT_PARAM_VALUE);
        e.param_id = id;
        // In a parameter event -1 is the wildcard for note, port, channel and key: the value is
        // meant for the whole parameter, not for one voice.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = real;
        push(e);
    }
    const clap_input_events_t* input() const { return &input_; }
    const clap_event_header_t* at(size_t i) const {
        // Points into bytes_ itself, so a later push or clear may invalidate the result. The index
        // must be below size().
        return reinterpret_cast<const clap_event_header_t*>(bytes_.data() + offsets_[i]);
    }
    size_t size() const { return offsets_.size(); }
    void expression(uint32_t time, clap_note_expression id, int16_t key, int16_t channel, double value) {
        clap_event_note_expression_t e{};
        e.header = head(sizeof e, time, CLAP_EVENT_NOTE_EXPRESSION);
        e.expression_id = id;
        e.note_id = -1;
        e.port_index = 0;
        e.channel = channel;
        e.key = key;
        e.value = value;
        push(e);
    }
    void clear() {
        bytes_.clear();
        offsets_.clear();
    }
    /// An output list that keeps what the plug-in pushes.
    const clap_output_events_t* output() const { return &output_; }

private:
    // The size must be that of the whole event, not of its header, because pushBytes copies that
    // many bytes.
    static clap_event_header_t head(uint32_t size, uint32_t time, uint16_t type) {
        return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    }
    template <class E>
    void push(const E& e) {
        // CLAP events begin with their header, so its address is also the address of the event,
        // and the copy can run on past it.
        pushBytes(&e.header);
    }
    void pushBytes(const clap_event_header_t* h) {
        offsets_.push_back(bytes_.size());
        const uint8_t* p = reinterpret_cast<const uint8_t*>(h);
        bytes_.insert(bytes_.end(), p, p + h->size);
        // Rounds the end up to a multiple of 8 so that the next event starts aligned for its
        // doubles: 45 bytes grow to 48, 48 stay 48. The padding is why the starts are kept in
        // offsets_ and not summed from the event sizes.
        bytes_.resize((bytes_.size() + 7) & ~size_t(7));
    }
    std::vector<uint8_t> bytes_;
    std::vector<size_t> offsets_;
    // The context is the address of this object, which is why queues are handed on by reference
    // and not by value.
    const clap_input_events_t input_{this,
                                     [](const clap_input_events_t* l) {
                                         return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->size());
                                     },
                                     [](const clap_input_events_t* l, uint32_t i) {
                                         return static_cast<const Events*>(l->ctx)->at(i);
                                     }};
    const clap_output_events_t output_{this, [](const clap_output_events_t* l, const clap_event_header_t* h) {
                                           // Copies the event, since the plug-in's structure need
                                           // not outlive the call. Events stay in the order they
                                           // were pushed, with no sorting by time.
                                           const_cast<Events*>(static_cast<const Events*>(l->ctx))->pushBytes(h);
                                           return true;
                                       }};
};

/// The instrument at 44.1 kHz, made through the library's entry.
class Instance {
public:
    static constexpr int kRate = 44100;
    static constexpr uint32_t kMaxFrames = 512;
    /// How often the plug-ins asked their host for a main-thread call.
    static inline std::atomic<int> callbacksRequested{0};

    /// `extensions` answers the plug-in's queries for host extensions (none by default).
    explicit Instance(const void* (*extensions)(const clap_host_t*, const char*) = nullptr, void* hostData = nullptr) {
        std::memset(&host_, 0, sizeof host_);
        host_.clap_version = CLAP_VERSION;
        host_.host_data = hostData;
        host_.name = "test";
        host_.vendor = host_.url = host_.version = "";
        host_.get_extension = extensions ? extensions
                                         : [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host_.request_restart = host_.request_process = [](const clap_host_t*) {};
        // Counts the request but does not answer it: a test that needs the main-thread work has to
        // call on_main_thread itself.
        host_.request_callback = [](const clap_host_t*) { ++callbacksRequested; };
        EXPECT_TRUE(clap_entry.init(""));
        factory_ = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory_->create_plugin(factory_, &host_, factory_->get_plugin_descriptor(factory_, 0)->id);
        EXPECT_NE(plugin, nullptr);
        EXPECT_TRUE(plugin->init(plugin));
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    }
    // Runs the constructor's steps backwards: CLAP wants the plug-in deactivated before it is
    // destroyed, and the entry closed after that.
    ~Instance() {
        if (active_) plugin->deactivate(plugin);
        plugin->destroy(plugin);
        clap_entry.deinit();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void activate() {
        ASSERT_TRUE(plugin->activate(plugin, kRate, 1, kMaxFrames));
        // Set before start_processing, so that the destructor deactivates the plug-in even if that
        // call fails.
        active_ = true;
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
    /// One block of `frames` frames with `in`; appends the stereo output.
    void process(const Events& in, uint32_t frames, Events* out = nullptr) {
        std::vector<float> l(frames, 7.0f), r(frames, 7.0f);  // the plug-in must write every frame
        float* channels[2] = {l.data(), r.data()};
        clap_audio_buffer_t buffer{};
        buffer.data32 = channels;
        buffer.channel_count = 2;
        // Gives the plug-in a valid output list when the caller passes none; what lands in it is
        // dropped.
        Events discard;
        clap_process_t block{};
        block.frames_count = frames;
        block.audio_outputs = &buffer;
        block.audio_outputs_count = 1;
        block.in_events = in.input();
        block.out_events = out ? out->output() : discard.output();
        block.transport = transport;
        ASSERT_EQ(plugin->process(plugin, &block), CLAP_PROCESS_CONTINUE);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    double value(clap_id id) const {
        double v = -1.0;
        EXPECT_TRUE(params->get_value(plugin, id, &v));
        return v;
    }
    std::string saveState() const {
        std::string bytes;
        const clap_ostream_t stream{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                        static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data),
                                                                                  size);
                                        return static_cast<int64_t>(size);
                                    }};
        EXPECT_TRUE(state->save(plugin, &stream));
        return bytes;
    }
    /// Hands `bytes` over in pieces of at most `piece` bytes.
    bool loadState(const std::string& bytes, size_t piece = 4096) const {
        struct Source {
            const std::string* bytes;
            size_t at, piece;
        } source{&bytes, 0, piece};
        const clap_istream_t stream{&source, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                        auto* from = static_cast<Source*>(s->ctx);
                                        const size_t n = std::min<size_t>(
                                            {from->bytes->size() - from->at, static_cast<size_t>(size), from->piece});
                                        std::memcpy(data, from->bytes->data() + from->at, n);
                                        from->at += n;
                                        return static_cast<int64_t>(n);
                                    }};
        return state->load(plugin, &stream);
    }

    const clap_plugin_t* plugin = nullptr;
    /// The transport the next blocks carry (none when null).
    const clap_event_transport_t* transport = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    // Grow with each block and are not cleared here: two blocks of 512 frames leave 1024 samples
    // in each.
    std::vector<float> left, right;

private:
    // As a member it is constructed before the constructor's body makes the plug-in, and destroyed
    // after the destructor's body has ended it.
    testsupport::GlobalsSnapshot globals_;
    clap_host_t host_;
    const clap_plugin_factory_t* factory_ = nullptr;
    bool active_ = false;
};

}  // namespace claptest
