/*
 * Runs copy, paste and undo of one module's parameter range, through plug-in instances and on the
 * bare undo stack. A copy lands in a clipboard held by the process-wide globals, so one instance
 * can paste what another copied, while the undo history belongs to the instance that pasted. The
 * fixture tests fill the range, take a snapshot, run the calls and compare the values with the
 * snapshot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/ParameterTable.h"
#include "plugin/ModuleClipboard.h"
#include "programs_fixture.h"
#include "tolvane/TolvanePlugin.h"

using programs_test::FakeEngine;
using programs_test::GlobalsScope;
using programs_test::ShellUnderTest;
using programs_test::TempFolder;

namespace {

/// The fake engine's module runs from 4 up to, not including, 16.
constexpr int kFirst = 4;
constexpr int kEnd = 16;

class ModuleClipboardTest : public ::testing::Test {
protected:
    // Writes one index past the module on purpose: with base 0.2 index 4 gets 0.24 and index 16,
    // the neighbour, gets 0.36. A paste that ran one too far would then show.
    static void setModule(ShellUnderTest& shell, float base) {
        for (int i = kFirst; i <= kEnd; ++i) shell.setParameter(i, base + i / 100.0f);
    }
    // Reads the engine's values, not the program's, over the half-open range: 12 values, index 16
    // left out.
    static std::vector<float> module(ShellUnderTest& shell) {
        return std::vector<float>(shell.fake.values.begin() + kFirst, shell.fake.values.begin() + kEnd);
    }
    TempFolder folder;
    // Declared after the folder because its initializer takes the folder's path; members are built
    // in this order.
    GlobalsScope globals{folder.path()};
};

// A paste still pushes the current values on the undo stack when the clipboard is empty. The undo
// therefore goes back past the later change to 0.5.
TEST_F(ModuleClipboardTest, PasteBeforeCopyWritesNothingButCanBeUndone) {
    ShellUnderTest shell;
    setModule(shell, 0.1f);
    const std::vector<float> before = module(shell);
    shell.pasteModule(0);
    EXPECT_EQ(module(shell), before);
    setModule(shell, 0.5f);
    shell.undoModule(0);
    EXPECT_EQ(module(shell), before);
}

TEST_F(ModuleClipboardTest, CopyPasteAcrossInstancesKeepsTheLastIndexAndTheOtherUndo) {
    ShellUnderTest first;
    ShellUnderTest second;
    setModule(first, 0.2f);
    setModule(second, 0.6f);
    // 0.76 here against 0.36 in the first instance, so a copied neighbour could not go unnoticed.
    const float secondLast = second.fake.values[kEnd];
    const std::vector<float> secondBefore = module(second);
    first.copyModule(3);  // every module index means the voice's range here
    second.pasteModule(7);
    EXPECT_EQ(module(second), module(first));
    EXPECT_FLOAT_EQ(second.fake.values[kEnd], secondLast);
    // The paste has to reach the stored program as well as the engine.
    for (int i = kFirst; i < kEnd; ++i) EXPECT_FLOAT_EQ(second.programs[0].values[i], first.fake.values[i]);

    first.undoModule(0);  // the first instance never pasted
    EXPECT_FLOAT_EQ(first.fake.values[kFirst], 0.2f + kFirst / 100.0f);
    second.undoModule(0);
    EXPECT_EQ(module(second), secondBefore);
}

TEST_F(ModuleClipboardTest, UndoKeepsSixteenSteps) {
    ShellUnderTest shell;
    std::vector<std::vector<float>> history;
    for (int paste = 0; paste < 17; ++paste) {
        setModule(shell, paste / 20.0f);
        history.push_back(module(shell));
        shell.copyModule(0);
        // Makes the state before the paste differ from the one after it, so that each undo has a
        // visible effect.
        shell.setParameter(kFirst, 0.99f);  // the paste below restores the copied value
        // The snapshot must be what the paste is about to save, including the 0.99.
        history.back() = module(shell);
        shell.pasteModule(0);
    }
    // Seventeen pastes against sixteen steps: the undos give back snapshots 16 down to 1, and
    // snapshot 0 is gone.
    for (int undo = 16; undo >= 1; --undo) {
        shell.undoModule(0);
        EXPECT_EQ(module(shell), history[static_cast<size_t>(undo)]) << "undo " << undo;
    }
    const std::vector<float> last = module(shell);
    shell.undoModule(0);  // the 17th: the oldest entry was dropped
    EXPECT_EQ(module(shell), last);
}

TEST_F(ModuleClipboardTest, CopyOfModuleMinusOneOnlyMakesTheEntry) {
    ShellUnderTest shell;
    setModule(shell, 0.3f);
    shell.copyModule(0);
    shell.copyModule(-1);
    ASSERT_EQ(pluginGlobals().moduleClipboard.size(), 1u);
    EXPECT_EQ(pluginGlobals().moduleClipboard.entry(0).size(), static_cast<size_t>(kEnd - kFirst));
}

// The instrument's voice module: its first run (Coarse up to, not including,
// Bw, the engine's "last" index) and the voice rows appended to the table
// later, after the other modules' rows.
TEST_F(ModuleClipboardTest, TheVoiceModuleCarriesItsAppendedRowsButNotItsNeighbours) {
    using namespace param;
    std::vector<int32_t> carried;
    for (int32_t i = kCoarse; i < kBw; ++i) carried.push_back(i);
    const std::vector<int32_t> appended = {kFKeyDecay, kHKeyDecay, kDarken,          kDarkTime,
                                           kVeloRange, kSpread,    kReleaseVelocity, kPressureDrive};
    carried.insert(carried.end(), appended.begin(), appended.end());

    TolvanePlugin first(nullptr);
    TolvanePlugin second(nullptr);
    for (int32_t i = 0; i < kCount; ++i) {
        // The two bases make a value tell whose it is: index 10 holds 0.25 in the first instance
        // and 0.65 in the second.
        first.setParameter(i, 0.2f + i / 200.0f);
        second.setParameter(i, 0.6f + i / 200.0f);
    }
    std::vector<float> before(kCount);
    for (int32_t i = 0; i < kCount; ++i) before[i] = second.getParameter(i);

    first.copyModule(0);
    second.pasteModule(0);
    for (int32_t i = 0; i < kCount; ++i) {
        const bool isCarried = std::find(carried.begin(), carried.end(), i) != carried.end();
        const float expected = isCarried ? first.getParameter(i) : before[i];
        EXPECT_FLOAT_EQ(second.getParameter(i), expected) << param::find(i)->key;
    }

    second.undoModule(0);
    for (int32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(second.getParameter(i), before[i]) << param::find(i)->key;

    // An entry of the first run alone (as copies made before rows were
    // appended hold) pastes into the run and leaves the appended rows.
    std::vector<float>& entry = pluginGlobals().moduleClipboard.entry(0);
    // The entry is a reference into the shared clipboard, and its front part holds the first run,
    // so shortening it leaves exactly that run.
    entry.resize(kBw - kCoarse);
    second.pasteModule(0);
    EXPECT_FLOAT_EQ(second.getParameter(kCoarse), first.getParameter(kCoarse));
    for (int32_t i : appended) EXPECT_FLOAT_EQ(second.getParameter(i), before[i]) << param::find(i)->key;
}

// Of the values 0 to 19 the stack keeps the last sixteen, 4 to 19, and pops the newest first. One
// more pop reports false.
TEST(ModuleUndoStackDepth, DropsTheOldest) {
    ModuleUndoStack stack;
    for (int i = 0; i < 20; ++i) stack.push({static_cast<float>(i)});
    EXPECT_EQ(stack.size(), ModuleUndoStack::kDepth);
    std::vector<float> v;
    for (int i = 19; i >= 4; --i) {
        ASSERT_TRUE(stack.pop(v));
        EXPECT_EQ(v, std::vector<float>{static_cast<float>(i)});
    }
    EXPECT_FALSE(stack.pop(v));
}

}  // namespace
