#pragma once
#include <cstdint>

#include "dsp/AntiDenormal.h"
#include "dsp/StateCheck.h"

/// Amplitude shaper: falls from 1 to a floor, holds the floor while the key is
/// down, and releases to silence.
///
///   decaying:  level *= decayFactor until it meets the floor (80 dB in 2 t + 0.001 s)
///   holding:   level stays at the floor
///   releasing: level = level * releaseFactor + offset[k] (80 dB in 10 r + 0.0001 s);
///              offset[k] alternates in sign with every sample, in any state;
///              finished once a buffer ends below 0.0001
///   silent:    zeros
class VoiceEnvelope {
public:
    enum StateKind : int32_t { kDecaying = 0, kHolding = 1, kReleasing = 2, kSilent = 3 };
    static constexpr float kOffset = 1.0e-7f;
    static constexpr float kFinishLevel = 0.0001f;
    static constexpr float kMinimumFloor = 0.1f;

    struct State {
        float level = 3.0f;
        int32_t state = kDecaying;
        float decayFactor = 0.01f;
        float floor = 0.5f;
        float releaseFactor = 0.001f;
        bool finished = true;
        float offset = antidenormal::offset();
        double fs = 44100.0;
        bool useSimd = false;
        // The settings the factors come from (below 0: not set yet, the
        // factors keep their construction values).
        float decayTime = -1.0f;
        float releaseTime = -1.0f;
    };

    /// The fall and release keep their times in seconds: the factors are
    /// computed from the stored rate here and again at every setSampleRate.
    void setDecayTime(float t);
    /// At least 0.1.
    void setFloor(float l);
    void setReleaseTime(float r);
    /// Above 0 starts the fall from 1; otherwise releases.
    void gate(float x);
    void setSampleRate(double rate);
    void setUseSimd(bool flag) { s_.useSimd = flag; }

    /// In place.
    void process(float* buffer, int32_t count);

    bool finished() const { return s_.finished; }
    /// Samples the release takes from full level until the envelope finishes.
    double releaseFrames() const;
    float level() const { return s_.level; }
    int32_t stateKind() const { return s_.state; }
    /// Puts the envelope straight into the releasing state.
    void release() { s_.state = kReleasing; }
    bool stateIsSound() const { return statecheck::sound(s_.level); }
    /// Silent and finished at once (the level at 0).
    void silence() {
        s_.level = 0.0f;
        s_.state = kSilent;
        s_.finished = true;
    }

    State& state() { return s_; }
    const State& state() const { return s_; }

private:
    State s_;
};
