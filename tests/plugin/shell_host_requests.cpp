// Host requests the shell answers itself: parameters and their texts,
// programs, canDo, chunks and the wheel request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "shell_fixture.h"
#include "vst/AEffGUIEditor.h"

namespace {

/// Records the refreshes the shell sends and answers wheel requests.
class RecordingEditor : public AEffGUIEditor {
public:
    // Handing the effect to the base class is enough to connect the editor: the tests make no
    // further call, yet refreshes arrive.
    explicit RecordingEditor(AudioEffect* effect) : AEffGUIEditor(effect) {}
    void setParameter(int32_t index, float value) override { refreshes.emplace_back(index, value); }
    bool onWheel(float distance) override {
        wheel.push_back(distance);
        // The size already includes this call, so odd calls answer true and even ones answer
        // secondAnswer. With two calls for each request, a test thereby chooses the second reply.
        return wheel.size() % 2 == 0 ? secondAnswer : true;
    }
    std::vector<std::pair<int32_t, float>> refreshes;
    std::vector<float> wheel;
    bool secondAnswer = true;
};

// Sends a request whose answer is a text and returns it. Use it only for requests that write a
// terminated text of less than 256 bytes; the fill is not zero, so the terminator has to come from
// the shell.
std::string text(ShellTestPlugin& p, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
    char buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    p.dispatch(opcode, index, value, buffer);
    return buffer;
}

TEST(ShellHostRequests, SetParameterStoresIntoTheCurrentProgramWithTheIndexClamped) {
    FakeHost host;
    ShellTestPlugin plugin;
    RecordingEditor* editor = new RecordingEditor(&plugin);
    plugin.setProgram(3);
    // Selecting a program refreshes the editor too, and those entries would upset the count below.
    // The engine's list is not cleared.
    editor->refreshes.clear();
    plugin.setParameter(7, 0.5f);
    // With 37 parameters, 99 is stored at 36 and -4 at 0.
    plugin.setParameter(99, 0.75f);
    plugin.setParameter(-4, 0.125f);
    EXPECT_EQ(plugin.programs[3].values[7], 0.5f);
    EXPECT_EQ(plugin.programs[3].values[36], 0.75f);
    EXPECT_EQ(plugin.programs[3].values[0], 0.125f);
    EXPECT_EQ(plugin.programs[0].values[7], 0.0f);
    // The 37 calls come from loading program 3, and the other three are the sets above.
    ASSERT_EQ(plugin.recorder.setCalls.size(), 3u + 37u);
    EXPECT_EQ(plugin.recorder.setCalls.back().first, -4) << "the engine gets the unclamped index";
    ASSERT_EQ(editor->refreshes.size(), 3u);
    // Like the engine, the editor is given the index before clamping.
    EXPECT_EQ(editor->refreshes[1], std::make_pair(99, 0.75f));

    // The engine turns the text into a number, and the shell then takes that value into the
    // program and the editor. 0.375 is exact in binary, so the comparison needs no tolerance.
    plugin.setParameterFromText(9, "0.375");
    EXPECT_EQ(plugin.programs[3].values[9], 0.375f);
    EXPECT_EQ(editor->refreshes.back(), std::make_pair(9, 0.375f));
    EXPECT_EQ(host.count(audioMasterAutomate), 0) << "the shell does not notify the host here";

    // Values outside 0..1 are stored, passed on and shown as the nearest valid one.
    const struct {
        // NaN is unequal to every number and has no nearest value, so it is expected as 0. The
        // infinities go to the end on their side.
        float sent, kept;
    } values[] = {{std::nanf(""), 0.0f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {INFINITY, 1.0f}, {-INFINITY, 0.0f}};
    for (const auto& v : values) {
        plugin.setParameter(11, v.sent);
        EXPECT_EQ(plugin.programs[3].values[11], v.kept) << v.sent;
        // The engine must see the corrected value as well, or the sound would differ from what is
        // stored and shown.
        EXPECT_EQ(plugin.recorder.setCalls.back().second, v.kept) << v.sent;
        EXPECT_EQ(editor->refreshes.back(), std::make_pair(11, v.kept)) << v.sent;
    }
}

TEST(ShellHostRequests, SetProgramClampsPushesStoredValuesWhileLoadingAndRefreshesTheEditor) {
    FakeHost host;
    ShellTestPlugin plugin;
    RecordingEditor* editor = new RecordingEditor(&plugin);
    // Parameter 4 differs between the first and the last program, so the value pushed to the
    // engine reveals which of them was loaded.
    plugin.programs[0].values[4] = 0.9f;
    plugin.programs[63].values[4] = 0.1f;

    struct Case {
        // Of the 64 programs, 63 is the last, so 64 is the smallest number that must be clamped.
        // The final case goes back from 63 to 0.
        VstInt32 requested, expected;
    } cases[] = {{-5, 0}, {64, 63}, {100, 63}, {0, 0}};
    for (const Case& c : cases) {
        // Emptied on each pass so that the counts below belong to this one load.
        plugin.recorder.setCalls.clear();
        plugin.recorder.loadedCalls.clear();
        editor->refreshes.clear();
        plugin.dispatch(effSetProgram, 0, c.requested);
        EXPECT_EQ(plugin.dispatch(effGetProgram), c.expected) << c.requested;
        ASSERT_EQ(plugin.recorder.setCalls.size(), 37u);
        // Equal counts show that the whole load went through setLoadedParameter and that no value
        // was sent a second time as an ordinary one.
        EXPECT_EQ(plugin.recorder.loadedCalls.size(), 37u);
        EXPECT_EQ(plugin.recorder.setCalls[4].second, c.expected == 0 ? 0.9f : 0.1f);
        ASSERT_GE(editor->refreshes.size(), 3u);
        // Every load ends with these three refreshes in this order. Their indexes lie outside the
        // parameter range of 0 to 36, and counting from the end leaves open how many refreshes
        // come before them.
        EXPECT_EQ(editor->refreshes[editor->refreshes.size() - 3], std::make_pair(10000, 0.0f));
        EXPECT_EQ(editor->refreshes[editor->refreshes.size() - 2], std::make_pair(10003, 1.0f));
        EXPECT_EQ(editor->refreshes.back(), std::make_pair(10009, 0.0f)) << "the editor hears of the load";
    }
    // A value the host sets after the load is an ordinary one.
    plugin.recorder.loadedCalls.clear();
    plugin.setParameter(4, 0.5f);
    EXPECT_TRUE(plugin.recorder.loadedCalls.empty());

    plugin.setProgram(1);
    plugin.nextProgram();
    EXPECT_EQ(plugin.getProgram(), 2);
    // Stepping goes round at either end.
    plugin.setProgram(63);
    // Stepping from 63 gives 0 and stepping back gives 63, whereas a direct request for 64 stays
    // at 63.
    plugin.nextProgram();
    EXPECT_EQ(plugin.getProgram(), 0);
    plugin.previousProgram();
    EXPECT_EQ(plugin.getProgram(), 63);
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 3) << "selectProgram tells the host";
}

TEST(ShellHostRequests, CopyProgramCopiesTheCurrentSlotOnlyForValidDestinations) {
    FakeHost host;
    ShellTestPlugin plugin;
    plugin.setProgram(2);
    plugin.programs[2].name = "Warm";
    plugin.programs[2].values[5] = 0.6f;
    // The index is the destination and the source is the current program, here 2, which stays
    // selected.
    EXPECT_EQ(plugin.dispatch(effCopyProgram, 10), 1);
    EXPECT_EQ(plugin.programs[10].name, "Warm");
    EXPECT_EQ(plugin.programs[10].values[5], 0.6f);
    EXPECT_EQ(plugin.getProgram(), 2);
    const auto before = plugin.programs;
    // 64 is one past the last slot. Invalid destinations are refused with 0, not clamped as in
    // program selection, because clamping would overwrite a program nobody named.
    EXPECT_EQ(plugin.dispatch(effCopyProgram, 64), 0);
    EXPECT_EQ(plugin.dispatch(effCopyProgram, -1), 0);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(plugin.programs[i].name, before[i].name);
}

TEST(ShellHostRequests, NamesAndTextsReachTheHostWithinTheirLimits) {
    FakeHost host;
    ShellTestPlugin plugin;
    EXPECT_EQ(text(plugin, effGetParamName, 3), "Param3");
    EXPECT_EQ(text(plugin, effGetParamLabel, 3), "dB");
    EXPECT_EQ(text(plugin, effGetParamName, 36), "Param36") << "the last parameter is named like the others";
    EXPECT_EQ(text(plugin, effGetParamLabel, 36), "dB");
    EXPECT_EQ(text(plugin, effGetParamDisplay, 36), "shown36");

    char name[] = "A name much longer than twenty-four characters";
    plugin.dispatch(effSetProgramName, 0, 0, name);
    // The same name is cut at three lengths: 31 characters are stored, getProgramName gives 26 and
    // the host request gives 24.
    EXPECT_EQ(plugin.programs[0].name, std::string(name).substr(0, 31));
    char internal[64];
    plugin.getProgramName(internal);
    EXPECT_EQ(std::string(internal), std::string(name).substr(0, 26));
    // The host gets at most 24 characters and a NUL, the most any host buffer is sure to hold.
    char hostBuffer[32];
    std::memset(hostBuffer, 0x55, sizeof hostBuffer);
    plugin.dispatch(effGetProgramName, 0, 0, hostBuffer);
    EXPECT_EQ(std::string(hostBuffer), std::string(name).substr(0, 24));
    // Byte 24 holds the terminator, so byte 25 is the first that must keep its fill.
    EXPECT_EQ(static_cast<unsigned char>(hostBuffer[25]), 0x55);
    EXPECT_EQ(text(plugin, effGetProgramNameIndexed, 1, -1), "empty");
    // An index past the last program is answered with 0 and not clamped.
    EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, 64, -1, hostBuffer), 0);
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
}

TEST(ShellHostRequests, CanDoAnswersOnlyTheTwoMidiInputStrings) {
    FakeHost host;
    ShellTestPlugin plugin;
    struct Case {
        const char* what;
        // In VST 2 terms 1 means yes, -1 means no and 0 means not known. The near misses, such as
        // a missing or an added "s", show that whole strings are compared.
        VstIntPtr answer;
    } cases[] = {{"receiveVstEvents", 1},  {"receiveVstMidiEvent", 1}, {"receiveVstEvent", -1},
                 {"receiveVstMidiEvents", -1}, {"sendVstMidiEvent", -1}, {"", -1}, {"bypass", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(c.what)), c.answer) << c.what;
    // Without a string there is no question to deny, so the answer is 0 and not -1.
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST(ShellHostRequests, WheelRequestCallsTheEditorTwiceAndAnswersItsSecondReply) {
    FakeHost host;
    ShellTestPlugin plugin;
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, kWheelVendor, kWheelRequest, nullptr, 1.0f), 0) << "no editor";
    RecordingEditor* editor = new RecordingEditor(&plugin);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, kWheelVendor, kWheelRequest, nullptr, -1.0f), 1);
    // One request makes two onWheel calls, each with the full distance.
    ASSERT_EQ(editor->wheel.size(), 2u);
    EXPECT_EQ(editor->wheel[0], -1.0f);
    EXPECT_EQ(editor->wheel[1], -1.0f);
    // The first reply is still true, so an answer of 0 proves that the second one decides.
    editor->secondAnswer = false;
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, kWheelVendor, kWheelRequest, nullptr, 1.0f), 0);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, kWheelVendor, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, kScaleVendor, kScaleRequest, nullptr, 1.5f), 0);
    // Two wheel requests of two calls each make 4. The request with value 0 and the scale request
    // did not reach onWheel.
    EXPECT_EQ(editor->wheel.size(), 4u);
}

TEST(ShellHostRequests, ChunkOpcodesReachGetChunkAndSetChunkWithTheirKind) {
    // Overrides the chunk methods to note which kind was asked for. The data handed out is a
    // member, so it stays valid as long as the plug-in.
    class ChunkPlugin : public ShellTestPlugin {
    public:
        VstInt32 getChunk(void** data, bool isPreset) override {
            gets.push_back(isPreset);
            *data = payload;
            return 5;
        }
        VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override {
            sets.push_back(isPreset);
            // Copies by size because the host's bytes carry no terminator.
            received.assign(static_cast<const char*>(data), static_cast<size_t>(size));
            return 1;
        }
        char payload[6] = "abcde";
        std::vector<bool> gets, sets;
        std::string received;
    };
    FakeHost host;
    ChunkPlugin plugin;
    void* data = nullptr;
    // Index 0 asks for the whole bank and index 1 for the current program, which arrives as
    // isPreset.
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, &data), 5);
    EXPECT_EQ(data, plugin.payload);
    EXPECT_EQ(plugin.dispatch(effGetChunk, 1, 0, &data), 5);
    // Without a place for the pointer the shell answers 0 itself; gets holds only the two calls
    // above.
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
    char bytes[] = {'x', 'y', 'z', 'w'};  // not NUL-terminated
    EXPECT_EQ(plugin.dispatch(effSetChunk, 1, 3, bytes), 1);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 4, bytes), 1);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 0, bytes), 0) << "an empty chunk is refused";
    // A size of zero or less must not reach setChunk, where it would be turned into an unsigned
    // length. The list of two sets below confirms this.
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, -3, bytes), 0);
    EXPECT_EQ(plugin.gets, (std::vector<bool>{false, true}));
    EXPECT_EQ(plugin.sets, (std::vector<bool>{true, false}));
    EXPECT_EQ(plugin.received, "xyzw");
}

TEST(ShellHostRequests, TailSizeIsTheEnginesTailWithNoneAndUnknownInTheHostsTerms) {
    FakeHost host;
    ShellTestPlugin plugin;
    const struct {
        int32_t engineFrames;
        VstIntPtr answer;
    } cases[] = {{-1, 0}, {-20, 0}, {0, 1}, {1, 1}, {44100, 44100}};
    for (const auto& c : cases) {
        plugin.recorder.tailFrames = c.engineFrames;
        EXPECT_EQ(plugin.dispatch(effGetTailSize), c.answer) << c.engineFrames;
    }
}

}  // namespace
