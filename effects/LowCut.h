#pragma once
#include <cstdint>

#include "dsp/AntiDenormal.h"
#include "dsp/StateCheck.h"

class ShelfEq;

/// One-pole highpass at a fixed 50 Hz at the head of the effect chain. It owns
/// no parameters and cannot be switched off.
///
///   y <- ((x[k] - x1) * (1 + p) / 2 + offset) + p * y;  x1 <- x[k]
///
/// with p = exp(-2 pi 50 / fs). The coefficients exist only after the first
/// setSampleRate; until then the stage outputs only its anti-denormal offset.
class LowCut {
public:
    static constexpr float kCutoffHz = 50.0f;

    LowCut() = default;

    /// Ignores rates that are not finite and positive.
    void setSampleRate(double rate);
    /// Stored, unused: the stage has a single scalar path.
    void setUseSse(bool flag) { useSse_ = flag; }
    /// Clears the state (y, x1) of both channels.
    void reset();
    /// The state is finite and within statecheck::kLimit.
    bool stateIsSound() const { return statecheck::sound(y_, x1_) && statecheck::sound(sideY_, sideX1_); }

    /// In place. The anti-denormal offset changes sign with every sample.
    void process(float* buffer, int32_t frames);

    /// The magnitude of the state: what the stage still puts out for a
    /// silent input.
    float stateLevel() const {
        const float a = y_ < 0.0f ? -y_ : y_, b = sideY_ < 0.0f ? -sideY_ : sideY_;
        return a > b ? a : b;
    }
    /// Samples the state takes to fall from full scale by `ratio` once the
    /// input is silent.
    double ringFrames(double ratio) const;
    double sampleRate() const { return fs_; }
    float pole() const { return pole_; }
    float gain() const { return gain_; }

private:
    friend void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, float* side, int32_t frames);
    double fs_ = 44100.0;
    double invFs_ = 1.0 / 44100.0;
    float cutoff_ = kCutoffHz;
    float pole_ = 0.0f;
    float gain_ = 0.0f;
    float y_ = 0.0f;
    float x1_ = 0.0f;
    // The state of the second channel (the side of a spread mix), which only
    // the combined pass with the equaliser runs.
    float sideY_ = 0.0f;
    float sideX1_ = 0.0f;
    float offset_ = antidenormal::offset();  // 1e-7 unless a test turned it off
    bool useSse_ = false;
};
