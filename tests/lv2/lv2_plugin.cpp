// The LV2 plug-in driven as a host drives it: through lv2_descriptor and its
// extensions, with a URID map, a worker run between blocks and atom
// sequences built here; and its bundle's description read through lilv.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "support/GlobalsScope.h"
#include "support/TempFolder.h"
#include "editor/Editor.h"
#include "gui/FrameBackend.h"
#include "tolvane/TolvaneLv2Ui.h"
#include "tolvane/entry/lv2_main.cpp"

namespace {

using namespace lv2protocol;

/// A host of one instance: features, ports and the worker, run synchronously.
class Host {
public:
    Host() {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) {
            auto& ids = static_cast<Host*>(h)->ids_;
            const auto at = ids.find(uri);
            return at != ids.end() ? at->second : ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
        };
        schedule_.handle = this;
        schedule_.schedule_work = [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
            const auto* p = static_cast<const uint8_t*>(data);
            static_cast<Host*>(h)->work_.emplace_back(p, p + size);
            return LV2_WORKER_SUCCESS;
        };
        features_ = {&mapFeature_, &scheduleFeature_, nullptr};
        descriptor_ = lv2_descriptor(0);
        handle_ = descriptor_->instantiate(descriptor_, 44100.0, "", features_.data());
        urids_.map(map_);
        controls_.assign(param::kParameterCount, 0.0f);
        for (int32_t i = 0; i < param::kParameterCount; ++i) {
            const Parameter* p = instance().getParameterRecord(i);
            controls_[i] = p->valueFor(instance().parameterValue(i));  // the ports' defaults
            descriptor_->connect_port(handle_, kFirstParameterPort + i, &controls_[i]);
        }
        descriptor_->connect_port(handle_, kControlPort, control_.data());
        descriptor_->connect_port(handle_, kNotifyPort, notify_.data());
        descriptor_->connect_port(handle_, kLeftPort, left_.data());
        descriptor_->connect_port(handle_, kRightPort, right_.data());
        descriptor_->activate(handle_);
        lv2_atom_forge_init(&forge_, &map_);
        startSequence();
    }
    ~Host() {
        descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    TolvaneLv2& instance() { return *static_cast<TolvaneLv2*>(handle_); }
    LV2_Handle handle() { return handle_; }
    const Urids& urids() const { return urids_; }
    LV2_Atom_Forge* forge() { return &forge_; }
    float& control(int32_t id) { return controls_[id]; }
    const float* left() const { return left_.data(); }

    void midi(int64_t frame, uint8_t a, uint8_t b, uint8_t c) {
        const uint8_t msg[3] = {a, b, c};
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_atom(&forge_, 3, urids_.midiEvent);
        lv2_atom_forge_write(&forge_, msg, 3);
    }
    /// An atom as a user interface's port write brings it.
    void atom(const LV2_Atom* a) {
        lv2_atom_forge_frame_time(&forge_, 0);
        lv2_atom_forge_write(&forge_, a, static_cast<uint32_t>(sizeof(LV2_Atom) + a->size));
    }
    void message(LV2_URID type) {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time(&forge_, 0);
        lv2_atom_forge_object(&forge_, &frame, 0, type);
        lv2_atom_forge_pop(&forge_, &frame);
    }
    /// One block with the events added since the last; then the worker. The
    /// notify port's messages are kept.
    void run(uint32_t frames = 256) {
        if (threaded_) {
            std::vector<std::vector<uint8_t>> answers;
            {
                std::lock_guard<std::mutex> hold(queue_);
                answers.swap(answers_);
            }
            for (const auto& a : answers) instance().workResponse(static_cast<uint32_t>(a.size()), a.data());
        }
        lv2_atom_forge_pop(&forge_, &sequence_);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        out->atom.type = 0;
        out->atom.size = static_cast<uint32_t>(notify_.size() * 8 - sizeof(LV2_Atom));
        descriptor_->run(handle_, frames);
        LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
            const auto* begin = reinterpret_cast<const uint8_t*>(&ev->body);
            notified_.emplace_back(begin, begin + sizeof(LV2_Atom) + ev->body.size);
        }
        const auto* worker = static_cast<const LV2_Worker_Interface*>(descriptor_->extension_data(LV2_WORKER__interface));
        std::vector<std::vector<uint8_t>> jobs;
        jobs.swap(work_);
        if (threaded_) {
            // A worker thread takes them; its answers come before the next block.
            std::lock_guard<std::mutex> hold(queue_);
            for (auto& job : jobs) jobs_.push_back(std::move(job));
            jobs.clear();
        }
        for (const auto& job : jobs)
            worker->work(handle_,
                         [](LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
                             static_cast<Host*>(h)->instance().workResponse(size, data);
                             return LV2_WORKER_SUCCESS;
                         },
                         this, static_cast<uint32_t>(job.size()), job.data());
        startSequence();
    }
    /// The objects of type `type` the notify port carried.
    std::vector<const LV2_Atom_Object*> notified(LV2_URID type) const {
        std::vector<const LV2_Atom_Object*> found;
        for (const auto& atom : notified_) {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom.data());
            if (object->atom.type == urids_.atomObject && object->body.otype == type) found.push_back(object);
        }
        return found;
    }
    void clearNotified() { notified_.clear(); }
    /// From now on the worker runs on the thread that calls work(), as hosts run it.
    void threadedWorker() { threaded_ = true; }
    /// The worker thread's turn: what was scheduled, answered for the next block.
    void work() {
        std::vector<std::vector<uint8_t>> jobs;
        {
            std::lock_guard<std::mutex> hold(queue_);
            jobs.swap(jobs_);
        }
        const auto* worker = static_cast<const LV2_Worker_Interface*>(descriptor_->extension_data(LV2_WORKER__interface));
        for (const auto& job : jobs)
            worker->work(handle_,
                         [](LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
                             auto& self = *static_cast<Host*>(h);
                             std::lock_guard<std::mutex> hold(self.queue_);
                             self.answers_.emplace_back(static_cast<const uint8_t*>(data),
                                                        static_cast<const uint8_t*>(data) + size);
                             return LV2_WORKER_SUCCESS;
                         },
                         this, static_cast<uint32_t>(job.size()), job.data());
    }
    const std::vector<std::vector<uint8_t>>& allNotified() const { return notified_; }
    LV2_URID_Map* map() { return &map_; }

private:
    void startSequence() {
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(control_.data()), control_.size() * 8);
        lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
    }
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Worker_Schedule schedule_{};
    LV2_Feature mapFeature_{LV2_URID__map, &map_};
    LV2_Feature scheduleFeature_{LV2_WORKER__schedule, &schedule_};
    std::vector<const LV2_Feature*> features_;
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle handle_ = nullptr;
    Urids urids_{};
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    std::vector<float> controls_;
    std::vector<uint64_t> control_ = std::vector<uint64_t>(8192);
    std::vector<uint64_t> notify_ = std::vector<uint64_t>(8192);
    std::vector<float> left_ = std::vector<float>(4096), right_ = std::vector<float>(4096);
    std::vector<std::vector<uint8_t>> work_;
    std::vector<std::vector<uint8_t>> notified_;
    bool threaded_ = false;
    std::mutex queue_;
    std::vector<std::vector<uint8_t>> jobs_, answers_;
};

float real(InstrumentCore& core, int32_t index) {
    return core.getParameterRecord(index)->valueFor(core.parameterValue(index));
}

std::string stateOf(Host& host) {
    const auto* state = static_cast<const LV2_State_Interface*>(lv2_descriptor(0)->extension_data(LV2_STATE__interface));
    std::string saved;
    state->save(host.handle(),
                [](LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t) {
                    static_cast<std::string*>(h)->assign(static_cast<const char*>(value), size);
                    return LV2_STATE_SUCCESS;
                },
                &saved, 0, nullptr);
    return saved;
}

class Lv2Plugin : public ::testing::Test {
    testsupport::GlobalsSnapshot globals;
};

TEST_F(Lv2Plugin, PortValuesAreTakenWhenTheyChangeAndNotBefore) {
    Host host;
    const float gainBefore = host.instance().parameterValue(param::kGain);
    const float voicesBefore = host.instance().parameterValue(param::kVoices);
    host.run();  // the ports hold what the instance plays: nothing changes
    EXPECT_EQ(host.instance().parameterValue(param::kGain), gainBefore);
    // A changed port: clamped and rounded as its row stores it.
    host.control(param::kGain) = -6.0f;
    host.control(param::kVoices) = 99.0f;
    host.control(param::kCoarse) = 2.4f;
    host.run();
    const Parameter* gain = host.instance().getParameterRecord(param::kGain);
    EXPECT_FLOAT_EQ(gain->valueFor(host.instance().parameterValue(param::kGain)), -6.0f);
    EXPECT_FLOAT_EQ(host.instance().getParameterRecord(param::kVoices)->valueFor(
                        host.instance().parameterValue(param::kVoices)), 16.0f);
    EXPECT_FLOAT_EQ(host.instance().getParameterRecord(param::kCoarse)->valueFor(
                        host.instance().parameterValue(param::kCoarse)), 2.0f);
    (void)voicesBefore;
    // A NaN port is ignored.
    host.control(param::kGain) = NAN;
    host.run();
    EXPECT_FLOAT_EQ(gain->valueFor(host.instance().parameterValue(param::kGain)), -6.0f);
}

TEST_F(Lv2Plugin, MidiProgramChangesLoadOnTheWorker) {
    Host host;
    host.threadedWorker();
    host.midi(0, 0xC0, 5, 0);
    host.midi(9, 0xC0, 7, 0);
    host.run();
    EXPECT_EQ(host.instance().currentProgram(), 0) << "nothing loads in run()";
    host.work();
    EXPECT_EQ(host.instance().currentProgram(), 7) << "the block's latest change";
}

TEST_F(Lv2Plugin, StateRoundTripsAndStalePortsDoNotOverwriteARestoredProgram) {
    std::string saved;
    {
        Host a;
        a.control(param::kGain) = -3.0f;
        a.run();
        a.instance().renameProgram("Mine");
        saved = stateOf(a);
    }
    ASSERT_EQ(saved.compare(0, 11, "LV2STATE 1\n"), 0);
    Host b;
    b.control(param::kGain) = -30.0f;  // what the host's port held before the project loaded
    ASSERT_TRUE(b.instance().restoreStateText(saved.data(), saved.size()));
    b.run();
    const Parameter* gain = b.instance().getParameterRecord(param::kGain);
    EXPECT_FLOAT_EQ(gain->valueFor(b.instance().parameterValue(param::kGain)), -3.0f);
    EXPECT_EQ(b.instance().storedProgramName(), "Mine");
    b.control(param::kGain) = -12.0f;  // a change after that is taken
    b.run();
    EXPECT_FLOAT_EQ(gain->valueFor(b.instance().parameterValue(param::kGain)), -12.0f);
    // The bank chunk alone (a VST 2 library's) is taken; a later version and junk are refused, changing nothing.
    const std::string chunk = saved.substr(11, saved.size() - 12);
    EXPECT_TRUE(b.instance().restoreStateText(chunk.data(), chunk.size()));
    const std::string before = b.instance().saveChunk(false);
    for (const std::string& bad : {std::string("LV2STATE 2\n") + chunk, std::string("junk")})
        EXPECT_FALSE(b.instance().restoreStateText(bad.data(), bad.size())) << bad.substr(0, 12);
    EXPECT_EQ(b.instance().saveChunk(false), before);
}

TEST_F(Lv2Plugin, TheBankTravelsToAndFromTheUserInterfaceInPieces) {
    Host host;
    host.instance().renameProgram("Sent out");
    host.message(host.urids().stateRequest);
    TextAssembly text;
    for (int block = 0; block < 40 && !text.complete(); ++block) {
        host.run();
        for (const LV2_Atom_Object* o : host.notified(host.urids().statePiece)) {
            Piece piece;
            ASSERT_TRUE(readPiece(host.urids(), o, piece));
            EXPECT_LE(piece.size, kPieceBytes);
            ASSERT_TRUE(text.take(piece));
        }
        host.clearNotified();
    }
    ASSERT_TRUE(text.complete());
    const std::string bank(text.data(), text.size());
    EXPECT_EQ(bank, host.instance().saveChunk(false));

    // The user interface's bank, with another name and program 3 current.
    Host other;
    std::string edited = bank;
    edited.replace(edited.find("Sent out"), 8, "Came back");
    for (uint32_t at = 0; at < edited.size(); at += kPieceBytes) {
        Piece piece{at, static_cast<uint32_t>(edited.size()), 3, edited.data() + at,
                    std::min<uint32_t>(kPieceBytes, static_cast<uint32_t>(edited.size()) - at)};
        lv2_atom_forge_frame_time(other.forge(), 0);
        ASSERT_TRUE(forgePiece(other.forge(), other.urids(), other.urids().bankPiece, piece));
        if ((at / kPieceBytes) % 3 == 2) other.run();  // pieces over several blocks
    }
    other.run();
    EXPECT_EQ(other.instance().currentProgram(), 3);
    std::string name;
    other.instance().setCurrentProgram(0);
    ASSERT_TRUE(other.instance().getStoredProgramName(name));
    EXPECT_EQ(name, "Came back");

    // A command selects a program.
    lv2_atom_forge_frame_time(other.forge(), 0);
    ASSERT_TRUE(forgeCommand(other.forge(), other.urids(), kSelectProgram, 7));
    other.run();
    other.run();
    EXPECT_EQ(other.instance().currentProgram(), 7);
    // The user interface hears that the plug-in's programs changed.
    EXPECT_FALSE(other.notified(other.urids().changed).empty());
}

TEST_F(Lv2Plugin, MidiLearnFilesChosenInTheEditorAreReadAndWrittenByThePlugin) {
    testsupport::TempFolder folder;
    Host host;
    const std::string in = folder.file("in.mcc"), out = folder.file("out.mcc");
    {
        std::ofstream f(in, std::ios::binary);
        f << "Tolvane::Tolvane;1:12;74:5,6;\n";
    }
    lv2_atom_forge_frame_time(host.forge(), 0);
    ASSERT_TRUE(forgeCommand(host.forge(), host.urids(), kImportLearn, 0, in.c_str()));
    host.run();
    EXPECT_EQ(host.instance().getLearnedController(12), 1);
    lv2_atom_forge_frame_time(host.forge(), 0);
    ASSERT_TRUE(forgeCommand(host.forge(), host.urids(), kExportLearn, 0, out.c_str()));
    host.run();
    std::ifstream written(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, pluginGlobals().midiLearnMap.saveText());
    // A controller learned in the plug-in: it says so, and its bindings
    // follow its bank to the user interface, with nothing armed any more.
    for (const auto& [command, argument] : {std::pair<int32_t, int32_t>{kLearnOn, 0}, {kLearnParameter, param::kDrive}}) {
        lv2_atom_forge_frame_time(host.forge(), 0);
        ASSERT_TRUE(forgeCommand(host.forge(), host.urids(), command, argument));
    }
    host.run();
    host.clearNotified();
    host.midi(0, 0xB0, 21, 64);
    host.run();
    EXPECT_FALSE(host.notified(host.urids().changed).empty());
    EXPECT_EQ(host.instance().getLearnedController(param::kDrive), 21);
    host.message(host.urids().stateRequest);
    TextAssembly bindings;
    for (int block = 0; block < 40 && !bindings.complete(); ++block) {
        host.run();
        for (const LV2_Atom_Object* o : host.notified(host.urids().learnPiece)) {
            Piece piece;
            ASSERT_TRUE(readPiece(host.urids(), o, piece));
            bindings.take(piece);
        }
        host.clearNotified();
    }
    ASSERT_TRUE(bindings.complete());
    EXPECT_EQ(std::string(bindings.data(), bindings.size()), pluginGlobals().midiLearnMap.saveText());
    EXPECT_EQ(bindings.program(), 0);  // nothing armed
    // A path longer than a command carries is not sent.
    EXPECT_FALSE(forgeCommand(host.forge(), host.urids(), kImportLearn, 0, std::string(kMaxPathBytes, 'a').c_str()));
}

TEST_F(Lv2Plugin, PiecesOutOfOrderOrBeyondTheirTotalAreDropped) {
    TextAssembly text;
    const char bytes[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(text.take({2, 8, 0, bytes, 2}));  // no first piece
    EXPECT_TRUE(text.take({0, 8, 0, bytes, 4}));
    EXPECT_FALSE(text.take({6, 8, 0, bytes, 2}));  // a gap drops the text
    EXPECT_FALSE(text.complete());
    EXPECT_TRUE(text.take({0, 4, 1, bytes, 4}));
    EXPECT_TRUE(text.complete());
    EXPECT_EQ(text.program(), 1);
}

// Two instances played alike, block by block in turn, in blocks of 1 to
// 4096 frames: each sounds, and the same (nothing process-wide leaks from
// one into the other), the second with a port change the first also gets.
TEST_F(Lv2Plugin, InstancesSoundAlikeInBlocksOfAnyLength) {
    Host a, b;
    for (Host* h : {&a, &b}) {
        h->midi(0, 0x90, 60, 100);
        h->midi(3, 0x90, 67, 80);
        h->control(param::kDrive) = 1.4f;
    }
    float peak = 0.0f;
    for (uint32_t frames : {1u, 3u, 64u, 1000u, 4096u, 37u}) {
        a.run(frames);
        b.run(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(a.left()[i], b.left()[i]) << frames << " " << i;
            peak = std::max(peak, std::fabs(a.left()[i]));
        }
    }
    EXPECT_GT(peak, 1e-3f);
    EXPECT_FLOAT_EQ(real(a.instance(), param::kDrive), 1.4f);
}

// The bundle's description, read through lilv as hosts read it: one control
// port per row after the four fixed ports, keyed, ranged and typed as the row.
TEST_F(Lv2Plugin, TheBundleDescribesEveryRowOfTheTable) {
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, TOLVANE_BINARY_DIR "/out/tolvane.lv2/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, TolvaneLv2::kUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kFirstParameterPort + param::kParameterCount);
    LilvNode* integer = lilv_new_uri(world, LV2_CORE__integer);
    LilvNode* enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
    for (int32_t i = 0; i < param::kParameterCount; ++i) {
        const ParameterInfo& row = *param::find(i);
        SCOPED_TRACE(row.key);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, kFirstParameterPort + i);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), row.key);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        EXPECT_FLOAT_EQ(lilv_node_as_float(min), row.minValue);
        EXPECT_FLOAT_EQ(lilv_node_as_float(max), row.maxValue);
        EXPECT_GE(lilv_node_as_float(def), row.minValue);
        EXPECT_LE(lilv_node_as_float(def), row.maxValue);
        EXPECT_EQ(lilv_port_has_property(plugin, port, integer), row.isInteger);
        EXPECT_EQ(lilv_port_has_property(plugin, port, enumeration), row.valueNameCount > 0);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        EXPECT_EQ(points ? static_cast<int32_t>(lilv_scale_points_size(points)) : 0, row.valueNameCount);
        lilv_scale_points_free(points);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
    }
    LilvNode* preset = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin, preset);
    EXPECT_EQ(lilv_nodes_size(presets), 64u);
    lilv_nodes_free(presets);
    for (LilvNode* n : {bundle, uri, integer, enumeration, preset}) lilv_node_free(n);
    lilv_world_free(world);
}

/// The product's user interface wired to a plug-in as a host wires them:
/// its port writes reach the plug-in's ports before the next block, the
/// plug-in's notify port and changed values reach the user interface after
/// it. The editor draws into no window.
class Wired {
public:
    /// `scale`: the host's ui:scaleFactor, 0 for none.
    explicit Wired(float scale = 0.0f) {
        Editor::setBackendFactory([] { return std::make_unique<HeadlessBackend>(); });
        const LV2UI_Descriptor* d = lv2uientry::descriptor(TolvaneLv2Ui::product());
        parentFeature_.data = this;  // any window: the headless frame draws into none
        const LV2_Feature mapFeature{LV2_URID__map, plugin.map()};
        resize_.handle = this;
        resize_.ui_resize = [](LV2UI_Feature_Handle h, int width, int height) {
            static_cast<Wired*>(h)->size = {width, height};
            return 0;
        };
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize_};
        scale_ = scale;
        options_[0] = {LV2_OPTIONS_INSTANCE, 0, plugin.map()->map(plugin.map()->handle, LV2_UI__scaleFactor),
                       sizeof(float), plugin.urids().atomFloat, &scale_};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options_};
        const LV2_Feature* features[] = {&mapFeature, &parentFeature_, &resizeFeature,
                                         scale > 0.0f ? &optionsFeature : nullptr, nullptr};
        LV2UI_Widget widget = nullptr;
        handle_ = d->instantiate(
            d, TolvaneLv2::kUri, "", [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol,
                                         const void* buffer) {
                auto& self = *static_cast<Wired*>(c);
                if (protocol == 0 && port >= kFirstParameterPort)
                    self.plugin.control(static_cast<int32_t>(port - kFirstParameterPort)) = *static_cast<const float*>(buffer);
                else if (port == kControlPort && size >= sizeof(LV2_Atom))
                    self.pending_.emplace_back(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
            },
            this, &widget, features);
        descriptor_ = d;
    }
    ~Wired() {
        if (handle_) descriptor_->cleanup(handle_);
        Editor::setBackendFactory(nullptr);
    }
    TolvaneLv2Ui& ui() { return *static_cast<TolvaneLv2Ui*>(handle_); }
    bool open() const { return handle_ != nullptr; }
    /// Idle calls and blocks until nothing more travels.
    void settle(int rounds = 60) {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
        for (int r = 0; r < rounds; ++r) {
            idle->idle(handle_);
            for (const auto& atom : pending_) plugin.atom(reinterpret_cast<const LV2_Atom*>(atom.data()));
            pending_.clear();
            plugin.clearNotified();
            plugin.run();
            for (const auto& atom : plugin.allNotified())
                descriptor_->port_event(handle_, kNotifyPort, static_cast<uint32_t>(atom.size()),
                                        plugin.urids().atomEventTransfer, atom.data());
        }
    }
    /// The host changes its scale while the window is open.
    uint32_t setScale(float factor) {
        const auto* options = static_cast<const LV2_Options_Interface*>(descriptor_->extension_data(LV2_OPTIONS__interface));
        float value = factor;
        LV2_Options_Option set[2] = {{LV2_OPTIONS_INSTANCE, 0, options_[0].key, sizeof(float), plugin.urids().atomFloat, &value},
                                     {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        return options->set(handle_, set);
    }
    void tellPort(int32_t index) {
        descriptor_->port_event(handle_, kFirstParameterPort + index, sizeof(float), 0, &plugin.control(index));
    }
    Host plugin;
    std::pair<int, int> size{0, 0};  ///< what the user interface asked of the host's ui:resize

private:
    LV2UI_Resize resize_{};
    float scale_ = 0.0f;
    LV2_Options_Option options_[2]{};
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2_Feature parentFeature_{LV2_UI__parent, nullptr};
    std::vector<std::vector<uint8_t>> pending_;
};

// The host's ui:scaleFactor, as the window opens and while it is open: the
// editor zooms to it and asks the host for the size it comes to.
TEST_F(Lv2Plugin, TheUserInterfaceFollowsTheHostsScale) {
    {
        Wired plain;
        ASSERT_TRUE(plain.open());
        EXPECT_EQ(plain.size, std::make_pair(460, 420));
    }
    Wired w(2.0f);
    ASSERT_TRUE(w.open());
    EXPECT_EQ(w.size, std::make_pair(920, 840));
    EXPECT_EQ(w.setScale(1.5f), static_cast<uint32_t>(LV2_OPTIONS_SUCCESS));
    EXPECT_EQ(w.size, std::make_pair(690, 630));
    EXPECT_NE(w.setScale(-1.0f), static_cast<uint32_t>(LV2_OPTIONS_SUCCESS));
    EXPECT_EQ(w.size, std::make_pair(690, 630));
}

// A project restored with older port values in the host: the user
// interface, told them as it opens, shows what the plug-in plays and sets
// the host's ports to it.
TEST_F(Lv2Plugin, TheUserInterfaceOpensOnWhatThePluginPlays) {
    Wired w;
    ASSERT_TRUE(w.open());
    const float plays = real(w.plugin.instance(), param::kGain);
    w.plugin.control(param::kGain) = -40.0f;
    const std::string state = stateOf(w.plugin);
    ASSERT_TRUE(w.plugin.instance().restoreStateText(state.data(), state.size()));
    w.plugin.run();  // what it says after the restore, before the user interface listens
    w.plugin.clearNotified();
    w.tellPort(param::kGain);
    w.settle();
    EXPECT_FLOAT_EQ(real(w.plugin.instance(), param::kGain), plays);
    EXPECT_FLOAT_EQ(real(w.ui(), param::kGain), plays);
    EXPECT_FLOAT_EQ(w.plugin.control(param::kGain), plays);
}

TEST_F(Lv2Plugin, TheUserInterfaceEditsThePluginThroughItsPortsAndMessages) {
    Wired w;
    ASSERT_TRUE(w.open());
    // The plug-in's programs reach the user interface's mirror.
    w.plugin.instance().renameProgram("Named in the plug-in");
    w.settle();
    EXPECT_EQ(w.ui().programName(0), w.plugin.instance().programName(0));
    // A knob: written to its port, taken by the plug-in in the next block.
    w.ui().performEdit(param::kGain, 0.25f);
    w.settle(2);
    EXPECT_FLOAT_EQ(real(w.plugin.instance(), param::kGain), real(w.ui(), param::kGain));
    // A rename in the editor: the bank goes over, in pieces.
    w.ui().renameProgram("Named in the editor");
    w.settle();
    EXPECT_EQ(w.plugin.instance().storedProgramName(), "Named in the editor");
    // Two renames in quick succession, the second while the first bank is
    // still on its way: the plug-in ends with both, and so does the editor.
    w.ui().renameProgram("First");
    w.settle(2);
    w.plugin.message(w.plugin.urids().stateRequest);  // a state older than the bank on its way
    w.settle(2);
    w.ui().selectProgram(1);
    w.ui().renameProgram("Second");
    w.settle();
    EXPECT_EQ(w.plugin.instance().programName(0), "First");
    EXPECT_EQ(w.plugin.instance().programName(1), "Second");
    EXPECT_EQ(w.ui().programName(0), "First");
    EXPECT_EQ(w.ui().programName(1), "Second");
    // A program chosen: the plug-in plays it, and the host's ports follow.
    w.ui().selectProgram(5);
    w.settle();
    EXPECT_EQ(w.plugin.instance().currentProgram(), 5);
    for (int32_t i = 0; i < param::kParameterCount; ++i)
        EXPECT_FLOAT_EQ(w.plugin.control(i), real(w.plugin.instance(), i)) << param::find(i)->key;
    // A knob moved while the plug-in's state is on its way: the state (older)
    // does not take it back, in the editor or in the plug-in.
    w.plugin.instance().renameProgram("Changed in the plug-in");
    w.settle(2);  // the plug-in says it changed; the user interface asks; the text is made
    w.ui().performEdit(param::kGain, 0.9f);
    const float moved = real(w.ui(), param::kGain);
    w.settle();
    EXPECT_EQ(w.ui().storedProgramName(), "Changed in the plug-in");
    EXPECT_FLOAT_EQ(real(w.ui(), param::kGain), moved);
    EXPECT_FLOAT_EQ(real(w.plugin.instance(), param::kGain), moved);
    // A host's change of a port shows in the editor's mirror.
    w.plugin.control(param::kDrive) = 1.2f;
    w.tellPort(param::kDrive);
    EXPECT_FLOAT_EQ(real(w.ui(), param::kDrive), 1.2f);
}

// The audio thread renders with MIDI, port changes and the user
// interface's messages while the worker thread carries the messages out and
// the main thread saves and restores states: the output stays finite and (in
// the ThreadSanitizer build) no access races.
TEST_F(Lv2Plugin, Lv2ThreadsRenderWhileTheWorkerAndTheMainThreadWork) {
    Host host;
    host.threadedWorker();
    const std::string start = stateOf(host);
    const std::string bank = host.instance().saveChunk(false);
    std::atomic<bool> done{false};
    float peak = 0.0f;
    bool finite = true;
    std::thread audio([&] {
        for (int block = 0; block < 1500; ++block) {
            if (block % 40 == 0)
                for (uint8_t key = 36; key < 100; key += 6) host.midi(0, 0x90, key, 90);
            const int32_t id = block % param::kParameterCount;
            const ParameterInfo& row = *param::find(id);
            host.control(id) = block % 2 ? row.maxValue : row.minValue;
            host.midi(17, 0xB0, 1, static_cast<uint8_t>(block % 128));
            if (block % 25 == 0) host.message(host.urids().stateRequest);
            if (block % 60 == 0) {
                lv2_atom_forge_frame_time(host.forge(), 0);
                forgeCommand(host.forge(), host.urids(), kSelectProgram, block % 64);
            }
            if (block % 90 == 0) {
                for (uint32_t at = 0; at < bank.size(); at += kPieceBytes) {
                    Piece piece{at, static_cast<uint32_t>(bank.size()), 2, bank.data() + at,
                                std::min<uint32_t>(kPieceBytes, static_cast<uint32_t>(bank.size()) - at)};
                    lv2_atom_forge_frame_time(host.forge(), 0);
                    forgePiece(host.forge(), host.urids(), host.urids().bankPiece, piece);
                }
            }
            host.run();
            for (int i = 0; i < 256; ++i) {
                finite = finite && std::isfinite(host.left()[i]);
                peak = std::max(peak, std::fabs(host.left()[i]));
            }
            host.clearNotified();
        }
        done = true;
    });
    std::thread worker([&] {
        while (!done) {
            host.work();
            std::this_thread::yield();
        }
    });
    int rounds = 0;
    while (!done) {
        const std::string saved = stateOf(host);
        EXPECT_EQ(saved.compare(0, 11, "LV2STATE 1\n"), 0);
        ++rounds;
    }
    audio.join();
    worker.join();
    EXPECT_GT(rounds, 0);
    EXPECT_TRUE(finite);
    EXPECT_LT(peak, 1.0e4f);
    EXPECT_TRUE(host.instance().restoreStateText(start.data(), start.size()));
}

}  // namespace
