// MIDI from the host to the engine: conversion, timing grid, queueing, learn
// routing and program changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/EngineEvent.h"
#include "plugin/PluginGlobals.h"
#include "shell_fixture.h"

namespace {

// One row of the table: the raw message on the left, the event it must turn into on the right.
// When queued is false nothing may reach the engine, and expected is not looked at.
struct Conversion {
    const char* name;
    VstInt32 delta;
    int status, data1, data2;
    bool queued;
    EngineEvent expected;
};

// Expected events list frame, kind, number, value, gate and channel; rows that leave out the
// channel rely on its default. Frames round down to a multiple of 4, so delta 9 gives 8 and 7
// gives 4. Pitch bend is a 14-bit number with data1 as the low part: 0 and 64 make 8192, the
// centre. The top, 16383, lies 8191 above it yet must give exactly 1.0, while the bottom lies 8192
// below and gives -1.0, so plain division by 8192 fails the top row.
const Conversion kConversions[] = {
    {"note on", 8, 0x90, 60, 127, true, {8, EngineEvent::kNote, 60, 1.0f, 1.0f}},
    {"note on other channel", 0, 0x95, 61, 64, true, {0, EngineEvent::kNote, 61, 64 * kInv127, 1.0f, 5}},
    {"note on velocity 0 is a note off of release velocity 64", 0, 0x90, 62, 0, true,
     {0, EngineEvent::kNote, 62, 64 * kInv127, 0.0f}},
    {"note off keeps its release velocity", 0, 0x80, 63, 90, true, {0, EngineEvent::kNote, 63, 90 * kInv127, 0.0f}},
    {"delta 7 lands on 4", 7, 0x90, 64, 1, true, {4, EngineEvent::kNote, 64, kInv127, 1.0f}},
    {"delta 3 lands on 0", 3, 0x80, 64, 0, true, {0, EngineEvent::kNote, 64, 0.0f, 0.0f}},
    {"negative delta lands on 0", -5, 0x80, 64, 0, true, {0, EngineEvent::kNote, 64, 0.0f, 0.0f}},
    {"data bytes masked to 7 bits", 0, 0x90, 0xC0, 0xFF, true, {0, EngineEvent::kNote, 0x40, 1.0f, 1.0f}},
    {"mod wheel", 12, 0xB0, 1, 127, true, {12, EngineEvent::kController, 1, 1.0f, 0.0f}},
    {"sustain", 0, 0xB3, 64, 0, true, {0, EngineEvent::kController, 64, 0.0f, 0.0f, 3}},
    {"all notes off, channel 1", 9, 0xB0, 123, 0, true, {8, EngineEvent::kAllNotesOff, 0, 0.0f, 0.0f}},
    {"all sound off, channel 1", 0, 0xB0, 120, 5, true, {0, EngineEvent::kAllNotesOff, 0, 0.0f, 0.0f}},
    {"cc 123 on channel 2 is a controller", 0, 0xB1, 123, 0, true, {0, EngineEvent::kController, 123, 0.0f, 0.0f, 1}},
    {"poly pressure", 0, 0xA2, 60, 127, true, {0, EngineEvent::kPolyPressure, 60, 1.0f, 0.0f, 2}},
    {"channel pressure", 0, 0xD3, 127, 0, true, {0, EngineEvent::kChannelPressure, 0, 1.0f, 0.0f, 3}},
    {"pitch bend centre", 0, 0xE0, 0, 64, true, {0, EngineEvent::kPitchBend, 0, 0.0f, 0.0f}},
    {"pitch bend top", 4, 0xE1, 127, 127, true, {4, EngineEvent::kPitchBend, 0, 1.0f, 0.0f, 1}},
    {"pitch bend bottom", 0, 0xE0, 0, 0, true, {0, EngineEvent::kPitchBend, 0, -1.0f, 0.0f}},
    {"data byte as status ignored", 0, 0x40, 60, 100, false, {}},
};

TEST(ShellMidiEvents, EachMidiMessageBecomesItsEngineEvent) {
    FakeHost host;
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(c.name);
        // A new plug-in for each row keeps queued events and controller state of one row out of
        // the next.
        ShellTestPlugin plugin;
        MidiEventList list;
        list.add(c.delta, c.status, c.data1, c.data2);
        // The call answers 1 even for the row whose message is ignored, so the return value does
        // not tell whether anything was queued.
        EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, list.get()), 1);
        plugin.render();
        if (!c.queued) {
            EXPECT_TRUE(plugin.recorder.delivered.empty());
            continue;
        }
        // The fatal form is needed because element 0 is read next; a failure here also ends the
        // loop, leaving later rows untested.
        ASSERT_EQ(plugin.recorder.delivered.size(), 1u);
        const EngineEvent& e = plugin.recorder.delivered[0];
        EXPECT_EQ(e.frame, c.expected.frame);
        EXPECT_EQ(e.kind, c.expected.kind);
        EXPECT_EQ(e.number, c.expected.number);
        // Compared exactly, not within a tolerance: the conversion has to yield the same float as
        // a product with kInv127.
        EXPECT_EQ(e.value, c.expected.value);
        EXPECT_EQ(e.gate, c.expected.gate);
        EXPECT_EQ(e.channel, c.expected.channel);
    }
}

TEST(ShellMidiEvents, PendingEventsAccumulateUntilTheNextBlockAndSkipOtherTypes) {
    FakeHost host;
    ShellTestPlugin plugin;
    MidiEventList first, second;
    // The foreign event sits between two notes, so the test also fails if the loop stops at an
    // unknown type instead of stepping over it.
    first.add(0, 0x90, 60, 100).addOther(kVstSysExType, 4).add(16, 0x80, 60, 0);
    second.add(20, 0x90, 67, 90);
    plugin.dispatch(effProcessEvents, 0, 0, first.get());
    plugin.dispatch(effProcessEvents, 0, 0, second.get());
    plugin.render();
    // Two notes from the first list and one from the second; the second call must append and not
    // replace.
    ASSERT_EQ(plugin.recorder.delivered.size(), 3u);
    EXPECT_EQ(plugin.recorder.delivered[0].number, 60);
    EXPECT_EQ(plugin.recorder.delivered[1].frame, 16);
    EXPECT_EQ(plugin.recorder.delivered[2].number, 67);
    // No events were sent since the last block, so anything delivered now would be a leftover
    // played twice.
    plugin.render();
    EXPECT_TRUE(plugin.recorder.delivered.empty()) << "each block drains the list";
    EXPECT_GE(plugin.pendingEvents.capacity(), VSTPellinBase::kPendingEventReserve) << "storage kept for reuse";
}

TEST(ShellMidiEvents, LearnedControllerDrivesItsParameterOncePerCallWithTheLastValue) {
    FakeHost host;
    ShellTestPlugin plugin;
    plugin.setMidiLearn(true);
    plugin.learnParameter(5);
    MidiEventList learn;
    learn.add(0, 0xB0, 7, 10);
    plugin.dispatch(effProcessEvents, 0, 0, learn.get());  // binds 7 -> 5 and routes 10/127
    // Drains the learning event; otherwise it would still be queued and raise the later count of
    // two delivered events to three.
    plugin.render();
    plugin.setMidiLearn(false);
    // Learning already automated parameter 5 once. Both records are emptied so that the counts
    // below belong to the second list alone.
    host.clear();
    plugin.recorder.setCalls.clear();

    MidiEventList two;
    // Two values for one controller in one call: parameter 5 must be set once, to 100/127, and the
    // earlier 20/127 must not show up as a call of its own.
    two.add(0, 0xB0, 7, 20).add(8, 0xB0, 7, 100);
    plugin.dispatch(effProcessEvents, 0, 0, two.get());
    ASSERT_EQ(host.automations().size(), 1u);
    EXPECT_EQ(host.automations()[0].first, 5);
    EXPECT_FLOAT_EQ(host.automations()[0].second, 100 * kInv127);
    ASSERT_EQ(plugin.recorder.setCalls.size(), 1u);
    EXPECT_FLOAT_EQ(plugin.programs[0].values[5], 100 * kInv127) << "stored into the current program";
    plugin.render();
    EXPECT_EQ(plugin.recorder.delivered.size(), 2u) << "the engine still gets every controller event";

    // cc 123 on channel 1 never reaches MIDI learn: parameter 6 stays armed
    // and binds to the next ordinary controller instead.
    plugin.setMidiLearn(true);
    plugin.learnParameter(6);
    MidiEventList allOff;
    // Controller 123 comes first on purpose: if learn saw it, parameter 6 would bind to it and
    // controller 50 would find nothing armed.
    allOff.add(0, 0xB0, 123, 0).add(0, 0xB0, 50, 64);
    host.clear();
    plugin.dispatch(effProcessEvents, 0, 0, allOff.get());
    ASSERT_EQ(host.automations().size(), 1u);
    EXPECT_EQ(host.automations()[0].first, 6);

    // The learn map belongs to pluginGlobals(), not to one plug-in, so bindings left behind could
    // reach later tests.
    plugin.forgetParameter(5);
    plugin.forgetParameter(6);
    plugin.setMidiLearn(false);
}

TEST(ShellMidiEvents, ProgramChangesAreImmediateUnlessTheHostPromisedIdleCalls) {
    FakeHost host;
    {
        ShellTestPlugin plugin;
        plugin.dispatch(effMainsChanged, 0, 1);
        EXPECT_FALSE(plugin.deferProgramChanges);
        MidiEventList pc;
        pc.add(0, 0xC0, 100);
        plugin.dispatch(effProcessEvents, 0, 0, pc.get());
        EXPECT_EQ(plugin.getProgram(), 63) << "program 100 is clamped to the last one";
    }
    // Set before the second plug-in resumes, since the resume is where the host's answer decides
    // whether changes are deferred.
    host.needIdleAnswer = true;
    ShellTestPlugin plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_GE(host.count(audioMasterWantMidi), 1);
    EXPECT_TRUE(plugin.deferProgramChanges);
    MidiEventList first, second;
    first.add(0, 0xC0, 5);
    // Status 0xC9 is a program change on channel 10; it replaces the pending one from channel 1,
    // so the channel does not matter here.
    second.add(0, 0xC9, 9);
    plugin.dispatch(effProcessEvents, 0, 0, first.get());
    plugin.dispatch(effProcessEvents, 0, 0, second.get());
    EXPECT_EQ(plugin.getProgram(), 0);
    EXPECT_EQ(plugin.dispatch(effIdle), 1);
    EXPECT_EQ(plugin.getProgram(), 9) << "only the latest pending change survives";
    // If the idle call had left 9 pending, the next one would overwrite this choice of 2.
    plugin.setProgram(2);
    plugin.dispatch(effIdle);
    EXPECT_EQ(plugin.getProgram(), 2) << "nothing pending after the idle call";

    // The deprecated request goes out once; later resumes keep its answer.
    const int asked = host.count(audioMasterNeedIdle);
    // Guards the equality below, which would also hold if no request had ever been made. The count
    // covers both plug-ins, as they share the host.
    EXPECT_GE(asked, 1);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.count(audioMasterNeedIdle), asked);
    EXPECT_TRUE(plugin.deferProgramChanges);
}

TEST(ShellMidiEvents, TempoChangedIsRaisedForExactlyOneBlockPerHostTempoChange) {
    FakeHost host;
    ShellTestPlugin plugin;
    plugin.render();
    EXPECT_FALSE(plugin.recorder.tempoChangedSeen) << "120 BPM is the stored tempo";
    host.time.tempo = 93.5;
    plugin.render();
    EXPECT_TRUE(plugin.recorder.tempoChangedSeen);
    EXPECT_EQ(plugin.tempo, 93.5);
    // The recorder saw the flag during the block; by the time render returns it is lowered again,
    // which keeps the next block from seeing it.
    EXPECT_FALSE(plugin.tempoChanged);
    plugin.render();
    EXPECT_FALSE(plugin.recorder.tempoChangedSeen);
    host.time.flags = 0;  // a tempo the host does not vouch for is ignored
    host.time.tempo = 60.0;
    plugin.render();
    EXPECT_EQ(plugin.tempo, 93.5);
    // Now the host hands out no time info at all; the block must still render, making it the
    // fifth.
    host.provideTime = false;
    plugin.render();
    EXPECT_EQ(plugin.recorder.renderCalls, 5);
}

// Time info is asked for only once the host has been asked whether it sends
// it (once per instance, at resume, or at the first block of a host that
// never resumed); only a plain "no" stops the requests.
// The block's one time-info request also brings the transport: whether it
// plays (and started with this block) and the song position.
TEST(ShellMidiEvents, TheTransportComesWithTheBlocksTimeInfo) {
    FakeHost host;
    host.canDoAnswers["sendVstTimeInfo"] = 1;
    ShellTestPlugin plugin;
    plugin.dispatch(effMainsChanged, 0, 1);
    host.time.flags = kVstTempoValid;  // standing, no position
    plugin.render();
    EXPECT_FALSE(plugin.transport.playing);
    EXPECT_FALSE(plugin.transport.hasPosition);
    host.time.flags = kVstTempoValid | kVstTransportPlaying | kVstPpqPosValid;
    host.time.ppqPos = 12.5;
    plugin.render();
    EXPECT_TRUE(plugin.transport.playing);
    EXPECT_TRUE(plugin.transport.started);
    EXPECT_TRUE(plugin.transport.hasPosition);
    EXPECT_EQ(plugin.transport.quarters, 12.5);
    // The transport keeps playing, so this block updates the position but no longer counts as a
    // start.
    host.time.ppqPos = 12.6;
    plugin.render();
    EXPECT_FALSE(plugin.transport.started);
    EXPECT_EQ(plugin.transport.quarters, 12.6);
    // Three blocks, three requests: tempo and transport are read from the same answer.
    EXPECT_EQ(host.count(audioMasterGetTime), 3);
}

TEST(ShellMidiEvents, TimeInfoIsRequestedOnlyAfterAskingTheHostOnce) {
    // With answered false the host has no entry for the question, which must work out like an
    // answer of 0.
    struct Case {
        const char* what;
        bool answered;
        VstIntPtr answer;
        bool resumeFirst;
        int requests;  // audioMasterGetTime over three blocks
        double tempo;  // after the host moved to 93.5
    } cases[] = {
        {"yes", true, 1, true, 3, 93.5},
        {"don't know", true, 0, true, 3, 93.5},
        {"no answer at all", false, 0, true, 3, 93.5},
        {"no", true, -1, true, 0, 120.0},
        {"yes, blocks without a resume", true, 1, false, 3, 93.5},
        {"no, blocks without a resume", true, -1, false, 0, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        if (c.answered) host.canDoAnswers["sendVstTimeInfo"] = c.answer;
        ShellTestPlugin plugin;
        if (c.resumeFirst) {
            plugin.dispatch(effMainsChanged, 0, 1);
            EXPECT_EQ(host.count(audioMasterGetTime), 0);
            // Suspending and resuming again must not repeat the question; the count of one below
            // checks that.
            plugin.dispatch(effMainsChanged, 0, 0);
            plugin.dispatch(effMainsChanged, 0, 1);
        }
        host.time.tempo = 93.5;
        for (int i = 0; i < 3; ++i) plugin.render();
        EXPECT_EQ(std::count(host.canDoTexts.begin(), host.canDoTexts.end(), "sendVstTimeInfo"), 1);
        EXPECT_EQ(host.count(audioMasterGetTime), c.requests);
        // Walks the host calls in order up to the first can-do question; a time request found
        // before it fails the test.
        for (const FakeHost::Call& call : host.calls) {
            if (call.opcode == audioMasterCanDo) break;
            EXPECT_NE(call.opcode, audioMasterGetTime) << "time info before the question";
        }
        // After a "no" the plug-in stays at 120, because the host's move to 93.5 is not read.
        EXPECT_EQ(plugin.tempo, c.tempo);
    }
}

}  // namespace
