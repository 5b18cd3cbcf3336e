#pragma once
#include <cstdint>

#include "dsp/AntiDenormal.h"
#include "dsp/StateCheck.h"

/// One-pole lowpass whose cutoff lies between the note's key frequency and
/// 16 kHz:
///
///   fc = key (1 + Bw span),  span = 16000 / key - 1
///   a = exp(-2 pi fc / fs);  y[k] = (1 - a) x[k] + a y[k-1] + offset[k]
///
/// offset[k] alternates in sign from sample to sample.
class VoiceLowpass {
public:
    static constexpr float kOffset = 1.0e-7f;
    static constexpr double kTopHz = 16000.0;

    struct State {
        float y1 = 0.0f;
        float a = 0.0f;
        float inputGain = 0.0f;  // 1 - a
        float bandwidth = 1.0f;
        float keyFrequency = 100.0f;
        double span = 1.0;
        float offset = antidenormal::offset();
        double fs = 44100.0;
        double invFs = 1.0 / 44100.0;
        bool useSimd = false;
    };

    /// Stores the key frequency, clears the state and recomputes the pole.
    void setKeyFrequency(float f);
    /// Clamped to [0, 1].
    void setBandwidth(float bw);
    void setSampleRate(double rate);
    void setUseSimd(bool flag) { s_.useSimd = flag; }

    /// In place.
    void process(float* buffer, int32_t count);
    bool stateIsSound() const { return statecheck::sound(s_.y1); }
    void clearState() { s_.y1 = 0.0f; }

    /// The cutoff the pole is computed from.
    double cutoff() const;

    State& state() { return s_; }
    const State& state() const { return s_; }

private:
    void updatePole();

    State s_;
};
