// The entry point and what the host learns before it plays a note.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#define TOLVANE_NO_MAIN_ALIAS  // the test program has its own main
#include "tolvane/entry/main.cpp"
#include "plugin/PluginGlobals.h"
#include "shell_fixture.h"

namespace {

std::string text(AEffect* e, VstInt32 opcode, VstInt32 index = 0) {
    char buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    e->dispatcher(e, opcode, index, 0, buffer, 0.0f);
    return buffer;
}

TEST(ShellIdentity, HostWithoutVersionGetsNothing) {
    FakeHost host;
    host.versionAnswer = 0;
    EXPECT_EQ(VSTPluginMain(FakeHost::callback()), nullptr);
    ASSERT_EQ(host.calls.size(), 1u) << "only the version query, nothing created";
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(host.calls[0].effect, nullptr);
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
}

TEST(ShellIdentity, RecordAndAnswersCarryTheProductIdentity) {
    FakeHost host;
    host.versionAnswer = 2;  // some hosts answer 2: still a VST 2 host
    AEffect* e = VSTPluginMain(FakeHost::callback());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, fourCharCode("VstP"));
    EXPECT_EQ(e->numPrograms, 64);
    EXPECT_EQ(e->numParams, 37);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 305);
    EXPECT_EQ(e->uniqueID, ('T' << 24) | ('q' << 16) | ('v' << 8) | 'l');
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);

    EXPECT_EQ(text(e, effGetEffectName), "Tolvane");
    EXPECT_EQ(text(e, effGetProductString), "Tolvane");
    EXPECT_EQ(text(e, effGetVendorString), "Kessvik");
    EXPECT_EQ(e->dispatcher(e, effGetVendorVersion, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(pluginGlobals().registryKey, "Software\\Kessvik\\Tolvane");

    for (int pin : {0, 1, 2, -1}) {
        VstPinProperties p;
        std::memset(&p, 0, sizeof p);
        p.arrangementType = 77;
        const VstIntPtr ok = e->dispatcher(e, effGetOutputProperties, pin, 0, &p, 0);
        EXPECT_EQ(ok, pin == 0 || pin == 1 ? 1 : 0) << pin;
        if (ok) {
            EXPECT_STREQ(p.label, "Tolvane");
            EXPECT_EQ(p.flags, kVstPinIsActive | kVstPinIsStereo);
            EXPECT_EQ(p.arrangementType, 77) << "other fields untouched";
        }
    }
    ERect* rect = nullptr;
    ASSERT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0), 1);
    ASSERT_NE(rect, nullptr);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
}

TEST(ShellIdentity, TwoInstancesCoexistAndClosingOneLeavesTheOther) {
    FakeHost host;
    AEffect* a = VSTPluginMain(FakeHost::callback());
    AEffect* b = VSTPluginMain(FakeHost::callback());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->uniqueID, b->uniqueID);
    EXPECT_EQ(a->flags, b->flags);
    a->setParameter(a, 1, 0.25f);
    b->setParameter(b, 1, 0.75f);
    EXPECT_NEAR(a->getParameter(a, 1), 0.25f, 1e-4);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ(text(b, effGetEffectName), "Tolvane");
    EXPECT_EQ(text(b, effGetVendorString), "Kessvik");
    EXPECT_NEAR(b->getParameter(b, 1), 0.75f, 1e-4);
    float left[64], right[64];
    float* outs[2] = {left, right};
    b->dispatcher(b, effMainsChanged, 0, 1, nullptr, 0);
    b->processReplacing(b, nullptr, outs, 64);
    b->dispatcher(b, effClose, 0, 0, nullptr, 0);
}

TEST(ShellIdentity, WithoutAHostTheRecordIsLeftBareAndNoEditorIsMade) {
    TolvanePlugin plugin(nullptr);
    AEffect* e = plugin.getAeffect();
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(e->uniqueID, 0);
    EXPECT_EQ(plugin.getEditor(), nullptr);
    EXPECT_EQ(plugin.getEngine().uniqueId, TolvanePlugin::kUniqueId) << "the engine still learns the ID";
    EXPECT_EQ(plugin.getNumPrograms(), 64);
    EXPECT_EQ(plugin.getNumParams(), 37);
}

}  // namespace
