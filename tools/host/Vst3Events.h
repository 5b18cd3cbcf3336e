#pragma once
// What a VST3 host builds for each block it hands a plug-in: the events of
// its event list (notes with their ids, poly pressure, note expressions) and
// the process data of a block of 32-bit output on one stereo bus.
#include <cstdint>

#include "tools/host/Vst3HostObjects.h"
#include "vst3/Vst3Interfaces.h"

namespace vst3host {

/// A note on; velocity 0..1, note id -1 for none, tuning in cents.
inline vst3::Event noteOnEvent(int32_t offset, int16_t channel, int16_t key, float velocity, int32_t noteId = -1,
                               float tuning = 0.0f) {
    vst3::Event e{};
    e.sampleOffset = offset;
    e.type = vst3::Event::kNoteOnEvent;
    e.noteOn = {channel, key, tuning, velocity, 0, noteId};
    return e;
}

/// A note off; release velocity 0..1, note id -1 for none.
inline vst3::Event noteOffEvent(int32_t offset, int16_t channel, int16_t key, float velocity = 0.0f,
                                int32_t noteId = -1) {
    vst3::Event e{};
    e.sampleOffset = offset;
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff = {channel, key, velocity, noteId, 0.0f};
    return e;
}

inline vst3::Event polyPressureEvent(int32_t offset, int16_t channel, int16_t key, float pressure, int32_t noteId) {
    vst3::Event e{};
    e.sampleOffset = offset;
    e.type = vst3::Event::kPolyPressureEvent;
    e.polyPressure = {channel, key, pressure, noteId};
    return e;
}

/// A note expression for the note a note on's id named; value normalised.
inline vst3::Event noteExpressionEvent(int32_t offset, vst3::NoteExpressionTypeID type, int32_t noteId,
                                       double value) {
    vst3::Event e{};
    e.sampleOffset = offset;
    e.type = vst3::Event::kNoteExpressionValueEvent;
    e.noteExpressionValue = {type, noteId, value};
    return e;
}

/// One block's process data: `frames` frames of 32-bit output into the two
/// channels given, with the event list and parameter queues given (any null).
class StereoBlock {
public:
    StereoBlock(float* left, float* right, int frames, EventList* events, ParameterChanges* changes,
                ParameterChanges* output = nullptr)
        : channels_{left, right} {
        out_.numChannels = 2;
        out_.channelBuffers32 = channels_;
        data_.symbolicSampleSize = vst3::kSample32;
        data_.numSamples = frames;
        data_.numOutputs = 1;
        data_.outputs = &out_;
        data_.inputEvents = events;
        data_.inputParameterChanges = changes;
        data_.outputParameterChanges = output;
    }
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    vst3::ProcessData& data() { return data_; }

private:
    float* channels_[2];
    vst3::AudioBusBuffers out_{};
    vst3::ProcessData data_{};
};

}  // namespace vst3host
