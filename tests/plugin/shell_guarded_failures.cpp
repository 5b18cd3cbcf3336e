// Failures inside the engine: reported once, then the instance stays silent.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "plugin/ErrorReport.h"
#include "plugin/PluginGlobals.h"
#include "shell_fixture.h"

namespace {

// A missing file gives an empty string, so a test can check that no log was written without asking
// whether the file exists.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Points the crash log at a file of the test's own and restores the globals.
class GuardedTest : public ::testing::Test {
protected:
    void SetUp() override {
        PluginGlobals& g = pluginGlobals();
        savedFolder_ = g.pluginFolder;
        savedProduct_ = g.productName;
        g.pluginFolder = "";
        g.productName = "ShellGuardedTest";
        // Worked out from the globals just set, so that the shell and the test mean the same file.
        logPath_ = crashLogPath(g.pluginFolder, g.productName);
        // A log left by an earlier run that broke off would spoil the checks for an empty one.
        std::remove(logPath_.c_str());
    }
    void TearDown() override {
        std::remove(logPath_.c_str());
        pluginGlobals().pluginFolder = savedFolder_;
        pluginGlobals().productName = savedProduct_;
    }
    std::string logPath_, savedFolder_, savedProduct_;
    // As fixture members, these outlive the plug-in that each test creates locally.
    BoxRecorder boxes_;
    FakeHost host_;
};

TEST_F(GuardedTest, EngineFailureInProcessingIsReportedOnceAndSilencesTheInstance) {
    ShellTestPlugin plugin;
    plugin.recorder.failure = RecordingEngine::Failure::vstException;
    plugin.recorder.failIn = "processReplacing";
    plugin.render(32, -7.0f);
    // The instance is off as soon as the block returns, while the report waits for an idle call.
    EXPECT_FALSE(plugin.isEnabled());
    EXPECT_TRUE(boxes_.boxes.empty()) << "the audio thread does not wait in a box";
    EXPECT_TRUE(readAll(logPath_).empty());
    // The idle call delivers the waiting report, as both a box and a log entry.
    plugin.dispatch(effEditIdle);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].first, "Exception");
    EXPECT_NE(boxes_.boxes[0].second.find("Engine failure in VSTPellinBase::processReplacing"), std::string::npos)
        << boxes_.boxes[0].second;
    const std::string log = readAll(logPath_);
    EXPECT_NE(log.find("Engine failure in VSTPellinBase::processReplacing"), std::string::npos);

    // From now on every processing entry returns at once, outputs untouched.
    const int calls = plugin.recorder.renderCalls;
    MidiEventList notes;
    // A note-on for key 60 with velocity 100. The call still answers 1, but nothing is queued.
    notes.add(0, 0x90, 60, 100);
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, notes.get()), 1);
    EXPECT_TRUE(plugin.pendingEvents.empty());
    plugin.render(32, -7.0f);
    float* outs[2] = {plugin.left.data(), plugin.right.data()};
    // The accumulating entry is guarded as well. Were the engine reached, it would throw again and
    // raise the call count.
    plugin.getAeffect()->process(plugin.getAeffect(), nullptr, outs, 32);
    EXPECT_EQ(plugin.recorder.renderCalls, calls);
    for (float v : plugin.left) EXPECT_EQ(v, -7.0f);
    // Both idle calls are tried, since either one can deliver a waiting report.
    plugin.dispatch(effIdle);
    plugin.dispatch(effEditIdle);
    EXPECT_EQ(boxes_.boxes.size(), 1u) << "reported once";
    EXPECT_EQ(readAll(logPath_), log) << "the log grew by one report only";
}

TEST_F(GuardedTest, OtherExceptionsGetTheUnknownBoxAndNoLog) {
    ShellTestPlugin plugin;
    plugin.recorder.failure = RecordingEngine::Failure::otherException;
    plugin.recorder.failIn = "processReplacing";
    plugin.render();
    plugin.dispatch(effIdle);
    EXPECT_FALSE(plugin.isEnabled());
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].first, "Exception");
    // The exception's own text, "other", does not reach the user.
    EXPECT_EQ(boxes_.boxes[0].second, "Unknown exception");
    EXPECT_TRUE(readAll(logPath_).empty());
}

TEST_F(GuardedTest, SetUpCallsReportWithTheirContextAndStillRunWhenDisabled) {
    ShellTestPlugin plugin;
    plugin.recorder.failure = RecordingEngine::Failure::vstException;
    plugin.recorder.failIn = "setSampleRate";
    // One call carries both settings: 512 as the value and 48000 as the float. The block size goes
    // to the engine first, so it is kept although the rate then throws.
    plugin.dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, 48000.0f);
    EXPECT_FALSE(plugin.isEnabled());
    EXPECT_EQ(plugin.recorder.blockSize, 512) << "the block-size step ran first";
    plugin.dispatch(effIdle);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    // The context names the shell's method, not the engine's setSampleRate that threw.
    EXPECT_NE(boxes_.boxes[0].second.find("in VSTPellinBase::setSampleFrequency"), std::string::npos);

    // With no failure chosen, fail() returns quietly even though failIn still names setSampleRate.
    plugin.recorder.failure = RecordingEngine::Failure::none;
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    plugin.dispatch(effSetBlockSize, 0, 128);
    // Unlike processing, set-up still reaches the engine of a disabled instance.
    EXPECT_EQ(plugin.recorder.sampleRate, 96000.0);
    EXPECT_EQ(plugin.recorder.blockSize, 128);
    EXPECT_EQ(plugin.getSampleRate(), 96000.0f);
    EXPECT_FALSE(plugin.isEnabled()) << "nothing enables the instance again";
}

TEST_F(GuardedTest, AnEarlierContextIsKept) {
    class ContextEngine : public RecordingEngine {
        void processReplacing(float**, float**, int32_t) override {
            vstexception::Exception e("Deep failure");
            // Stands for an inner layer that has already named itself before the shell catches the
            // exception.
            e.addContext("Varuzi::processReplacing");
            throw e;
        }
    };
    // Declared before the plug-in, so it is destroyed after the shell that points to it.
    ContextEngine inner;
    ShellTestPlugin plugin;
    // Takes the place of the built-in recorder, whose failure settings have no effect here.
    plugin.engine = &inner;
    plugin.render();
    plugin.dispatch(effIdle);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    // The inner context must directly follow the message, so the shell may not replace it with its
    // own.
    EXPECT_NE(boxes_.boxes[0].second.find("Deep failure in Varuzi::processReplacing"), std::string::npos);
}

}  // namespace
