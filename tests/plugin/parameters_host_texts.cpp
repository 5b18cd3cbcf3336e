// What a VST 2 host sees of the instrument's parameters: a distinct name
// and a unit for each, value names for switches and menus, and text typed
// into its parameter list.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/ParameterTable.h"
#include "programs_fixture.h"
#include "support/OpenShell.h"
#include "tolvane/TolvanePlugin.h"

using programs_test::GlobalsScope;
using programs_test::TempFolder;

namespace {

// Drives the plug-in through dispatcher, the entry a VST 2 host calls, so the tests see the host's
// texts rather than the editor's.
class HostTexts : public ::testing::Test {
protected:
    std::string text(VstInt32 opcode, VstInt32 index) {
        char buffer[256];
        // The filler is non-zero, so an opcode that writes nothing cannot pass for one that
        // answers with an empty text, as the unit of kQ is expected to be.
        std::memset(buffer, 0x55, sizeof buffer);
        plugin.dispatcher(opcode, index, 0, buffer, 0.0f);
        return buffer;
    }
    bool type(VstInt32 index, const char* typed) {
        // The dispatcher takes a writable pointer, so the typed text goes in as a copy.
        std::string copy(typed);
        return plugin.dispatcher(effString2Parameter, index, 0, &copy[0], 0.0f) == 1;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the folder and the globals outlive the plug-in.
    TempFolder folder;
    GlobalsScope globals{folder.path()};
    OpenShell<TolvanePlugin> plugin{nullptr};
};

TEST_F(HostTexts, EveryParameterHasADistinctNameAndItsUnit) {
    std::set<std::string> firstEight;
    for (VstInt32 i = 0; i < TolvanePlugin::kNumParams; ++i) {
        const std::string name = text(effGetParamName, i);
        EXPECT_FALSE(name.empty()) << i;
        // Names must already differ in their first eight characters: insert reports false for a
        // repeat, so two names that part only later fail.
        EXPECT_TRUE(firstEight.insert(name.substr(0, 8)).second) << name;
    }
    struct Unit {
        param::Id id;
        const char* unit;
    };
    for (const Unit& u : {Unit{param::kGain, "dB"}, Unit{param::kCoarse, "semi"}, Unit{param::kFineTune, "cent"},
                          Unit{param::kFDecay, "s"}, Unit{param::kCutoff, "Hz"}, Unit{param::kLfoDepth, "Hz"},
                          Unit{param::kWheelCutoff, "Hz"}, Unit{param::kHpGain, "dB"}, Unit{param::kQ, ""}})
        EXPECT_EQ(text(effGetParamLabel, u.id), u.unit) << param::info(u.id).key;
    EXPECT_EQ(text(effGetParamName, param::kHpGain), "HpGain");
    EXPECT_EQ(text(effGetParamName, param::kTremoloSpeed), "TrmSpeed");
    EXPECT_EQ(text(effGetParamName, param::kFilterSpeed), "FltSpeed");
}

TEST_F(HostTexts, SwitchesAndMenusShowAndTakeTheirValueNames) {
    plugin.setParameter(param::kFilterOnOff, 1.0f);
    EXPECT_EQ(text(effGetParamDisplay, param::kFilterOnOff), "on");
    EXPECT_EQ(text(effGetParamDisplay, param::kTremoloWave), "tri");
    EXPECT_EQ(plugin.parameterText(param::kFilterOnOff).value, "1") << "the editor keeps the number";

    EXPECT_TRUE(type(param::kTremoloSync, "1/8"));
    EXPECT_EQ(text(effGetParamDisplay, param::kTremoloSync), "1/8");
    // The typed name becomes a normalised value, here 23/30 or about 0.767. It must reach both the
    // live parameter and slot 0, as this test selects no other program.
    EXPECT_FLOAT_EQ(plugin.getParameter(param::kTremoloSync), 23.0f / 30.0f);
    EXPECT_FLOAT_EQ(plugin.programs[0].values[param::kTremoloSync], 23.0f / 30.0f) << "stored in the program";
    EXPECT_TRUE(type(param::kFilterOnOff, "off"));
    EXPECT_EQ(text(effGetParamDisplay, param::kFilterOnOff), "off");
    EXPECT_TRUE(type(param::kCutoff, "440"));
    EXPECT_EQ(text(effGetParamDisplay, param::kCutoff), "440.00");

    // Refused text changes nothing.
    const float before = plugin.getParameter(param::kTremoloWave);
    EXPECT_FALSE(type(param::kTremoloWave, "square"));
    // kNumParams is one past the last index, so here the index is refused, not the text.
    EXPECT_FALSE(type(TolvanePlugin::kNumParams, "1"));
    EXPECT_EQ(plugin.getParameter(param::kTremoloWave), before);
    // A host may ask whether text can be typed at all.
    EXPECT_EQ(plugin.dispatcher(effString2Parameter, param::kGain, 0, nullptr, 0.0f), 1);
}

}  // namespace
