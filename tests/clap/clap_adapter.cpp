// The CLAP instrument as a host sees it through its C interface: parameters
// by the table's identities, automation landing on its frame, notes in both
// dialects, and the state shared with the VST 2 library's bank chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "clap_fixture.h"
#include "engine/EngineEvent.h"
#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "tolvane/TolvaneClap.h"
#include "tolvane/TolvanePlugin.h"
#include "tolvane/entry/clap_main.cpp"

namespace {

using claptest::Events;
using claptest::Instance;

/// First frame at which the two renders differ; -1 when none does.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST(ClapEntry, FactoryServesTheOneInstrument) {
    ASSERT_TRUE(clap_entry.init(""));
    const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(clap_entry.get_factory("clap.no-such-factory"), nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    EXPECT_STREQ(d->id, "com.kessvik.tolvane");
    EXPECT_STREQ(d->name, "Tolvane");
    EXPECT_STREQ(d->vendor, "Kessvik");
    EXPECT_STREQ(d->version, "1.0.0");
    std::vector<std::string> features;
    for (const char* const* f = d->features; *f; ++f) features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    clap_host_t host{};
    host.clap_version = CLAP_VERSION;
    EXPECT_EQ(factory->create_plugin(factory, &host, "com.kessvik.other"), nullptr);
    clap_entry.deinit();
}

TEST(ClapParameters, EveryRowByItsIdentityWithTextsThatReadBack) {
    Instance clap;
    ASSERT_EQ(clap.params->count(clap.plugin), static_cast<uint32_t>(param::kParameterCount));
    for (int32_t i = 0; i < param::kParameterCount; ++i) {
        SCOPED_TRACE(i);
        const ParameterInfo& row = param::info(static_cast<param::Id>(i));
        clap_param_info_t info{};
        ASSERT_TRUE(clap.params->get_info(clap.plugin, static_cast<uint32_t>(i), &info));
        EXPECT_EQ(info.id, static_cast<clap_id>(i));
        EXPECT_STREQ(info.name, row.longName);
        EXPECT_STREQ(info.module, row.module);
        EXPECT_EQ(info.min_value, row.minValue);
        EXPECT_EQ(info.max_value, row.maxValue);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, row.isInteger);
        // The current value, and each end of the range, through text and back.
        for (double v : {clap.value(info.id), info.min_value, info.max_value}) {
            char text[CLAP_NAME_SIZE];
            ASSERT_TRUE(clap.params->value_to_text(clap.plugin, info.id, v, text, sizeof text));
            double back = -1e9;
            ASSERT_TRUE(clap.params->text_to_value(clap.plugin, info.id, text, &back)) << text;
            EXPECT_NEAR(back, v, std::fabs(v) * 1e-2 + 1e-2) << text;
        }
    }
    clap_param_info_t info{};
    EXPECT_FALSE(clap.params->get_info(clap.plugin, param::kParameterCount, &info));
    double v;
    EXPECT_FALSE(clap.params->get_value(clap.plugin, param::kParameterCount, &v));
    EXPECT_FALSE(clap.params->text_to_value(clap.plugin, param::kGain, "loud", &v));
}

TEST(ClapParameters, FlushAppliesValuesAndSendsTheUsersEdits) {
    Instance clap;
    Events in, out;
    in.value(0, param::kCoarse, 7.0);
    in.value(0, param::kTremoloWave, 1e9);  // out of range: the range's end
    clap.params->flush(clap.plugin, in.input(), out.output());
    EXPECT_EQ(clap.value(param::kCoarse), 7.0);
    EXPECT_EQ(clap.value(param::kTremoloWave), param::info(param::kTremoloWave).maxValue);
    EXPECT_EQ(out.size(), 0u) << "the host's own changes do not come back";

    // An edit in the editor: gesture, value and end go out, in that order.
    auto* core = static_cast<TolvaneClap*>(clap.plugin->plugin_data);
    core->startEdit(param::kDrive);
    core->performEdit(param::kDrive, 0.25f);
    core->finishEdit(param::kDrive);
    Events none;
    clap.params->flush(clap.plugin, none.input(), out.output());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.at(1)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.at(2)->type, CLAP_EVENT_PARAM_GESTURE_END);
    const auto* sent = reinterpret_cast<const clap_event_param_value_t*>(out.at(1));
    EXPECT_EQ(sent->param_id, static_cast<clap_id>(param::kDrive));
    EXPECT_DOUBLE_EQ(sent->value, clap.value(param::kDrive));
}

// A controller MIDI learn binds moves its parameter as the user does: the
// change goes out with the block that brought it, in the block's output list.
TEST(ClapParameters, LearnedControllerChangesGoOutWithTheirBlock) {
    Instance clap;
    clap.activate();
    auto* core = static_cast<TolvaneClap*>(clap.plugin->plugin_data);
    core->setMidiLearn(true);
    core->learnParameter(param::kCutoff);
    Events in, out;
    in.midi(0, 0xB0, 21, 10);
    clap.process(in, 64, &out);  // binds controller 21
    core->setMidiLearn(false);
    in.clear();
    out.clear();
    in.midi(4, 0xB0, 21, 100);
    clap.process(in, 64, &out);
    const clap_event_param_value_t* sent = nullptr;
    for (size_t i = 0; i < out.size(); ++i)
        if (out.at(i)->type == CLAP_EVENT_PARAM_VALUE) sent = reinterpret_cast<const clap_event_param_value_t*>(out.at(i));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->param_id, static_cast<clap_id>(param::kCutoff));
    EXPECT_FLOAT_EQ(static_cast<float>(sent->value), static_cast<float>(clap.value(param::kCutoff)));
    float target = 0.0f;
    EXPECT_FLOAT_EQ(static_cast<float>(sent->value),
                    Parameter(param::info(param::kCutoff), &target).valueFor(100 * kInv127));
    out.clear();
    in.clear();
    clap.process(in, 64, &out);
    EXPECT_EQ(out.size(), 0u) << "sent once";
    core->forgetParameter(param::kCutoff);
}

// A value change inside a block acts from its own frame: the render equals
// the one without it up to that frame and differs there. Gain acts on every
// sample of a sounding note, so the first differing frame is the event's.
// A program loads the whole slot and tells the editor and the host: a MIDI
// program change in a block waits for the main thread, which is asked for.
TEST(ClapPrograms, MidiProgramChangesLoadOnTheMainThread) {
    Instance clap;
    clap.activate();
    auto* core = static_cast<TolvaneClap*>(clap.plugin->plugin_data);
    ASSERT_EQ(core->currentProgram(), 0);
    Events in;
    in.midi(0, 0xC0, 5, 0);
    in.midi(10, 0xC3, 9, 0);
    const int asked = Instance::callbacksRequested;
    clap.process(in, 64);
    EXPECT_EQ(core->currentProgram(), 0) << "nothing loads on the audio thread";
    EXPECT_GT(Instance::callbacksRequested, asked);
    clap.plugin->on_main_thread(clap.plugin);
    EXPECT_EQ(core->currentProgram(), 9) << "the block's latest change";
    core->selectProgram(2);
    clap.plugin->on_main_thread(clap.plugin);
    EXPECT_EQ(core->currentProgram(), 2) << "nothing waits after it loaded";
}

TEST(ClapAutomation, ChangeLandsOnItsFrame) {
    constexpr uint32_t kBlock = 256;
    auto render = [&](int changeAt) {
        Instance clap;
        clap.activate();
        Events in;
        in.note(CLAP_EVENT_NOTE_ON, 0, 60, 0.8);
        clap.process(in, kBlock);
        in.clear();
        clap.process(in, kBlock);
        if (changeAt >= 0) in.value(static_cast<uint32_t>(changeAt), param::kGain, 0.0);
        clap.process(in, kBlock);
        return clap.left;
    };
    const std::vector<float> reference = render(-1);
    for (int frame : {0, 1, 17, static_cast<int>(kBlock) - 1}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(firstDifference(reference, render(frame)), static_cast<long>(2 * kBlock) + frame);
    }
}

// Notes in the CLAP dialect play as the same notes in raw MIDI, which is
// what the VST 2 library receives.
TEST(ClapNotes, BothDialectsPlayTheSame) {
    auto render = [](bool clapDialect) {
        Instance clap;
        clap.activate();
        Events in;
        if (clapDialect) {
            in.note(CLAP_EVENT_NOTE_ON, 8, 60, 100 / 127.0);
            in.note(CLAP_EVENT_NOTE_ON, 40, 67, 1 / 127.0, 3);
            in.note(CLAP_EVENT_NOTE_OFF, 300, 60, 0.0);
        } else {
            in.midi(8, 0x90, 60, 100);
            in.midi(40, 0x93, 67, 1);
            in.midi(300, 0x80, 60, 0);
        }
        clap.process(in, 512);
        in.clear();
        clap.process(in, 512);
        return clap.left;
    };
    const std::vector<float> midi = render(false);
    EXPECT_EQ(firstDifference(midi, render(true)), -1);
    float peak = 0.0f;
    for (float v : midi) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 1e-3f) << "the notes sound";
}

// Note expressions move their one note as MPE channels do: a note's tuning
// as its channel's wheel, its pressure as its key pressure; the other note of
// the chord stays where it is.
TEST(ClapNotes, ExpressionsMoveTheirNoteAsMpeChannelsDo) {
    enum Mode { kMidi, kExpressions, kNeither };
    auto render = [](Mode mode) {
        Instance clap;
        clap.activate();
        Events in;
        in.value(0, param::kMpe, 1.0);
        in.value(0, param::kMpeBendRange, 2.0);
        in.value(0, param::kPressureDrive, 1.0);
        in.midi(0, 0x91, 60, 100);
        in.midi(0, 0x92, 67, 100);
        if (mode == kExpressions) {
            in.expression(4, CLAP_NOTE_EXPRESSION_TUNING, 60, 1, 2.0);
            in.expression(8, CLAP_NOTE_EXPRESSION_PRESSURE, 67, 2, 1.0);
            in.expression(8, CLAP_NOTE_EXPRESSION_VOLUME, 67, 2, 0.0);  // nothing here to move
        } else if (mode == kMidi) {
            in.midi(4, 0xE1, 127, 127);
            in.midi(8, 0xA2, 67, 127);
        }
        clap.process(in, 512);
        in.clear();
        clap.process(in, 4096);
        return clap.left;
    };
    const std::vector<float> midi = render(kMidi);
    EXPECT_EQ(firstDifference(midi, render(kExpressions)), -1);
    EXPECT_NE(firstDifference(midi, render(kNeither)), -1);
}

// The state is the bank chunk after a version line: a VST 2 bank chunk loads
// as it is, and either library's save of the other's state is the same bytes.
TEST(ClapState, MovesToAndFromTheVst2LibraryByteForByte) {
    const std::string header = TolvaneClap::kStateHeader;
    std::string vstChunk;
    {
        testsupport::GlobalsSnapshot globals;
        TolvanePlugin vst(nullptr);
        vst.setProgram(5);
        vst.setParameter(param::kGain, 0.3f);
        vst.setParameter(param::kDrive, 0.61f);
        vst.setProgramName(const_cast<char*>("Moved between formats"));
        vstChunk = vst.saveChunk(false);
    }
    std::string clapState;
    {
        Instance clap;
        ASSERT_TRUE(clap.loadState(vstChunk, 1000));
        clapState = clap.saveState();
    }
    ASSERT_EQ(clapState.compare(0, header.size(), header), 0);
    EXPECT_EQ(clapState.substr(header.size()), vstChunk);
    {
        Instance clap;
        ASSERT_TRUE(clap.loadState(clapState, 7));
        EXPECT_EQ(clap.saveState(), clapState);
    }
    {
        testsupport::GlobalsSnapshot globals;
        TolvanePlugin vst(nullptr);
        const std::string chunk = clapState.substr(header.size());
        ASSERT_EQ(vst.restoreChunk(chunk.data(), static_cast<int32_t>(chunk.size()), false), 1);
        EXPECT_EQ(vst.saveChunk(false), vstChunk);
    }
}

TEST(ClapState, RefusesWhatItCannotRead) {
    Instance clap;
    const std::string before = clap.saveState();
    const std::string later = std::string("CLAPSTATE 2\n") + before.substr(std::string(TolvaneClap::kStateHeader).size());
    for (const std::string& bad : {std::string(), later, std::string(TolvaneClap::kStateHeader)}) {
        EXPECT_FALSE(clap.loadState(bad));
        EXPECT_EQ(clap.saveState(), before) << "a refused state changes nothing";
    }
}

}  // namespace

// The block's transport reaches the oscillators: two bounces of a song with a
// synchronised tremolo, after the instance stood for different times, give
// the same samples (with the transport standing, the tremolo runs on freely).
TEST(ClapTransport, TwoBouncesAreTheSame) {
    auto bounce = [](int standing, bool playing = true) {
        Instance clap;
        clap.activate();
        clap_event_transport_t t{};
        t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        t.flags = CLAP_TRANSPORT_HAS_TEMPO;
        t.tempo = 120.0;
        clap.transport = &t;
        Events in;
        in.value(0, param::kTremoloOnOff, 1.0);
        in.value(0, param::kTremoloDepth, 0.9);
        in.value(0, param::kTremoloSync, 23.0);
        for (int b = 0; b < standing; ++b) {
            clap.process(in, 256);
            in.clear();
        }
        clap.left.clear();
        clap.right.clear();
        if (playing) t.flags |= CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        in.note(CLAP_EVENT_NOTE_ON, 0, 60, 0.8);
        for (int b = 0; b < 100; ++b) {
            t.song_pos_beats = static_cast<clap_beattime>(
                std::llround(b * 256 * 2.0 / Instance::kRate * static_cast<double>(CLAP_BEATTIME_FACTOR)));
            clap.process(in, 256);
            in.clear();
        }
        return std::make_pair(clap.left, clap.right);
    };
    const auto a = bounce(3), b = bounce(41);
    EXPECT_EQ(firstDifference(a.first, b.first), -1);
    EXPECT_EQ(firstDifference(a.second, b.second), -1);
    EXPECT_NE(firstDifference(a.first, bounce(41, false).first), -1) << "a standing transport leaves them free";
}
