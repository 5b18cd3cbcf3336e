#pragma once
// One instance of the VST3 instrument, made through the library's factory
// and driven as a host drives it: blocks with note events and parameter
// queues built here, the output queue kept, the state through memory streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GlobalsScope.h"
#include "tolvane/TolvaneVst3.h"
#include "tools/host/Vst3Events.h"
#include "vst3/Vst3Interfaces.h"

extern "C" vst3::IPluginFactory* TOLVANE_VST3_CALL GetPluginFactory();

namespace vst3test {

using vst3host::EventList;
using vst3host::MemoryStream;
using vst3host::ParameterChanges;

/// One instance made through the library's factory, set up and active.
class Instance {
public:
    static constexpr int kRate = 44100;
    static constexpr int kMaxFrames = 512;

    Instance() {
        vst3::IPluginFactory* factory = GetPluginFactory();
        vst3::PClassInfo info{};
        EXPECT_EQ(factory->getClassInfo(0, &info), vst3::kResultOk);
        void* object = nullptr;
        EXPECT_EQ(factory->createInstance(info.cid, vst3::IComponent::iid.bytes, &object), vst3::kResultOk);
        component = static_cast<vst3::IComponent*>(object);
        EXPECT_EQ(component->initialize(nullptr), vst3::kResultOk);
        EXPECT_EQ(component->queryInterface(vst3::IAudioProcessor::iid.bytes, &object), vst3::kResultOk);
        processor = static_cast<vst3::IAudioProcessor*>(object);
        EXPECT_EQ(component->queryInterface(vst3::IEditController::iid.bytes, &object), vst3::kResultOk);
        controller = static_cast<vst3::IEditController*>(object);
        EXPECT_EQ(component->queryInterface(vst3::IMidiMapping::iid.bytes, &object), vst3::kResultOk);
        mapping = static_cast<vst3::IMidiMapping*>(object);
    }
    ~Instance() {
        if (active_) component->setActive(0);
        mapping->release();
        controller->release();
        processor->release();
        component->terminate();
        EXPECT_EQ(component->release(), 0u) << "the last reference ends the instance";
    }
    void activate(double rate = kRate) {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kMaxFrames, rate};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        ASSERT_EQ(component->setActive(1), vst3::kResultOk);
        active_ = true;
    }
    /// One block; appends the left channel.
    void process(int frames) {
        std::vector<float> l(static_cast<size_t>(frames), 7.0f), r(static_cast<size_t>(frames), 7.0f);
        vst3host::StereoBlock block(l.data(), r.data(), frames, &events, &changes, &output);
        ASSERT_EQ(processor->process(block.data()), vst3::kResultOk);
        left.insert(left.end(), l.begin(), l.end());
        events.events.clear();
        changes.clear();
    }
    void note(int offset, int key, int velocity) { noteWithId(offset, key, velocity, -1); }
    /// A note on or off with the host's note id, on a channel of the event bus.
    void noteWithId(int offset, int key, int velocity, int32_t id, int16_t channel = 0) {
        const auto pitch = static_cast<int16_t>(key);
        events.events.push_back(velocity > 0 ? vst3host::noteOnEvent(offset, channel, pitch, velocity / 127.0f, id)
                                             : vst3host::noteOffEvent(offset, channel, pitch, 0.0f, id));
    }
    /// A note expression for a note id, with its normalised value.
    void expression(int offset, vst3::NoteExpressionTypeID type, int32_t id, double value) {
        events.events.push_back(vst3host::noteExpressionEvent(offset, type, id, value));
    }
    /// A MIDI controller as a host delivers it: through the plug-in's mapping.
    void controllerChange(int offset, int16_t controller, int value, int16_t channel = 0) {
        vst3::ParamID id = 0;
        ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, controller, id), vst3::kResultTrue);
        changes.add(id, offset, value / 127.0);
    }
    std::string state() {
        MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), vst3::kResultOk);
        return std::string(stream.bytes.begin(), stream.bytes.end());
    }
    vst3::tresult restore(const std::string& bytes, int32_t piece = 1000) {
        MemoryStream stream;
        stream.bytes.assign(bytes.begin(), bytes.end());
        stream.piece = piece;
        return component->setState(&stream);
    }
    TolvaneVst3& core() { return *static_cast<TolvaneVst3*>(component); }

    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IMidiMapping* mapping = nullptr;
    EventList events;
    ParameterChanges changes, output;
    std::vector<float> left;

private:
    testsupport::GlobalsSnapshot globals_;
    bool active_ = false;
};

}  // namespace vst3test
