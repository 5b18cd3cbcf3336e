/*
 * Finds one LV2 plug-in in a bundle through lilv, instantiates it, plays songs through it and can
 * open its X11 user interface. The calls go load, activate, then openUi, applyPreset, the state
 * calls or renderSong, and unload undoes them in reverse. Every control port is connected to the
 * value field of its Port record, so presets, ramps, the UI and callers change a parameter by
 * writing that field before the next run. Atoms travel through two fixed buffers, and work the
 * plug-in schedules is queued and run between blocks on the same thread.
 */
#include "tools/host/Lv2Host.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "tools/host/HostOs.h"

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The URID map of the host: every URI gets the next number.
struct UridMap {
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID map(const char* uri) {
        const auto at = ids.find(uri);
        if (at != ids.end()) return at->second;
        uris.emplace_back(uri);
        // Read after the append, so the first URI gets 1 and the second 2. 0 is never handed out,
        // as LV2 reserves it for no URID.
        const LV2_URID id = static_cast<LV2_URID>(uris.size());
        ids.emplace(uri, id);
        return id;
    }
    const char* unmap(LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }
};

// The size of each of the two atom buffers, in and out. It has to stay a multiple of 8, since load
// allocates them as kAtomBufferBytes / 8 = 8192 words of 64 bits. Half of it is also the limit for
// atoms queued by the UI.
constexpr size_t kAtomBufferBytes = 65536;

}  // namespace

// The whole state behind LoadedLv2. The feature records, the plug-in and the UI all hold pointers
// into this object, so it must stay at one address: copying or moving it would leave them pointing
// into the old one.
struct LoadedLv2::Impl {
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    UridMap urids;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    LV2_Worker_Schedule schedule{};
    std::vector<std::vector<uint8_t>> workRequests;
    std::vector<std::vector<uint8_t>> workResponses;
    int32_t maxBlock = 4096;
    int32_t nominalBlock = 256;
    LV2_Options_Option options[3]{};
    LV2_Feature mapFeature{}, unmapFeature{}, scheduleFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;

    // One port as load read it from the plug-in's description. For a control port, value is the
    // live storage the instance reads or writes, so the ports vector must not grow or shrink while
    // an instance exists.
    struct Port {
        std::string symbol, name;
        bool input = false, audio = false, control = false, atom = false;
        float minimum = 0, maximum = 1, value = 0;
    };
    std::vector<Port> ports;
    std::vector<std::vector<float>> audioBuffers;  // per port (audio ports only)
    std::vector<uint64_t> atomIn, atomOut;         // 8-byte aligned sequences
    int64_t controlInPort = -1, notifyPort = -1;

    // The user interface.
    void* uiLibrary = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* uiIdle = nullptr;
    LV2UI_Resize uiResize{};
    LV2UI_Touch uiTouch{};
    uint32_t uiWidth = 0, uiHeight = 0;
    std::vector<uint8_t> uiEvents;       ///< atoms the UI wrote to the control port, for the next block
    std::vector<float> uiShownValues;    ///< per port: the value the UI was last told
    std::vector<std::vector<uint8_t>> notified;  ///< the notify port's atoms of the last block

    Impl() {
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Impl*>(h)->urids.map(uri); };
        unmap.handle = this;
        unmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Impl*>(h)->urids.unmap(id); };
        schedule.handle = this;
        // Only copies the request. The work itself waits for runWorker, which the block loops call
        // after each run, so nothing slow happens inside the plug-in's run call.
        schedule.schedule_work = [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            static_cast<Impl*>(h)->workRequests.emplace_back(p, p + size);
            return LV2_WORKER_SUCCESS;
        };
        mapFeature = {LV2_URID__map, &map};
        unmapFeature = {LV2_URID__unmap, &unmap};
        scheduleFeature = {LV2_WORKER__schedule, &schedule};
        optionsFeature = {LV2_OPTIONS__options, options};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        // The list ends with null, as LV2 requires. Offering boundedBlockLength is a promise that
        // no run exceeds maxBlock, which renderSong and idleUi keep by taking the smaller of their
        // block and maxBlock.
        features = {&mapFeature, &unmapFeature, &scheduleFeature, &optionsFeature, &boundedFeature, nullptr};
    }

    LV2_URID id(const char* uri) { return urids.map(uri); }

    /// What the UI wrote to the control port, at the block's start.
    void forgeUiEvents(LV2_Atom_Forge& forge) {
        for (size_t at = 0; at + sizeof(LV2_Atom) <= uiEvents.size();) {
            const auto* atom = reinterpret_cast<const LV2_Atom*>(uiEvents.data() + at);
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_write(&forge, atom, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size));
            // Steps over the padding that the write callback added: an atom with a 13 byte body
            // takes 8 + 13 = 21 bytes, rounded up to 24.
            at += (sizeof(LV2_Atom) + atom->size + 7) & ~size_t(7);
        }
        uiEvents.clear();
    }

    /// The notify port's messages and the control values that changed, to the UI.
    void deliverToUi() {
        if (!ui || !uiDescriptor || !uiDescriptor->port_event) return;
        if (notifyPort >= 0) {
            const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(atomOut.data());
            // The buffer was marked as a chunk before the run, so the type is a sequence only when
            // the plug-in wrote one. Without this check the leftovers of a silent port would be
            // read as events.
            if (seq->atom.type == id(LV2_ATOM__Sequence)) {
                LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
                    uiDescriptor->port_event(ui, static_cast<uint32_t>(notifyPort),
                                             static_cast<uint32_t>(sizeof(LV2_Atom) + ev->body.size),
                                             id(LV2_ATOM__eventTransfer), &ev->body);
                }
            }
        }
        for (uint32_t i = 0; i < ports.size() && i < uiShownValues.size(); ++i) {
            if (!ports[i].control || !ports[i].input || uiShownValues[i] == ports[i].value) continue;
            uiShownValues[i] = ports[i].value;
            uiDescriptor->port_event(ui, i, sizeof(float), 0, &ports[i].value);
        }
    }

    /// Runs what the plug-in scheduled, then hands the answers back, as a
    /// host's worker thread and the next block's start would.
    void runWorker() {
        if (!instance || workRequests.empty()) return;
        const auto* worker =
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        if (!worker) {
            workRequests.clear();
            return;
        }
        std::vector<std::vector<uint8_t>> requests;
        // Taking the list over first leaves workRequests empty, so a request queued while work
        // runs waits for the next call instead of changing the vector being walked.
        requests.swap(workRequests);
        for (const auto& r : requests)
            worker->work(lilv_instance_get_handle(instance),
                         [](LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
                             const uint8_t* p = static_cast<const uint8_t*>(data);
                             static_cast<Impl*>(h)->workResponses.emplace_back(p, p + size);
                             return LV2_WORKER_SUCCESS;
                         },
                         this, static_cast<uint32_t>(r.size()), r.data());
        std::vector<std::vector<uint8_t>> responses;
        responses.swap(workResponses);
        for (const auto& r : responses)
            if (worker->work_response)
                worker->work_response(lilv_instance_get_handle(instance), static_cast<uint32_t>(r.size()), r.data());
        if (worker->end_run) worker->end_run(lilv_instance_get_handle(instance));
    }
};

// Compares without case and without trailing slashes, since a bundle is a folder: "/x/Synth.LV2/"
// becomes "/x/synth.lv2" and matches. A bare ".lv2" has nothing before the ending and does not.
bool isLv2Path(const std::string& path) {
    std::string p = lower(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p.size() > 4 && p.compare(p.size() - 4, 4, ".lv2") == 0;
}

LoadedLv2::LoadedLv2() : impl_(new Impl) {}
LoadedLv2::~LoadedLv2() { unload(); }

bool LoadedLv2::load(const std::string& bundle, std::string& error) {
    unload();
    Impl& m = *impl_;
    m.world = lilv_world_new();
    std::string folder = bundle;
    // A bundle URI ends in a slash, and the comparison below needs the same spelling that lilv
    // gives the plug-in's bundle.
    if (folder.empty() || folder.back() != '/') folder += '/';
    // The LV2 vocabularies the system has (the plug-in classes, for info).
    lilv_world_load_specifications(m.world);
    lilv_world_load_plugin_classes(m.world);
    LilvNode* uri = lilv_new_file_uri(m.world, nullptr, folder.c_str());
    lilv_world_load_bundle(m.world, uri);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(m.world);
    LILV_FOREACH (plugins, i, plugins) {
        const LilvPlugin* p = lilv_plugins_get(plugins, i);
        if (lilv_node_equals(lilv_plugin_get_bundle_uri(p), uri)) {
            m.plugin = p;
            break;
        }
    }
    lilv_node_free(uri);
    if (!m.plugin) {
        error = bundle + " holds no LV2 plug-in";
        unload();
        return false;
    }
    LilvNode* audio = lilv_new_uri(m.world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(m.world, LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(m.world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(m.world, LV2_CORE__InputPort);
    const uint32_t count = lilv_plugin_get_num_ports(m.plugin);
    m.ports.assign(count, {});
    m.audioBuffers.assign(count, {});
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(m.plugin, i);
        Impl::Port& p = m.ports[i];
        p.symbol = lilv_node_as_string(lilv_port_get_symbol(m.plugin, port));
        LilvNode* name = lilv_port_get_name(m.plugin, port);
        p.name = name ? lilv_node_as_string(name) : p.symbol;
        lilv_node_free(name);
        p.input = lilv_port_is_a(m.plugin, port, input);
        p.audio = lilv_port_is_a(m.plugin, port, audio);
        p.control = lilv_port_is_a(m.plugin, port, control);
        p.atom = lilv_port_is_a(m.plugin, port, atom);
        if (p.control) {
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range(m.plugin, port, &def, &min, &max);
            if (min) p.minimum = lilv_node_as_float(min);
            if (max) p.maximum = lilv_node_as_float(max);
            // The default seeds the value the port will be connected to; a port without one starts
            // at its minimum, and without a range that is 0.
            p.value = def ? lilv_node_as_float(def) : p.minimum;
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
        }
        // Just the first atom port of each direction gets a role, by the test for a negative
        // index.
        if (p.atom && p.input && m.controlInPort < 0) m.controlInPort = i;
        if (p.atom && !p.input && m.notifyPort < 0) m.notifyPort = i;
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(atom);
    lilv_node_free(input);
    m.atomIn.assign(kAtomBufferBytes / 8, 0);
    m.atomOut.assign(kAtomBufferBytes / 8, 0);
    return true;
}

// Makes the instance on the first call and then only switches it on; a call while active does
// nothing. The instance outlives deactivate, so later calls keep the rate and block length it was
// made with.
bool LoadedLv2::activate(int sampleRate, int maxFrames) {
    Impl& m = *impl_;
    if (!m.plugin) return false;
    if (m.active) return true;
    if (!m.instance) {
        // Both lengths must be set before the instance is made, as the options point at them and
        // the plug-in may read them while it is being created.
        m.maxBlock = maxFrames;
        m.nominalBlock = maxFrames;
        const LV2_URID intType = m.id(LV2_ATOM__Int);
        m.options[0] = {LV2_OPTIONS_INSTANCE, 0, m.id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &m.maxBlock};
        m.options[1] = {LV2_OPTIONS_INSTANCE, 0, m.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
                        &m.nominalBlock};
        m.options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        m.instance = lilv_plugin_instantiate(m.plugin, sampleRate, m.features.data());
        if (!m.instance) return false;
        for (uint32_t i = 0; i < m.ports.size(); ++i) {
            Impl::Port& p = m.ports[i];
            if (p.control) lilv_instance_connect_port(m.instance, i, &p.value);
            else if (p.audio) {
                m.audioBuffers[i].assign(static_cast<size_t>(maxFrames), 0.0f);
                lilv_instance_connect_port(m.instance, i, m.audioBuffers[i].data());
            } else if (p.atom) {
                lilv_instance_connect_port(m.instance, i, p.input ? m.atomIn.data() : m.atomOut.data());
            } else {
                lilv_instance_connect_port(m.instance, i, nullptr);
            }
        }
    }
    lilv_instance_activate(m.instance);
    m.active = true;
    return true;
}

// Needs an instance, but not an active one. Any failure after the library is open goes through
// closeUi, so a false result leaves no library or descriptor behind.
bool LoadedLv2::openUi(void* parent, std::string& error) {
    Impl& m = *impl_;
    if (!m.instance) {
        error = "the plug-in is not instantiated";
        return false;
    }
    LilvNode* x11 = lilv_new_uri(m.world, LV2_UI__X11UI);
    LilvUIs* uis = lilv_plugin_get_uis(m.plugin);
    std::string uri, binary;
    LILV_FOREACH (uis, i, uis) {
        const LilvUI* candidate = lilv_uis_get(uis, i);
        if (!lilv_ui_is_a(candidate, x11)) continue;
        uri = lilv_node_as_uri(lilv_ui_get_uri(candidate));
        char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(candidate)), nullptr);
        if (path) binary = path;
        lilv_free(path);
        break;
    }
    lilv_uis_free(uis);
    lilv_node_free(x11);
    if (uri.empty() || binary.empty()) {
        error = "the plug-in has no X11 user interface";
        return false;
    }
    m.uiLibrary = hostos::openLibrary(binary, error);
    if (!m.uiLibrary) return false;
    using Entry = const LV2UI_Descriptor* (*)(uint32_t);
    const auto entry = reinterpret_cast<Entry>(hostos::findSymbol(m.uiLibrary, "lv2ui_descriptor"));
    // LV2 numbers the descriptors from 0 and ends them with null. A missing entry function skips
    // the loop, so both cases end in the same error below.
    for (uint32_t i = 0; entry; ++i) {
        const LV2UI_Descriptor* d = entry(i);
        if (!d) break;
        if (d->URI && uri == d->URI) m.uiDescriptor = d;
    }
    if (!m.uiDescriptor) {
        error = binary + " has no descriptor for " + uri;
        closeUi();
        return false;
    }
    m.uiResize.handle = &m;
    m.uiResize.ui_resize = [](LV2UI_Feature_Handle h, int width, int height) {
        Impl& self = *static_cast<Impl*>(h);
        self.uiWidth = static_cast<uint32_t>(std::max(width, 0));
        self.uiHeight = static_cast<uint32_t>(std::max(height, 0));
        return 0;
    };
    m.uiTouch.handle = &m;
    m.uiTouch.touch = [](LV2UI_Feature_Handle, uint32_t, bool) {};
    const LV2_Feature parentFeature{LV2_UI__parent, parent};
    const LV2_Feature resizeFeature{LV2_UI__resize, &m.uiResize};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature touchFeature{LV2_UI__touch, &m.uiTouch};
    const LV2_Feature* features[] = {&m.mapFeature, &m.unmapFeature, &parentFeature, &resizeFeature,
                                     &idleFeature,  &touchFeature,   nullptr};
    char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(m.plugin)), nullptr);
    LV2UI_Widget widget = nullptr;
    m.ui = m.uiDescriptor->instantiate(
        m.uiDescriptor, lilv_node_as_uri(lilv_plugin_get_uri(m.plugin)), bundle ? bundle : "",
        [](LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
            Impl& self = *static_cast<Impl*>(controller);
            if (port >= self.ports.size() || !buffer) return;
            // Protocol 0 is a plain float for a control port. uiShownValues takes the same value
            // so that deliverToUi does not echo the UI's own change back; the size test there
            // matters because the UI may write while it is still being instantiated, before that
            // vector is filled.
            if (protocol == 0 && size == sizeof(float) && self.ports[port].control && self.ports[port].input) {
                self.ports[port].value = *static_cast<const float*>(buffer);
                if (port < self.uiShownValues.size()) self.uiShownValues[port] = self.ports[port].value;
            } else if (protocol == self.id(LV2_ATOM__eventTransfer) && static_cast<int64_t>(port) == self.controlInPort &&
                       size >= sizeof(LV2_Atom) && self.uiEvents.size() + size + 8 < kAtomBufferBytes / 2) {
                // Queued for the next block rather than applied now. The limit keeps the queue
                // under 32768 bytes, half the input buffer, so there is room left for the
                // transport and the notes; a message that would pass it is dropped.
                const uint8_t* p = static_cast<const uint8_t*>(buffer);
                self.uiEvents.insert(self.uiEvents.end(), p, p + size);
                self.uiEvents.resize((self.uiEvents.size() + 7) & ~size_t(7));
            }
        },
        &m, &widget, features);
    lilv_free(bundle);
    if (!m.ui) {
        error = "the user interface could not be instantiated";
        closeUi();
        return false;
    }
    m.uiIdle = m.uiDescriptor->extension_data
                   ? static_cast<const LV2UI_Idle_Interface*>(m.uiDescriptor->extension_data(LV2_UI__idleInterface))
                   : nullptr;
    // The UI learns every control value, as hosts tell it when it opens.
    m.uiShownValues.assign(m.ports.size(), 0.0f);
    for (uint32_t i = 0; i < m.ports.size(); ++i)
        if (m.ports[i].control && m.ports[i].input) {
            m.uiShownValues[i] = m.ports[i].value;
            m.uiDescriptor->port_event(m.ui, i, sizeof(float), 0, &m.ports[i].value);
        }
    return true;
}

// Answers false until the UI has asked for a size above zero in both directions, and in that case
// leaves width and height untouched.
bool LoadedLv2::uiSize(uint32_t& width, uint32_t& height) const {
    if (!impl_->ui || impl_->uiWidth == 0 || impl_->uiHeight == 0) return false;
    width = impl_->uiWidth;
    height = impl_->uiHeight;
    return true;
}

// Keeps the plug-in running while no song plays: one short block is run, its sound is dropped, and
// messages pass between plug-in and UI. Without the run, what the UI wrote would stay in the
// queue.
void LoadedLv2::idleUi() {
    Impl& m = *impl_;
    if (m.instance && m.active && m.controlInPort >= 0) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &m.map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(m.atomIn.data()), kAtomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        m.forgeUiEvents(forge);
        lv2_atom_forge_pop(&forge, &sequence);
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(m.atomOut.data());
        // Announces the room for the answer: 65536 - 8 = 65528 bytes after the atom header. It is
        // redone before every run because the plug-in overwrites it with its sequence.
        notify->atom.type = m.id(LV2_ATOM__Chunk);
        notify->atom.size = kAtomBufferBytes - sizeof(LV2_Atom);
        const uint32_t frames = static_cast<uint32_t>(std::min(256, m.maxBlock));
        for (uint32_t i = 0; i < m.ports.size(); ++i)
            if (m.ports[i].audio && !m.ports[i].input) {
                if (m.audioBuffers[i].size() < frames) m.audioBuffers[i].assign(frames, 0.0f);
                // renderSong leaves the outputs connected to buffers it got from its local
                // BlockOutput, so they are pointed back at the ones this object owns.
                lilv_instance_connect_port(m.instance, i, m.audioBuffers[i].data());
            }
        lilv_instance_run(m.instance, frames);
        m.runWorker();
        m.deliverToUi();
    }
    if (m.ui && m.uiIdle && m.uiIdle->idle) m.uiIdle->idle(m.ui);
}

// Cleanup has to run before the library closes, because the descriptor and its functions live in
// that library; the pointers are cleared for the same reason. It may be called with no UI open or
// with one half made, and then does just the steps that apply.
void LoadedLv2::closeUi() {
    Impl& m = *impl_;
    if (m.ui && m.uiDescriptor && m.uiDescriptor->cleanup) m.uiDescriptor->cleanup(m.ui);
    m.ui = nullptr;
    m.uiDescriptor = nullptr;
    m.uiIdle = nullptr;
    if (m.uiLibrary) hostos::closeLibrary(m.uiLibrary);
    m.uiLibrary = nullptr;
}

void LoadedLv2::deactivate() {
    Impl& m = *impl_;
    if (m.instance && m.active) lilv_instance_deactivate(m.instance);
    m.active = false;
}

// Takes things down in the reverse of their making: the UI first, as it talks to the instance,
// then the instance, and the world last, since plugin points into it. Each pointer is nulled, so a
// second call finds nothing left to free.
void LoadedLv2::unload() {
    if (!impl_) return;
    Impl& m = *impl_;
    closeUi();
    deactivate();
    if (m.instance) lilv_instance_free(m.instance);
    m.instance = nullptr;
    m.plugin = nullptr;
    if (m.world) lilv_world_free(m.world);
    m.world = nullptr;
    m.ports.clear();
    m.controlInPort = m.notifyPort = -1;
}

int64_t LoadedLv2::controlPort(const std::string& name) const {
    const Impl& m = *impl_;
    auto isInputControl = [&](int64_t i) {
        return i >= 0 && i < static_cast<int64_t>(m.ports.size()) && m.ports[i].control && m.ports[i].input;
    };
    long number;
    if (parseInt(name, number)) {
        // A number counts the control inputs, as the parameters of the other formats.
        long k = 0;
        // k advances just on control inputs, as the && stops before it on other ports. With ports
        // audio, control, atom, control, the number 1 finds port 3; a negative or too large one
        // finds none and is not tried as a name.
        for (size_t i = 0; i < m.ports.size(); ++i)
            if (isInputControl(static_cast<int64_t>(i)) && k++ == number) return static_cast<int64_t>(i);
        return -1;
    }
    for (size_t i = 0; i < m.ports.size(); ++i)
        if (isInputControl(static_cast<int64_t>(i)) &&
            (lower(m.ports[i].symbol) == lower(name) || lower(m.ports[i].name) == lower(name)))
            return static_cast<int64_t>(i);
    // The table is the last resort, for names it knows that the ports do not list. The symbol must
    // equal the row's key, so a plug-in with a different parameter set is not matched by accident.
    const int32_t id = param::idForName(name);
    const ParameterInfo* row = id >= 0 ? param::find(id) : nullptr;
    if (!row) return -1;
    for (size_t i = 0; i < m.ports.size(); ++i)
        if (isInputControl(static_cast<int64_t>(i)) && m.ports[i].symbol == row->key) return static_cast<int64_t>(i);
    return -1;
}

double LoadedLv2::realValue(uint32_t port, double value) const {
    const Impl& m = *impl_;
    if (port >= m.ports.size()) return value;
    const int32_t id = param::idForName(m.ports[port].symbol);
    const ParameterInfo* row = id >= 0 ? param::find(id) : nullptr;
    if (row && m.ports[port].symbol == row->key) {
        float target = 0.0f;
        return Parameter(*row, &target).valueFor(static_cast<float>(value));
    }
    // Linear where the table has no row for the symbol: with a range of 20 to 220, 0.5 gives 20 +
    // 0.5 * 200 = 120. Values outside 0 to 1 are not clamped here.
    return m.ports[port].minimum + value * (m.ports[port].maximum - m.ports[port].minimum);
}

// Refuses anything but a control input. The value is not clamped to the port's range, and the
// plug-in sees it at its next run.
bool LoadedLv2::setControl(uint32_t port, float value) {
    Impl& m = *impl_;
    if (port >= m.ports.size() || !m.ports[port].control || !m.ports[port].input) return false;
    m.ports[port].value = value;
    return true;
}

// The wish can be a number from 1, a preset's URI, or its label without case. Port values go
// through the callback into the Port records, and lilv hands the rest of the state to the plug-in
// itself.
bool LoadedLv2::applyPreset(const std::string& which, std::string& error) {
    Impl& m = *impl_;
    if (!m.plugin || !m.instance) {
        error = "the plug-in is not instantiated";
        return false;
    }
    LilvNode* presetClass = lilv_new_uri(m.world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(m.world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(m.plugin, presetClass);
    std::vector<std::string> uris;
    std::string found;
    LILV_FOREACH (nodes, i, presets) uris.emplace_back(lilv_node_as_uri(lilv_nodes_get(presets, i)));
    std::sort(uris.begin(), uris.end());
    long number;
    // Numbers count the sorted URIs, as lv2Info prints them, so "2" is uris[1]. One out of range
    // leaves found empty and is still tried as a URI or label.
    if (parseInt(which, number) && number >= 1 && number <= static_cast<long>(uris.size())) found = uris[number - 1];
    for (const std::string& uri : uris) {
        if (!found.empty()) break;
        if (uri == which) found = uri;
        LilvNode* node = lilv_new_uri(m.world, uri.c_str());
        LilvNode* name = lilv_world_get(m.world, node, label, nullptr);
        if (name && lower(lilv_node_as_string(name)) == lower(which)) found = uri;
        lilv_node_free(name);
        lilv_node_free(node);
    }
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    if (found.empty()) {
        error = "no preset " + which;
        return false;
    }
    LilvNode* node = lilv_new_uri(m.world, found.c_str());
    // The preset's own file must be read before a state can be made from it, since the bundle's
    // manifest usually just points to it.
    lilv_world_load_resource(m.world, node);
    LilvState* state = lilv_state_new_from_world(m.world, &m.map, node);
    lilv_node_free(node);
    if (!state) {
        error = "the preset " + found + " cannot be read";
        return false;
    }
    lilv_state_restore(
        state, m.instance,
        [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
            Impl& self = *static_cast<Impl*>(data);
            float v = 0.0f;
            // Converted by type, because a preset may hold a port value as float, double or int:
            // an int 3 arrives as 3.0. Other types leave the port as it is.
            if (type == self.id(LV2_ATOM__Float) && size == sizeof(float)) v = *static_cast<const float*>(value);
            else if (type == self.id(LV2_ATOM__Double) && size == sizeof(double)) v = static_cast<float>(*static_cast<const double*>(value));
            else if (type == self.id(LV2_ATOM__Int) && size == sizeof(int32_t)) v = static_cast<float>(*static_cast<const int32_t*>(value));
            else return;
            for (Impl::Port& p : self.ports)
                if (p.control && p.input && p.symbol == symbol) p.value = v;
        },
        &m, 0, m.features.data());
    lilv_state_free(state);
    return true;
}

bool LoadedLv2::saveState(std::vector<char>& bytes) {
    Impl& m = *impl_;
    if (!m.instance) return false;
    const auto* state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(m.instance, LV2_STATE__interface));
    if (!state) return false;
    bytes.clear();
    struct Sink {
        std::vector<char>* bytes;
        LV2_URID string;
        bool stored = false;
    } sink{&bytes, m.id(LV2_ATOM__String)};
    const LV2_State_Status status = state->save(
        lilv_instance_get_handle(m.instance),
        [](LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t type, uint32_t) {
            Sink& s = *static_cast<Sink*>(h);
            if (s.stored) return LV2_STATE_ERR_UNKNOWN;  // one property is all this host keeps
            const char* p = static_cast<const char*>(value);
            // Copied at once, since the value belongs to the plug-in. The four bytes of "abc" with
            // its zero end up as three in the result.
            s.bytes->assign(p, p + size);
            // A string's terminating zero is the atom's, not the text's.
            if (type == s.string && !s.bytes->empty() && s.bytes->back() == 0) s.bytes->pop_back();
            s.stored = true;
            return LV2_STATE_SUCCESS;
        },
        &sink, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, m.features.data());
    return status == LV2_STATE_SUCCESS && sink.stored;
}

// The counterpart of saveState, which keeps no key or type: whatever key the plug-in asks for, it
// gets this text as a string atom.
bool LoadedLv2::loadState(const std::vector<char>& bytes) {
    Impl& m = *impl_;
    if (!m.instance) return false;
    const auto* state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(m.instance, LV2_STATE__interface));
    if (!state) return false;
    struct Source {
        std::vector<char> text;
        LV2_URID string;
    } source{bytes, m.id(LV2_ATOM__String)};
    // Puts back the terminating zero that saveState took off, so three bytes go out as four and
    // the size counts the zero.
    source.text.push_back(0);
    const LV2_State_Status status = state->restore(
        lilv_instance_get_handle(m.instance),
        [](LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
            Source& s = *static_cast<Source*>(h);
            *size = s.text.size();
            *type = s.string;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s.text.data();
        },
        &source, 0, m.features.data());
    return status == LV2_STATE_SUCCESS;
}

// Plays the song from frame 0 to the end of the tail, one block at a time. Each round builds the
// input sequence, announces the output room, runs the plug-in, then passes on worker answers, UI
// messages and the sound, in that order.
bool LoadedLv2::renderSong(const MidiFile& song, const RenderOptions& options, RenderResult& result,
                           std::string& error) {
    Impl& m = *impl_;
    if (!m.instance || !m.active) {
        error = "the LV2 plug-in is not active";
        return false;
    }
    std::vector<uint32_t> outs;
    for (uint32_t i = 0; i < m.ports.size(); ++i)
        if (m.ports[i].audio && !m.ports[i].input) outs.push_back(i);
    if (outs.empty() || m.controlInPort < 0) {
        error = "the LV2 plug-in has no audio output or no control input";
        return false;
    }
    const int rate = options.sampleRate;
    // Never longer than the length the instance was made for, even if the options ask for more:
    // 1024 asked and 512 promised gives 512.
    const int block = std::min(options.blockSize, m.maxBlock);
    SongSchedule schedule(song, rate, options.tailSeconds);
    const int64_t total = schedule.totalFrames();
    BlockOutput output(static_cast<int>(outs.size()), options, total, result);

    const LV2_URID chunkType = m.id(LV2_ATOM__Chunk);
    const LV2_URID midiType = m.id(LV2_MIDI__MidiEvent), position = m.id(LV2_TIME__Position);
    const LV2_URID bpmKey = m.id(LV2_TIME__beatsPerMinute), speedKey = m.id(LV2_TIME__speed);
    const LV2_URID beatKey = m.id(LV2_TIME__beat), frameKey = m.id(LV2_TIME__frame);
    const LV2_URID beatUnitKey = m.id(LV2_TIME__beatUnit);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &m.map);
    std::vector<SongSchedule::Event> blockEvents;
    double lastTempo = -1.0;
    for (int64_t pos = 0; pos < total; pos += block) {
        // The last block is cut to what is left: 1000 frames in blocks of 256 run as 256, 256, 256
        // and 232.
        const int n = static_cast<int>(std::min<int64_t>(block, total - pos));
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(m.atomIn.data()), kAtomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        // The transport (tempo, position in quarters, playing) when its tempo
        // changes and at the start, as hosts send it: the plug-in carries
        // the position on by the frames it plays.
        const double seconds = static_cast<double>(pos) / rate;
        const double tempo = song.bpmAt(seconds);
        if (tempo != lastTempo) {
            lastTempo = tempo;
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &frame, 0, position);
            lv2_atom_forge_key(&forge, frameKey);
            lv2_atom_forge_long(&forge, pos);
            lv2_atom_forge_key(&forge, speedKey);
            lv2_atom_forge_float(&forge, 1.0f);
            lv2_atom_forge_key(&forge, bpmKey);
            lv2_atom_forge_float(&forge, static_cast<float>(tempo));
            lv2_atom_forge_key(&forge, beatUnitKey);
            // A beat unit of 4 makes the beat a quarter note, so quartersAt can go out as the beat
            // without conversion.
            lv2_atom_forge_int(&forge, 4);
            lv2_atom_forge_key(&forge, beatKey);
            lv2_atom_forge_double(&forge, song.quartersAt(seconds));
            lv2_atom_forge_pop(&forge, &frame);
        }
        // Before the notes, because these atoms carry frame 0 and a sequence must not go back in
        // time.
        m.forgeUiEvents(forge);
        // Ramps move once per block, as a control port holds one value for a whole run. A ramp
        // whose id is not a control input has no effect, since setControl refuses it.
        for (const ParameterRamp& ramp : options.ramps)
            setControl(static_cast<uint32_t>(ramp.id),
                       static_cast<float>(realValue(static_cast<uint32_t>(ramp.id), ramp.at(pos, total))));
        schedule.eventsOfBlock(pos, n, blockEvents);
        for (const SongSchedule::Event& e : blockEvents) {
            lv2_atom_forge_frame_time(&forge, e.offset);
            // The atom's announced size and the bytes written must agree, hence the same limit of
            // 3 in both lines; the longest channel message, such as a note on, is 3 bytes.
            lv2_atom_forge_atom(&forge, static_cast<uint32_t>(std::min<int>(e.event->size, 3)), midiType);
            lv2_atom_forge_write(&forge, e.event->data, static_cast<uint32_t>(std::min<int>(e.event->size, 3)));
        }
        lv2_atom_forge_pop(&forge, &sequence);
        result.eventsSent += static_cast<long>(blockEvents.size());
        // The notify port's capacity, as hosts announce it before each block.
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(m.atomOut.data());
        notify->atom.type = chunkType;
        notify->atom.size = kAtomBufferBytes - sizeof(LV2_Atom);
        float** buffers = output.clear(n);
        for (size_t c = 0; c < outs.size(); ++c) lilv_instance_connect_port(m.instance, outs[c], buffers[c]);
        lilv_instance_run(m.instance, static_cast<uint32_t>(n));
        m.runWorker();
        m.deliverToUi();
        output.keep(n);
        result.frames += n;
        ++result.blocks;
    }
    return true;
}

// --- info -----------------------------------------------------------------------------------------

int lv2Info(const std::string& path) {
    LoadedLv2 lv2;
    std::string error;
    if (!lv2.load(path, error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    LoadedLv2::Impl& m = *lv2.impl_;
    const LilvPlugin* p = m.plugin;
    std::printf("format: LV2\n");
    std::printf("uri: %s\n", lilv_node_as_uri(lilv_plugin_get_uri(p)));
    LilvNode* name = lilv_plugin_get_name(p);
    std::printf("effect name: %s\n", name ? lilv_node_as_string(name) : "");
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(p);
    std::printf("vendor: %s\n", author ? lilv_node_as_string(author) : "");
    lilv_node_free(author);
    std::printf("class: %s\n", lilv_node_as_string(lilv_plugin_class_get_label(lilv_plugin_get_class(p))));
    LilvNodes* data = lilv_plugin_get_extension_data(p);
    LILV_FOREACH (nodes, i, data) std::printf("extension %s\n", lilv_node_as_uri(lilv_nodes_get(data, i)));
    lilv_nodes_free(data);
    LilvUIs* uis = lilv_plugin_get_uis(p);
    LILV_FOREACH (uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        const LilvNodes* classes = lilv_ui_get_classes(ui);
        std::printf("ui: %s (%s)\n", lilv_node_as_uri(lilv_ui_get_uri(ui)),
                    lilv_nodes_size(classes) ? lilv_node_as_uri(lilv_nodes_get_first(classes)) : "");
    }
    lilv_uis_free(uis);
    long parameters = 0;
    for (size_t i = 0; i < m.ports.size(); ++i) {
        const LoadedLv2::Impl::Port& port = m.ports[i];
        // Control inputs are numbered from 0 in port order, the same count controlPort uses, so a
        // printed number can be given back as a parameter name. The value printed as default is
        // still the one load set, as nothing has run yet.
        if (port.control && port.input) {
            std::printf("parameter %ld: port %zu symbol \"%s\" name \"%s\" range %g..%g default %g\n", parameters, i,
                        port.symbol.c_str(), port.name.c_str(), port.minimum, port.maximum, port.value);
            ++parameters;
        } else {
            std::printf("port %zu: %s %s \"%s\"\n", i, port.input ? "input" : "output",
                        port.audio ? "audio" : port.atom ? "atom" : "other", port.symbol.c_str());
        }
    }
    std::printf("parameters: %ld\n", parameters);
    LilvNode* presetClass = lilv_new_uri(m.world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(p, presetClass);
    std::printf("presets: %u\n", lilv_nodes_size(presets));
    LilvNode* label = lilv_new_uri(m.world, LILV_NS_RDFS "label");
    std::vector<std::pair<std::string, std::string>> listed;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        LilvNode* text = lilv_world_get(m.world, preset, label, nullptr);
        listed.emplace_back(lilv_node_as_uri(preset), text ? lilv_node_as_string(text) : "");
        lilv_node_free(text);
    }
    // Pairs sort by URI first, so number i + 1 here is the one applyPreset accepts.
    std::sort(listed.begin(), listed.end());
    for (size_t i = 0; i < listed.size(); ++i)
        std::printf("preset %zu: %s \"%s\"\n", i + 1, listed[i].first.c_str(), listed[i].second.c_str());
    lilv_node_free(label);
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    // saveState needs an instance, which activate makes. If either fails the line is left out and
    // the answer is still 0, because the description was printed.
    if (lv2.activate(44100, 512)) {
        std::vector<char> state;
        if (lv2.saveState(state)) std::printf("state: %zu bytes\n", state.size());
    }
    return 0;
}
