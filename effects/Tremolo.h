#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "effects/LinearRamp.h"
#include "effects/Lfo.h"
#include "engine/ModuleParameters.h"
#include "engine/EngineEvent.h"

/// Amplitude modulation of the mono mix by an Lfo, in mono or as an antiphase
/// stereo pan. It ends the effect chain and produces both output channels.
///
///   d = wheel * TremoloWheelDepth + pressure * PressureTremoloDepth + TremoloDepth
///   mono:   gain = max(0, 1 - d) + d (l + 1) / 2;  left = right = x gain
///   stereo: left = x (1 + d l);  right = x (1 - d l)
///
/// A new d (from TremoloDepth, TremoloWheelDepth or the wheel) is reached in a
/// straight line over kDepthRampSeconds, so that moving them does not zip.
///
/// Parameters: TremoloDepth, TremoloMono, TremoloOnOff, TremoloWheelDepth,
/// PressureTremoloDepth, and the Lfo's four (the tremolo oscillator's identities).
class Tremolo final : public ModuleParameters {
public:
    /// Oscillator values rendered per pass; longer calls are split.
    static constexpr int32_t kScratchFrames = 16384;
    static constexpr double kDepthRampSeconds = 0.005;

    Tremolo();

    /// Binds the own four and the Lfo's four (the tremolo oscillator's
    /// identities). The own values are read on every block: storing them is
    /// all.
    void bindParameters();
    Lfo& lfo() { return lfo_; }
    const Lfo& lfo() const { return lfo_; }

    /// Mod-wheel position 0..1: moves the depth and the oscillator's rate.
    void setModWheel(float value01);
    /// The controller rule: controller 1 (mod wheel) goes to setModWheel;
    /// every other event is ignored.
    void handleEvent(const EngineEvent& event);
    /// Key pressure 0..1, the engine's: moves the depth as the wheel does.
    void setPressure(float value01) { pressure_ = value01 >= 0.0f ? std::min(value01, 1.0f) : 0.0f; }

    /// Passed on to the Lfo.
    void setSampleRate(double rate);
    void setUseSse(bool flag);
    /// Resets the oscillator phase; the depth jumps to its target.
    void reset();
    bool stateIsSound() const { return lfo_.stateIsSound(); }
    /// The depth jumps to its target; the oscillator runs on.
    void clearSignal();

    /// TremoloOnOff above 0.
    bool isOn() const { return onOff_ > 0.0f; }
    /// TremoloMono not 0 (antiphase stereo).
    bool isStereo() const { return mono_ != 0.0f; }
    /// wheel * TremoloWheelDepth + TremoloDepth.
    float depth() const { return wheel_ * wheelDepth_ + pressure_ * pressureDepth_ + depth_; }
    /// The depth of the last sample processed (on its way to depth()).
    float appliedDepth() const { return depthRamp_.value(); }

    /// Reads `input` and writes both channels. `input` may be the same buffer
    /// as `left` (each sample is read before it is written); `right` must not
    /// overlap either.
    void process(const float* input, float* left, float* right, int32_t frames) {
        process(input, nullptr, left, right, frames);
    }
    /// The same with the side of a spread mix, where `side` is not null:
    /// left = (x + s) gain and right = (x - s) gain in mono; in stereo the pan
    /// moves x alone, left = x (1 + d l) + s and right = x (1 - d l) - s, so
    /// that left and right together always carry twice what the mix without
    /// its side would give. `side` may not overlap `right`.
    void process(const float* input, const float* side, float* left, float* right, int32_t frames);

private:
    void processPass(const float* input, const float* side, float* left, float* right, int32_t frames);

    double fs_ = 44100.0;
    double invFs_ = 1.0 / 44100.0;
    float depth_ = 0.0f;
    float mono_ = 0.0f;
    float onOff_ = 0.0f;
    float wheelDepth_ = 0.0f;
    float wheel_ = 0.0f;
    float pressureDepth_ = 0.0f;
    float pressure_ = 0.0f;
    bool useSse_ = false;
    LinearRamp depthRamp_{LinearRamp::framesFor(kDepthRampSeconds, 44100.0)};
    Lfo lfo_;
    std::vector<float> scratch_;
};
