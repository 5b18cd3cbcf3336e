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
/// offset[k] alternates in sign from sample to sample. The input gain also
/// carries the note's level (setLevel): (1 - a) level.
///
/// With darkening on, two more one-pole sections follow, whose coefficient
/// starts at 1 (they pass their input unchanged) and falls towards its end,
/// so that the note's tone closes as it sounds (12 dB per octave above the
/// moving cutoff):
///
///   g = end + delta;  z[k] = z[k-1] + g (y[k] - z[k-1]);  w[k] = w[k-1] + g (z[k] - w[k-1])
///   delta = max(delta p, kDeltaFloor)
///
/// end = 1 - exp(-2 pi fe / fs),  fe = 16000^(1 - Darken) key^Darken,
/// p = exp(-1 / (DarkTime fs)), delta = 1 - end at the note's start.
class VoiceLowpass {
public:
    static constexpr float kOffset = 1.0e-7f;
    static constexpr double kTopHz = 16000.0;
    /// Where delta stops falling: far below audibility, well above the
    /// denormal range.
    static constexpr float kDeltaFloor = 1.0e-30f;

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
        float level = 1.0f;
        // The darkening stage.
        float darken = 0.0f;
        float darkTime = 0.5f;
        float darkEnd = 1.0f;
        float darkPole = 0.0f;
        float darkDelta = 0.0f;
        float darkY = 0.0f;   // z
        float darkY2 = 0.0f;  // w
        bool darkOn = false;
        bool useSimd = false;
    };

    /// Stores the key frequency, clears the state and recomputes the pole.
    void setKeyFrequency(float f);
    /// Clamped to [0, 1].
    void setBandwidth(float bw);
    /// The note's level, a factor of the output (1 at the start).
    void setLevel(float level);
    /// Darken in [0, 1] (0: no darkening stage), DarkTime in seconds.
    void setDarkening(float darken, float seconds);
    /// Opens the darkening stage fully: the start of a note.
    void restartDarkening();
    void setSampleRate(double rate);
    void setUseSimd(bool flag) { s_.useSimd = flag; }

    /// In place.
    void process(float* buffer, int32_t count);
    bool stateIsSound() const { return statecheck::sound(s_.y1, s_.darkY, s_.darkY2); }
    void clearState() {
        s_.y1 = 0.0f;
        s_.darkY = 0.0f;
        s_.darkY2 = 0.0f;
    }

    /// The cutoff the pole is computed from.
    double cutoff() const;

    State& state() { return s_; }
    const State& state() const { return s_; }

private:
    void updatePole();
    void updateDarkening();

    State s_;
};
