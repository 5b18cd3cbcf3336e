/*
 * Checks the map from MIDI controllers to parameters: a parameter is armed, the next usable
 * controller binds to it, and later values of that controller are routed to a target. The map
 * holds active bindings, which routing uses, and stored bindings per context, which are what the
 * saved text contains. Clearing, importing text and changing the context affect the two
 * differently, and several tests pin down where they part. The last test sends real MIDI events
 * through a plug-in instance instead of calling the map.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin/MidiLearnMap.h"
#include "programs_fixture.h"

using programs_test::GlobalsScope;
using programs_test::ShellUnderTest;
using programs_test::TempFolder;

namespace {

const std::string kKey = "Tolvane::Tolvane";

#ifdef _WIN32
// Saved text uses the platform's line break, whereas loading takes both kinds, as the import test
// below shows with a mixed text.
const std::string kBreak = "\r\n";
#else
const std::string kBreak = "\n";
#endif

/// Records the parameters a route reaches.
class Recorder : public LearnTarget {
public:
    // Valid indices are 0 to 36, so a binding to 37 read from a file must be skipped when routed.
    int32_t learnableParameterCount() override { return 37; }
    void setLearnedParameter(int32_t index, float value) override { calls.emplace_back(index, value); }
    std::vector<std::pair<int, float>> calls;
};

class MidiLearn : public ::testing::Test {
protected:
    // Learn mode has to be on for a controller to be bound; the tests that need it off switch it
    // themselves.
    MidiLearn() {
        map.setContext(kKey);
        map.setLearnMode(true);
    }
    void learn(int parameter, int controller) {
        map.arm(parameter, kKey);
        map.onController(controller);
    }
    // Takes a fresh recorder per call, so the result holds this one value's effects. The route
    // also reports true for a controller without bindings, which is why callers look at the list.
    std::vector<std::pair<int, float>> routed(int controller, float value) {
        Recorder plugin;
        EXPECT_TRUE(map.route(controller, value, plugin));
        return plugin.calls;
    }
    using Calls = std::vector<std::pair<int, float>>;
    MidiLearnMap map;
};

TEST_F(MidiLearn, OneClickBindsOneController) {
    learn(12, 74);
    map.onController(75);  // nothing armed any more
    EXPECT_EQ(routed(74, 0.5f), (Calls{{12, 0.5f}}));
    EXPECT_TRUE(routed(75, 0.5f).empty());
    EXPECT_EQ(map.armedParameter(), -1);

    // Learning 12 again moves it.
    learn(12, 10);
    // A parameter has one controller at a time: binding 12 to controller 10 takes it off 74, in
    // the active bindings and in the stored ones.
    EXPECT_TRUE(routed(74, 1.0f).empty());
    EXPECT_EQ(routed(10, 1.0f), (Calls{{12, 1.0f}}));
    EXPECT_EQ(map.storedBindings(kKey, 74), std::vector<int32_t>{});
}

// The order is that of learning, not of the index: 30 comes before 5.
TEST_F(MidiLearn, ParametersOnOneControllerFollowInLearnedOrder) {
    learn(30, 1);
    learn(5, 1);
    EXPECT_EQ(routed(1, 0.25f), (Calls{{30, 0.25f}, {5, 0.25f}}));
}

TEST_F(MidiLearn, ChannelModeControllersAreNeverLearnedOrRouted) {
    map.arm(3, kKey);
    // Controllers from 120 up are channel mode messages, and 128 and -1 are out of range. A
    // refused controller must not use up the armed parameter, so 119, the highest usable one,
    // still finds 3 armed.
    for (int c : {120, 123, 127, 128, -1}) map.onController(c);
    EXPECT_EQ(map.armedParameter(), 3);
    map.onController(119);
    EXPECT_EQ(routed(119, 0.5f), (Calls{{3, 0.5f}}));
    // The length is the text's 24 characters with its line break. A file may not bring in a
    // controller that learning refuses.
    map.loadText("Tolvane::Tolvane;121:4;\n", 24);
    EXPECT_TRUE(routed(121, 0.5f).empty());
}

TEST_F(MidiLearn, ArmingWaitsWhileLearnModeIsOff) {
    map.setLearnMode(false);
    map.arm(9, kKey);
    // Controller 20 arrives with the mode off and is ignored, but the armed parameter is kept, so
    // 21 binds it without a second arming.
    map.onController(20);
    EXPECT_TRUE(routed(20, 0.5f).empty());
    map.setLearnMode(true);
    map.onController(21);
    EXPECT_EQ(routed(21, 0.5f), (Calls{{9, 0.5f}}));
}

TEST_F(MidiLearn, ForgetRemovesAllBindingsOnlyInLearnMode) {
    learn(12, 74);
    map.setLearnMode(false);
    map.forget(12, kKey);
    EXPECT_EQ(routed(74, 0.5f).size(), 1u);
    map.setLearnMode(true);
    map.forget(12, kKey);
    EXPECT_TRUE(routed(74, 0.5f).empty());
    EXPECT_TRUE(map.storedBindings(kKey, 74).empty());
}

TEST_F(MidiLearn, FileTextOfTheExample) {
    learn(5, 1);
    learn(36, 7);
    learn(12, 7);
    // A context's line is its key, then fields of a controller and its parameters. The parameters
    // stay in learned order, 36 before 12. An empty line closes the text, and an empty map saves
    // just that.
    EXPECT_EQ(map.saveText(), "Tolvane::Tolvane;1:5;7:36,12;" + kBreak + kBreak);

    MidiLearnMap empty;
    EXPECT_EQ(empty.saveText(), kBreak);
}

TEST_F(MidiLearn, ClearStopsRoutingButTheFileKeepsTheBindings) {
    TempFolder folder;
    learn(5, 1);
    // Empties the active bindings alone; saving works from the stored ones.
    map.clear();
    EXPECT_TRUE(routed(1, 0.5f).empty());
    const std::string file = folder.file("tolvane.mcc");
    ASSERT_TRUE(map.save(file));
    EXPECT_EQ(programs_test::readAll(file), "Tolvane::Tolvane;1:5;" + kBreak + kBreak);

    // The next start: a new map with the product's context loads the file.
    MidiLearnMap next;
    next.setContext(kKey);
    ASSERT_TRUE(next.load(file));
    Recorder plugin;
    next.route(1, 0.5f, plugin);
    EXPECT_EQ(plugin.calls, (Calls{{5, 0.5f}}));
}

TEST_F(MidiLearn, ImportAddsBindingsWithoutReplacingStoredContexts) {
    learn(5, 1);
    const std::string before = map.saveText();
    const std::string file = "Tolvane::Tolvane;2:8;\r\nabc;3:9;\n";
    map.loadText(file.data(), file.size());
    EXPECT_EQ(routed(2, 1.0f), (Calls{{8, 1.0f}}));  // active ...
    EXPECT_EQ(routed(3, 1.0f), (Calls{{9, 1.0f}}));  // ... also for a key too short to be stored
    EXPECT_EQ(map.saveText(), before);              // ... but the store keeps its entry
    EXPECT_FALSE(map.hasStoredContext("abc"));

    // A context that is not current is stored and exported, and its bindings are active until the next rebuild.
    const std::string other = "Other::Variant;4:10;\n";
    map.loadText(other.data(), other.size());
    EXPECT_EQ(routed(4, 1.0f).size(), 1u);
    EXPECT_NE(map.saveText().find("Other::Variant;4:10;"), std::string::npos);
    map.setContext("Other::Second");  // a rebuild: only current variants count
    EXPECT_TRUE(routed(4, 1.0f).empty());
    // Setting a context for Other does not displace the one set for Tolvane, so controller 1 still
    // routes.
    EXPECT_EQ(routed(1, 1.0f).size(), 1u);
    map.setContext("Other::Variant");
    EXPECT_EQ(routed(4, 1.0f).size(), 1u);
}

TEST_F(MidiLearn, HostileFilesAreReadWithinBounds) {
    // Some expectations rule out a wrapped number. 4294967296 is 2 to the power of 32 and would
    // become parameter 0 in 32 bits, and 128 cut to seven bits would become controller 0. The text
    // with the embedded zero needs its explicit length of 27, since building it from the pointer
    // alone would stop at the zero.
    struct Case {
        const char* what;
        std::string text;
        int controller;
        Calls expected;
    } cases[] = {
        {"huge controller", "Tolvane::Tolvane;99999999999999999999:3;1:4;", 1, {{4, 0.5f}}},
        {"controller 128", "Tolvane::Tolvane;128:3;", 0, {}},
        {"blanks and junk after numbers", "Tolvane::Tolvane; 6x:  7y, 8;", 6, {{7, 0.5f}, {8, 0.5f}}},
        {"no digits read as 0", "Tolvane::Tolvane;:11;", 0, {{11, 0.5f}}},
        {"field without colon", "Tolvane::Tolvane;5;", 5, {}},
        {"huge parameter skipped when routed", "Tolvane::Tolvane;9:4294967296,2;", 9, {{2, 0.5f}}},
        {"parameter past the plug-in's count", "Tolvane::Tolvane;9:37,36;", 9, {{36, 0.5f}}},
        {"no line break at all", "Tolvane::Tolvane;13:1", 13, {{1, 0.5f}}},
        {"line longer than 1023", "Tolvane::Tolvane;" + std::string(3000, ' ') + "14:2;", 14, {{2, 0.5f}}},
        {"embedded zero", std::string("Tolvane::Tolvane;15:\0;15:3;", 27), 15, {{0, 0.5f}, {3, 0.5f}}},
    };
    for (const auto& c : cases) {
        MidiLearnMap fresh;
        fresh.setContext(kKey);
        fresh.loadText(c.text.data(), c.text.size());
        Recorder plugin;
        fresh.route(c.controller, 0.5f, plugin);
        EXPECT_EQ(plugin.calls, c.expected) << c.what;
    }

    // A file of endless short lines cannot grow the store without bound.
    std::string keys;
    // When the store is full, new contexts are turned away and the early ones stay: the first key
    // is found, the last is not.
    for (int i = 0; i < 100000; ++i) keys += "k" + std::to_string(i) + "::v;\n";
    MidiLearnMap crowded;
    crowded.loadText(keys.data(), keys.size());
    EXPECT_TRUE(crowded.hasStoredContext("k0::v"));
    EXPECT_FALSE(crowded.hasStoredContext("k99999::v"));

    // Many repeats of one binding stay bounded.
    std::string many = "Tolvane::Tolvane;1:";
    for (int i = 0; i < 5000; ++i) many += "3,";
    MidiLearnMap fresh;
    // No context is set here, yet the loaded bindings become active. The 5000 repeats end exactly
    // at the limit.
    fresh.loadText(many.data(), many.size());
    EXPECT_EQ(fresh.activeBindings(1).size(), MidiLearnMap::kMaxListLength);
    EXPECT_FALSE(fresh.load(""));
}

TEST(MidiLearnShell, ControllersLearnAndRouteThroughProcessEvents) {
    TempFolder folder;
    GlobalsScope globals(folder.path());
    pluginGlobals().midiLearnMap.setContext(kKey);
    ShellUnderTest shell;
    auto send = [&](std::vector<std::array<unsigned char, 3>> messages) {
        // Sized before any pointer is taken, because the list below points into this vector and
        // growing it would move the events.
        std::vector<VstMidiEvent> midi(messages.size());
        // Has the layout of VstEvents with a longer array, so one call can carry up to 16
        // messages.
        struct {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[16];
        } list{static_cast<VstInt32>(messages.size()), 0, {}};
        for (size_t i = 0; i < messages.size(); ++i) {
            midi[i] = VstMidiEvent{};
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            for (int b = 0; b < 3; ++b) midi[i].midiData[b] = static_cast<char>(messages[i][b]);
            list.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        }
        shell.processEvents(reinterpret_cast<VstEvents*>(&list));
    };

    shell.setMidiLearn(true);
    EXPECT_TRUE(shell.isMidiLearn());
    shell.learnParameter(12);
    send({{0xB0, 74, 64}});
    EXPECT_NEAR(shell.fake.values[12], 64 / 127.0f, 1e-6f);  // learned and routed at once

    // Two values in one call: the parameter follows the last.
    send({{0xB3, 74, 10}, {0xB3, 74, 127}});
    EXPECT_FLOAT_EQ(shell.fake.values[12], 1.0f);
    EXPECT_FLOAT_EQ(shell.programs[0].values[12], 1.0f);

    shell.forgetParameter(12);
    // With the binding gone a value of 0 must leave the parameter at 1.0.
    send({{0xB0, 74, 0}});
    EXPECT_FLOAT_EQ(shell.fake.values[12], 1.0f);
}

}  // namespace
