/*
 * Lets tests send host calls through the effect record and read what arrives at the engine.
 * ShellTestPlugin puts its RecordingEngine into the shell's engine pointer, so values, events and
 * render calls end up in lists and counters the tests can inspect. The engine can be told to throw
 * in a chosen method, which exercises the shell's error paths. BoxRecorder works apart from both
 * and collects message boxes while it lives.
 */
#pragma once
// A plug-in shell over a recording engine, driven by the fake host.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "engine/PellinBase.h"
#include "platform/MessageBox.h"
#include "plugin/VSTPellinBase.h"
#include "support/OpenShell.h"
#include "support/FakeHost.h"

/// Records what the shell asks of it; can fail on demand.
class RecordingEngine : public PellinBase {
public:
    // The two failing kinds differ in what fail() throws: the project's own exception type or a
    // foreign standard one.
    enum class Failure { none, vstException, otherException };

    void setParameter(int32_t index, float value) override {
        // The call is recorded with the index as it came, even where the range check below keeps
        // it from being stored.
        setCalls.emplace_back(index, value);
        if (index >= 0 && index < 64) values[index] = value;
    }
    /// A program load's values are recorded as set calls too.
    void setLoadedParameter(int32_t index, float value) override {
        // Forwarding puts a loaded value into both lists, so a test tells a load from an ordinary
        // set by loadedCalls alone.
        loadedCalls.push_back(index);
        setParameter(index, value);
    }
    float getParameter(int32_t index) override { return index >= 0 && index < 64 ? values[index] : 0.0f; }
    std::string getParameterName(int32_t index) override { return "Param" + std::to_string(index); }
    std::string getParameterLabel(int32_t) override { return "dB"; }
    std::string getParameterDisplay(int32_t index) override { return "shown" + std::to_string(index); }
    void setParameterFromText(int32_t index, const std::string& text) override {
        // This writes the value directly and adds nothing to setCalls. std::stof throws for text
        // that does not start with a number.
        if (index >= 0 && index < 64) values[index] = std::stof(text);
    }
    void setSampleRate(double rate) override {
        PellinBase::setSampleRate(rate);
        fail("setSampleRate");
    }
    void processReplacing(float**, float** outputs, int32_t frames) override {
        renderCalls++;
        // Keeps the events of the latest block only. The queue is emptied before fail() may throw,
        // so a failing block does not leave its events for the next one.
        delivered = eventQueue;
        eventQueue.clear();
        tempoChangedSeen = tempoChanged && *tempoChanged;
        // Throws before any sample is written, so the outputs still hold whatever the caller put
        // there.
        fail("processReplacing");
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.25f;
    }
    void process(float** inputs, float** outputs, int32_t frames) override { processReplacing(inputs, outputs, frames); }
    int32_t getTailFrames() override { return tailFrames; }

    void fail(const char* where) {
        // Throws only when failIn equals the caller's name and failure is not none.
        if (failIn != where) return;
        if (failure == Failure::vstException) throw vstexception::Exception("Engine failure");
        if (failure == Failure::otherException) throw std::runtime_error("other");
    }

    float values[64] = {};
    std::vector<std::pair<int32_t, float>> setCalls;
    std::vector<int32_t> loadedCalls;  ///< the indexes set as part of a program load
    EngineEventList delivered;
    int renderCalls = 0;
    bool tempoChangedSeen = false;
    int32_t tailFrames = -1;
    Failure failure = Failure::none;
    std::string failIn;
};

/// VSTPellinBase with 64 programs of 37 parameters over a RecordingEngine.
class ShellTestPlugin : public OpenShell<VSTPellinBase> {
public:
    explicit ShellTestPlugin(audioMasterCallback master = FakeHost::callback()) : OpenShell<VSTPellinBase>(master, 64, 37) {
        // The recorder is a member and is constructed after the base class, so it can be connected
        // only here in the body.
        engine = &recorder;
        recorder.setTempoSource(&tempoChanged, &tempo);
    }
    // The recorder is destroyed before the base class destructor runs, which must not find a
    // pointer to it.
    ~ShellTestPlugin() override { engine = nullptr; }

    /// One block through the host's entry point, outputs prefilled with `fill`.
    void render(int frames = 64, float fill = -7.0f) {
        left.assign(static_cast<size_t>(frames), fill);
        right.assign(static_cast<size_t>(frames), fill);
        float* outs[2] = {left.data(), right.data()};
        // The inputs are null because RecordingEngine does not read them. A successful block
        // leaves 0.25 in the outputs, which is easy to tell from the fill.
        cEffect.processReplacing(&cEffect, nullptr, outs, frames);
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return cEffect.dispatcher(&cEffect, opcode, index, value, ptr, opt);
    }

    RecordingEngine recorder;
    std::vector<float> left, right;
};

/// Records message boxes instead of showing them, for the life of the object.
class BoxRecorder {
public:
    BoxRecorder() {
        // The handler captures this object, so it must be removed before the object goes. With
        // nested recorders the inner one has to end first for the right handler to return.
        previous_ = platform::setMessageBoxHandler(
            [this](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); });
    }
    ~BoxRecorder() { platform::setMessageBoxHandler(previous_); }
    std::vector<std::pair<std::string, std::string>> boxes;

private:
    platform::MessageBoxHandler previous_;
};
