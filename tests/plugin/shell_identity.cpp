// The entry point and what the host learns before it plays a note.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#define TOLVANE_NO_MAIN_ALIAS  // the test program has its own main
#include "engine/ParameterTable.h"
#include "tolvane/entry/main.cpp"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"
#include "programs_fixture.h"
#include "shell_fixture.h"

namespace {

// Works on the bare record because the entry point returns no C++ object. The request must write a
// terminated text of less than 256 bytes.
std::string text(AEffect* e, VstInt32 opcode, VstInt32 index = 0) {
    char buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    e->dispatcher(e, opcode, index, 0, buffer, 0.0f);
    return buffer;
}

TEST(ShellIdentity, HostWithoutVersionGetsNothing) {
    FakeHost host;
    // A host that does not know the version query answers 0, and the entry point must then give
    // up.
    host.versionAnswer = 0;
    EXPECT_EQ(VSTPluginMain(FakeHost::callback()), nullptr);
    ASSERT_EQ(host.calls.size(), 1u) << "only the version query, nothing created";
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
    // The query is made before any instance exists, so there is no effect to pass.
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
    EXPECT_EQ(e->numParams, param::kParameterCount);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    // 305 is 256 + 32 + 16 + 1: a synth that uses program chunks, renders by replacing and has an
    // editor.
    EXPECT_EQ(e->flags, 305);
    // The four characters are packed with the first in the highest byte. Hosts find the plug-in in
    // saved songs by this number, so a change would break them.
    EXPECT_EQ(e->uniqueID, ('T' << 24) | ('q' << 16) | ('v' << 8) | 'l');
    EXPECT_EQ(e->version, 1000) << "1.0.0.0 as hosts decode it";
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);

    EXPECT_EQ(text(e, effGetEffectName), "Tolvane");
    EXPECT_EQ(text(e, effGetProductString), "Tolvane");
    EXPECT_EQ(text(e, effGetVendorString), "Kessvik");
    EXPECT_EQ(e->dispatcher(e, effGetVendorVersion, 0, 0, nullptr, 0), 1000);
    EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0), 2400);
    // An answer of 1 would tell the host that there is no tail, and it could stop rendering too
    // early.
    EXPECT_GT(e->dispatcher(e, effGetTailSize, 0, 0, nullptr, 0), 1) << "the release and the effects ring on";
    EXPECT_EQ(pluginGlobals().registryKey, "Software\\Kessvik\\Tolvane");

    // There are two outputs, so pin 2 is the first invalid one and -1 tests the lower end.
    for (int pin : {0, 1, 2, -1}) {
        VstPinProperties p;
        std::memset(&p, 0, sizeof p);
        // Any value that the shell would not write itself will do here, to show later that the
        // field was left alone.
        p.arrangementType = 77;
        const VstIntPtr ok = e->dispatcher(e, effGetOutputProperties, pin, 0, &p, 0);
        EXPECT_EQ(ok, pin == 0 || pin == 1 ? 1 : 0) << pin;
        if (ok) {
            EXPECT_STREQ(p.label, "Tolvane");
            EXPECT_EQ(p.flags, kVstPinIsActive | kVstPinIsStereo);
            EXPECT_EQ(p.arrangementType, 77) << "other fields untouched";
        }
    }
    // Hosts may ask for the size before they open the editor, so a rectangle must be available
    // here already.
    ERect* rect = nullptr;
    ASSERT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0), 1);
    ASSERT_NE(rect, nullptr);
    // Closing ends the instance, so the record must not be used after this call.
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
    // Different values for the same parameter would overwrite each other if the instances shared
    // an engine or a program.
    a->setParameter(a, param::kGain, 0.25f);
    b->setParameter(b, param::kGain, 0.75f);
    // Allows a small tolerance since the engine need not return the exact value it was given.
    EXPECT_NEAR(a->getParameter(a, param::kGain), 0.25f, 1e-4);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
    EXPECT_EQ(text(b, effGetEffectName), "Tolvane");
    EXPECT_EQ(text(b, effGetVendorString), "Kessvik");
    EXPECT_NEAR(b->getParameter(b, param::kGain), 0.75f, 1e-4);
    float left[64], right[64];
    float* outs[2] = {left, right};
    b->dispatcher(b, effMainsChanged, 0, 1, nullptr, 0);
    // Nothing is expected of the samples; the point is that the second instance still renders
    // after the first has been closed.
    b->processReplacing(b, nullptr, outs, 64);
    b->dispatcher(b, effClose, 0, 0, nullptr, 0);
}

TEST(ShellIdentity, BeforeMainReturnsTheOnlyHostCallIsTheVersionQuery) {
    // A programs folder of three files: filling the programs must not tell a
    // host that has no record of us yet.
    programs_test::TempFolder folder;
    // The folder and its files have to be in place before VSTPluginMain, because the programs are
    // filled during construction.
    programs_test::GlobalsScope globals(folder.path());
    const std::string programs = folder.file("programs");
    ASSERT_TRUE(platform::makeDirectories(programs));
    for (const char* name : {"A", "B", "C"}) {
        const std::string file = programfile::makeProgramFile(
            std::string(name) + ";1.0;Voices=8;", {pluginGlobals().uniqueId, 1, 37}, name);
        ASSERT_TRUE(programs_test::writeAll(programs + platform::kPathSeparator + name + ".fxp", file));
    }
    FakeHost host;
    AEffect* e = VSTPluginMain(FakeHost::callback());
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
    char name[256] = {};
    // Program 2 being "C" proves that the three files were loaded, in name order. Without this
    // check the silence towards the host would show nothing.
    e->dispatcher(e, effGetProgramNameIndexed, 2, 0, name, 0.0f);
    EXPECT_STREQ(name, "C");
    // Afterwards the host hears of changes again.
    void* chunk = nullptr;
    const VstIntPtr size = e->dispatcher(e, effGetChunk, 1, 0, &chunk, 0.0f);
    ASSERT_GT(size, 0);
    // The chunk memory belongs to the plug-in, so a copy keeps it from reading its own buffer
    // while it loads.
    const std::string copy(static_cast<const char*>(chunk), static_cast<size_t>(size));
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 1, size, const_cast<char*>(copy.data()), 0.0f), 1);
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
}

// Counted atomically because the callback runs on several threads at once. It keeps no other state
// and therefore needs no lock.
std::atomic<int> parallelVersionQueries{0};
VstIntPtr VSTCALLBACK parallelHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) ++parallelVersionQueries;
    return opcode == audioMasterVersion ? 2400 : 0;
}

// In the ShellThreads suite: the ThreadSanitizer build runs it.
TEST(ShellThreads, InstancesConstructedOnSeveralThreadsAtOnceReportTheSameIdentity) {
    // Hosts scan and load on several threads; every instance reads the
    // identity while the others are being built and torn down. No folders
    // are known yet, so the first instances race to derive them; the user's
    // files go to a folder of the test's own.
    programs_test::TempFolder home;
#ifndef _WIN32
    const char* previousHome = std::getenv("XDG_CONFIG_HOME");
    // A later setenv may invalidate the pointer from getenv, so the text is copied. The pointer
    // itself then only tells whether the variable was set.
    const std::string savedHome = previousHome ? previousHome : "";
    // Changed before the threads start, since setenv must not run while another thread reads the
    // environment.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
#endif
    programs_test::GlobalsScope globals("");
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    // Each thread writes only the elements at its own number, so the vectors need no lock. They
    // are read after the join.
    std::vector<std::string> names(kThreads), vendors(kThreads), products(kThreads);
    std::vector<VstInt32> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The number is captured by value because the loop goes on changing its variable; the rest
        // is taken by reference and outlives the threads.
        threads.emplace_back([&, t] {
            // Each thread reports in and then waits for the others, so that the first
            // constructions really overlap.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            // Several rounds let some threads construct while others are closing their instances.
            for (int round = 0; round < 3; ++round) {
                AEffect* e = VSTPluginMain(parallelHost);
                // Leaves the thread without a fatal assertion, which would not stop the test from
                // here. After a failure in the first round the texts stay empty and the checks
                // below report it.
                if (e == nullptr) return;
                names[t] = text(e, effGetEffectName);
                vendors[t] = text(e, effGetVendorString);
                products[t] = text(e, effGetProductString);
                ids[t] = e->uniqueID;
                e->dispatcher(e, effClose, 0, 0, nullptr, 0);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // One version query for each construction: 8 threads of 3 rounds make 24.
    EXPECT_EQ(parallelVersionQueries.load(), 3 * kThreads);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(names[t], "Tolvane") << t;
        EXPECT_EQ(vendors[t], "Kessvik") << t;
        EXPECT_EQ(products[t], "Tolvane") << t;
        EXPECT_EQ(ids[t], ('T' << 24) | ('q' << 16) | ('v' << 8) | 'l') << t;
    }
    EXPECT_FALSE(pluginGlobals().pluginFolder.empty()) << "derived once, from the library's path";
#ifndef _WIN32
    // An unset variable is removed again and not set to an empty text, because the two are
    // different states for other code.
    if (previousHome) setenv("XDG_CONFIG_HOME", savedHome.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
#endif
}

TEST(ShellIdentity, WithoutAHostTheRecordIsLeftBareAndNoEditorIsMade) {
    // A null callback is allowed when the class is constructed directly, whereas VSTPluginMain
    // refuses it.
    TolvanePlugin plugin(nullptr);
    AEffect* e = plugin.getAeffect();
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    // The record keeps 0 as its ID while the engine is given the real one, so the two must not be
    // assumed equal without a host.
    EXPECT_EQ(e->uniqueID, 0);
    EXPECT_EQ(plugin.getEditor(), nullptr);
    EXPECT_EQ(plugin.getEngine().uniqueId, TolvanePlugin::kUniqueId) << "the engine still learns the ID";
    // The program and parameter counts do not depend on a host.
    EXPECT_EQ(plugin.getNumPrograms(), 64);
    EXPECT_EQ(plugin.getNumParams(), param::kParameterCount);
}

}  // namespace
