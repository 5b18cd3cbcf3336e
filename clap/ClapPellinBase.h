#pragma once
// The CLAP plug-in object: the instrument core (InstrumentCore) in the CLAP
// interface. The host's calls arrive through the C function tables below and
// become core calls, with CLAP's events turned into the core's own (notes and
// raw MIDI through queueMidi, parameter values as changes stamped with their
// frame); the core reaches the host through InstrumentHost, implemented here
// over the host's extensions.
//
// Parameter values in CLAP are the real values of the parameter table's rows
// (a menu's value is its item number), so stepped parameters are whole
// numbers; the core keeps them normalised, as every format's program text does.
#include <atomic>
#include <cstdint>
#include <memory>

#include <clap/clap.h>

#include "plugin/EmbeddedEditor.h"
#include "plugin/InstrumentCore.h"

class Parameter;

class ClapPellinBase : public InstrumentCore, private InstrumentHost {
public:
    /// The state's first line; what follows it is the bank chunk text.
    static constexpr const char* kStateHeader = "CLAPSTATE 1\n";

    ClapPellinBase(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor, int32_t programCount,
                   int32_t parameterCount, int32_t version);
    ~ClapPellinBase() override;

    /// The table the host calls through; its plugin_data is this object, and
    /// its destroy deletes it.
    const clap_plugin_t* clapPlugin() const { return &plugin_; }

    // --- The host's calls, as the C tables forward them ------------------------------
    /// Finds the host's extensions.
    bool init();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process(const clap_process_t* block);
    const void* extension(const char* id) const;
    void onMainThread();

    uint32_t clapParameterCount();
    bool clapParameterInfo(uint32_t index, clap_param_info_t* info);
    bool clapParameterValue(clap_id id, double* value);
    bool clapValueToText(clap_id id, double value, char* text, uint32_t capacity);
    bool clapTextToValue(clap_id id, const char* text, double* value);
    /// Parameter changes outside a block: applied at once; the editor's and
    /// MIDI learn's changes go out.
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);

    /// The header, then the bank chunk text.
    bool saveState(const clap_ostream_t* stream);
    /// A state saveState wrote, or a VST 2 bank chunk as it is.
    bool loadState(const clap_istream_t* stream);

    /// preset-load: a program file (the discovery's location) into the
    /// current program, as the editor's Load Program reads it; the host is
    /// told that it loaded, or why not.
    bool loadPreset(uint32_t locationKind, const char* location, const char* loadKey);

    uint32_t tailFrames();
    /// The voices the instrument plays now and at most; false when it does not say.
    virtual bool voices(uint32_t& count, uint32_t& capacity);

    // --- The editor (gui and timer-support) ---------------------------------------------
    /// The window system the editor embeds into (CLAP_WINDOW_API_X11 or _WIN32).
    static const char* windowApi();
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiSize(uint32_t* width, uint32_t* height);
    /// The host's scale: the editor follows it unless the user picked a zoom.
    bool guiSetScale(double scale);
    bool guiSetParent(const clap_window_t* window);
    void onTimer(clap_id timer);

protected:
    /// Called by the product's constructor: the gui extension is offered from then on.
    void setEditorWindow(std::unique_ptr<EmbeddedEditor> window) { editor_ = std::move(window); }

private:
    // --- InstrumentHost over the host's extensions -----------------------------------
    void parameterAutomated(int32_t index, float value) override;
    void parameterGestureBegins(int32_t index) override;
    void parameterGestureEnds(int32_t index) override;
    void displayChanged() override;
    /// The tempo of the block being processed, from its transport event.
    bool hostTempo(double& beatsPerMinute) override;
    bool hostTransport(bool& playing, bool& hasPosition, double& quarters) override;
    /// MIDI program changes wait for the main thread, which the host runs on
    /// request (on_main_thread).
    bool instrumentResumed() override { return host_ && host_->request_callback; }
    void programChangeWaiting() override;
    void editorValueChanged(int32_t tag, float value) override;
    /// Asks the host (its gui extension) for the new size.
    bool resizeEditor(int32_t width, int32_t height) override;
    int32_t instrumentVersion() override { return version_; }

    /// The record of CLAP id `id`; null outside the table.
    const Parameter* record(clap_id id);
    /// Turns the block's input events into core calls, in their order.
    void readEvents(const clap_input_events_t* in, bool inBlock);
    /// The editor's and learned controllers' changes since the last call.
    void writeEvents(const clap_output_events_t* out);
    /// In debug builds: the call runs on the host's main (or audio) thread.
    void expectMainThread() const;
    void expectAudioThread() const;

    clap_plugin_t plugin_;
    const clap_host_t* host_;
    const clap_host_params_t* hostParams_ = nullptr;
    const clap_host_thread_check_t* hostThreads_ = nullptr;
    const clap_host_gui_t* hostGui_ = nullptr;
    const clap_host_timer_support_t* hostTimers_ = nullptr;
    const clap_host_preset_load_t* hostPresetLoad_ = nullptr;
    std::unique_ptr<EmbeddedEditor> editor_;
    bool guiCreated_ = false;
    bool guiOpen_ = false;
    clap_id timer_ = CLAP_INVALID_ID;
    const clap_event_transport_t* transport_ = nullptr;  ///< during process only
    int32_t version_;
    std::atomic<bool> inBlock_{false};
    std::atomic<bool> rescanPending_{false};

    /// A user's change waiting to go out as output events: per parameter,
    /// which of gesture begin, value and gesture end are due, and the value.
    /// Any thread sets them (lock-free); process or flush sends and clears.
    enum Outgoing : uint32_t { kBegin = 1, kValue = 2, kEnd = 4 };
    struct OutgoingChange {
        std::atomic<uint32_t> due{0};
        std::atomic<float> value{0.0f};
    };
    static constexpr int32_t kMaxOutgoing = 256;
    OutgoingChange outgoing_[kMaxOutgoing];
    std::atomic<bool> anyOutgoing_{false};  ///< raised after a change is marked: most blocks skip the scan
    void markOutgoing(int32_t index, uint32_t what);
};
