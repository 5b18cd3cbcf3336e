// The instrument core on its own, under a host interface that records what it
// is asked: no plug-in format is involved, as for every adapter to come.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/InstrumentCore.h"
#include "shell_fixture.h"

namespace {

/// Records the core's requests; answers a tempo when it has one.
class RecordingHost : public InstrumentHost {
public:
    void parameterAutomated(int32_t index, float value) override { automated.emplace_back(index, value); }
    void parameterGestureBegins(int32_t index) override { gestures.push_back(index + 1); }
    void parameterGestureEnds(int32_t index) override { gestures.push_back(-(index + 1)); }
    void displayChanged() override { ++displayChanges; }
    bool hostTempo(double& bpm) override {
        if (!hasTempo) return false;
        bpm = tempo;
        return true;
    }
    bool instrumentResumed() override { return promisesIdle; }
    void editorValueChanged(int32_t tag, float value) override { editor.emplace_back(tag, value); }
    bool resizeEditor(int32_t, int32_t) override { return false; }
    int32_t instrumentVersion() override { return 1; }

    std::vector<std::pair<int32_t, float>> automated, editor;
    std::vector<int32_t> gestures;  ///< index + 1 as a gesture begins, -(index + 1) as it ends
    int displayChanges = 0;
    bool hasTempo = false;
    double tempo = 120.0;
    bool promisesIdle = false;
};

/// Four programs of 37 parameters over the recording engine.
class BareCore : public InstrumentCore {
public:
    explicit BareCore(RecordingHost& host) : InstrumentCore(host, 4, 37) {
        engine = &recorder;
        recorder.setTempoSource(&tempoChanged, &tempo);
    }
    ~BareCore() override { engine = nullptr; }
    void block(int32_t frames = 64) {
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        float* outs[2] = {left.data(), right.data()};
        render(nullptr, outs, frames, 0, 2, RenderMode::replace, "test");
    }
    double currentTempo() const { return tempo; }
    RecordingEngine recorder;
};

TEST(InstrumentCore, OnlyTheUsersChangesReachTheHost) {
    RecordingHost host;
    BareCore core(host);
    core.setParameterValue(5, 0.25f, ParameterSource::host);
    core.setParameterValue(6, 0.5f, ParameterSource::programLoad);
    EXPECT_TRUE(host.automated.empty());

    // An edit from the editor: a gesture around a value the host records.
    core.startEdit(7);
    core.performEdit(7, 0.75f);
    core.finishEdit(7);
    EXPECT_EQ(host.automated, (std::vector<std::pair<int32_t, float>>{{7, 0.75f}}));
    EXPECT_EQ(host.gestures, (std::vector<int32_t>{8, -8}));
    EXPECT_EQ(core.recorder.values[7], 0.75f);
    EXPECT_EQ(host.editor.back(), std::make_pair(7, 0.75f));

    // Editor tags are no parameters: no gesture reaches the host for them.
    core.startEdit(kTagProgramMenu);
    core.finishEdit(-1);
    EXPECT_EQ(host.gestures.size(), 2u);
}

TEST(InstrumentCore, ValuesAreLoadedOnlyWhenAWholeProgramIsPushed) {
    struct Case {
        const char* what;
        std::function<void(BareCore&)> action;
        size_t loaded;
    };
    const std::string program = [] {
        RecordingHost h;
        BareCore source(h);
        return std::string(source.saveChunk(true));
    }();
    const Case cases[] = {
        {"program change", [](BareCore& c) { c.setCurrentProgram(2); }, 37},
        {"program chunk", [&](BareCore& c) { c.restoreChunk(program.data(), int32_t(program.size()), true); }, 37},
        {"host value", [](BareCore& c) { c.setParameterValue(3, 0.5f, ParameterSource::host); }, 0},
        {"user edit", [](BareCore& c) { c.performEdit(3, 0.5f); }, 0},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        BareCore core(host);
        core.recorder.loadedCalls.clear();
        c.action(core);
        EXPECT_EQ(core.recorder.loadedCalls.size(), c.loaded) << c.what;
    }
}

TEST(InstrumentCore, EachBlockTakesTheHostsTempoWhenItIsUsable) {
    struct Case {
        bool hasTempo;
        double tempo;
        double kept;
        bool changed;
    } cases[] = {{true, 140.0, 140.0, true}, {true, 120.0, 120.0, false}, {false, 90.0, 120.0, false},
                 {true, 0.0, 120.0, false},  {true, -60.0, 120.0, false}, {true, NAN, 120.0, false}};
    for (const Case& c : cases) {
        RecordingHost host;
        BareCore core(host);
        host.hasTempo = c.hasTempo;
        host.tempo = c.tempo;
        core.block();
        EXPECT_EQ(core.currentTempo(), c.kept) << c.tempo;
        EXPECT_EQ(core.recorder.tempoChangedSeen, c.changed) << c.tempo;
        core.block();  // raised for one block only
        EXPECT_FALSE(core.recorder.tempoChangedSeen) << c.tempo;
    }
}

}  // namespace
