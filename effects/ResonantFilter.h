#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/AntiDenormal.h"
#include "dsp/StateCheck.h"
#include "effects/Lfo.h"
#include "effects/LinearRamp.h"
#include "engine/ModuleParameters.h"
#include "engine/EngineEvent.h"

/// Two-pole resonant lowpass with unity gain at 0 Hz. The cutoff glides
/// towards Cutoff, is swept by its own Lfo and moved by the mod wheel; the
/// coefficients are recomputed for every sample from fixed polynomials:
///
///   fc = max(40, smoothedCutoff + depth l[k] + smoothedWheel WheelCutoff)
///   (smoothedCutoff glides towards the ridden Cutoff: the steps of a ride
///   joined into one line (LinearRamp), a lone change at once)
///   u = pi fc / fs;  r = E14(-u / Q);  a1 = 2 r cos(2u) (Taylor, 6th power)
///   a2 = -r^2;  b0 = 1 - a1 - a2
///   (1 / Q follows the ridden Q: the steps of a ride joined into one line,
///   a lone change at once)
///   y = a2 y2 + a1 y1 + b0 x + offset
///
/// Parameters: OnOff, Cutoff, Q, LfoDepth, WheelLfoDepth, WheelCutoff, and
/// the Lfo's four (the filter oscillator's identities).
class ResonantFilter final : public ModuleParameters {
public:
    static constexpr int32_t kScratchFrames = 16384;
    static constexpr float kMinimumCutoffHz = 40.0f;
    /// One-pole glide of cutoff and wheel at 10 Hz (a time constant of
    /// 15.9 ms at every sample rate).
    static constexpr double kGlideHz = 10.0;

    ResonantFilter();

    /// Binds the own six and the Lfo's four (the filter oscillator's
    /// identities).
    void bindParameters();
    Lfo& lfo() { return lfo_; }
    const Lfo& lfo() const { return lfo_; }

    /// Mod-wheel position 0..1 (reached through the wheel glide); also moves
    /// the Lfo's rate.
    void setModWheel(float value01);
    /// The controller rule: controller 1 (mod wheel) goes to setModWheel;
    /// every other event is ignored.
    void handleEvent(const EngineEvent& event);
    /// Key pressure 0..1, the engine's: moves the cutoff by PressureCutoff at
    /// full pressure, reached through the cutoff's glide.
    void setPressure(float value01) { pressure_ = value01 >= 0.0f ? std::min(value01, 1.0f) : 0.0f; }
    /// The shell's flag, set while a program is applied: a Cutoff applied
    /// while it is set jumps instead of gliding. May be null.
    void setLoadingFlag(const bool* loading) { loading_ = loading; }

    /// Passed on to the Lfo.
    void setSampleRate(double rate);
    void setUseSse(bool flag);
    /// Clears the filter state, puts both glides at their targets and resets
    /// the oscillator phase.
    void reset();
    /// The recursion, the glides and the oscillator are finite and within
    /// statecheck::kLimit.
    bool stateIsSound() const {
        // The double state narrowed: beyond the float range it reads as
        // infinite, which fails as it should.
        return statecheck::sound(static_cast<float>(y1_), static_cast<float>(y2_)) &&
               statecheck::sound(static_cast<float>(sideY1_), static_cast<float>(sideY2_)) &&
               std::isfinite(smoothedCutoff_ + smoothedWheel_) && lfo_.stateIsSound();
    }
    /// Clears the filter state and puts both glides at their targets; the
    /// oscillator runs on.
    void clearSignal();
    /// The largest magnitude in the filter state: what it still puts out for
    /// a silent input.
    float stateLevel() const;
    /// Samples the state takes to fall by `ratio` from its loudest (full
    /// scale raised by the resonance) once the input is silent, at the lowest
    /// cutoff the oscillator and the wheel can reach with the current values.
    double ringFrames(double ratio) const;

    /// OnOff above 0.
    bool isOn() const { return onOff_ > 0.0f; }
    float smoothedCutoff() const { return smoothedCutoff_; }
    float smoothedWheel() const { return smoothedWheel_; }
    float damping() const { return damping_; }
    /// The cutoff of the last sample processed (after the 40 Hz floor).
    float lastCutoff() const { return lastCutoff_; }
    /// The glide's pole per sample at the current rate.
    float glidePole() const { return glidePole_; }

    /// In place.
    void process(float* buffer, int32_t frames) { process(buffer, nullptr, frames); }
    /// The same, and, where `side` is not null, `side` in place through the
    /// same coefficients with a state of its own.
    void process(float* buffer, float* side, int32_t frames);

private:
    void applyParameter(int32_t id) override;
    void processPass(float* buffer, float* side, int32_t frames);
    /// Where the cutoff glides to: Cutoff moved by the key pressure.
    float cutoffTarget() const { return cutoff_ + pressure_ * pressureCutoff_; }

    double fs_ = 44100.0;
    double invFs_ = 1.0 / 44100.0;
    float onOff_ = 0.0f;
    float cutoff_ = 0.0f;
    float smoothedCutoff_ = 0.0f;
    float q_ = 1.0f;
    float damping_ = 0.0f;
    // What the glide and the coefficients follow: Cutoff and 1 / Q, the
    // steps of a ride joined.
    LinearRamp cutoffRamp_{1};
    LinearRamp dampingRamp_{1};
    float lfoDepth_ = 0.0f;
    float wheelLfoDepth_ = 0.0f;
    float wheelCutoff_ = 0.0f;
    float pressureCutoff_ = 0.0f;
    float pressure_ = 0.0f;
    double y1_ = 0.0;  // the last two outputs, kept in double precision
    double y2_ = 0.0;
    double sideY1_ = 0.0;  // the same for the second channel (the side of a spread mix)
    double sideY2_ = 0.0;
    float a1_ = 0.0f;
    float a2_ = 0.0f;
    float b0_ = 0.0f;
    float offset_ = antidenormal::offset();  // 1e-7 unless a test turned it off
    float wheel_ = 0.0f;
    float smoothedWheel_ = 0.0f;
    float lastCutoff_ = 0.0f;
    float glidePole_ = 0.0f;
    float glideGain_ = 0.0f;  // 1 - glidePole_
    bool useSse_ = false;
    const bool* loading_ = nullptr;
    Lfo lfo_;
    std::vector<float> scratch_;
};
