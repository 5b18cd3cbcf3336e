#pragma once
#include <cstdint>

#include "dsp/AntiDenormal.h"
#include "dsp/StateCheck.h"
#include "effects/LinearRamp.h"
#include "engine/ModuleParameters.h"

class LowCut;

/// Two-band shelving equaliser: boosted or cut one-pole lowpass (100 Hz) and
/// highpass (12 kHz) components added to the dry signal.
///
///   yl <- (1 - pl) x + pl yl + offset
///   yh <- (x - x1) (1 + ph) / 2 + ph yh + offset;  x1 <- x
///   out = x + gl yl + gh yh,   gl = 10^(LpGain/20) - 1,  gh = 10^(HpGain/20) - 1
///
/// A new gain is reached in a straight line over kGainRampSeconds (both gains
/// together), so that automating them does not zip; the steps of a ride join
/// into one line (LinearRamp).
///
/// Parameters: LpGain and HpGain (dB).
class ShelfEq final : public ModuleParameters {
public:
    static constexpr float kLowCornerHz = 100.0f;
    static constexpr float kHighCornerHz = 12000.0f;
    static constexpr double kGainRampSeconds = 0.005;

    ShelfEq() = default;

    /// Binds LpGain and HpGain to their identities, applies both.
    void bindParameters();

    /// Ignores rates that are not finite and positive.
    void setSampleRate(double rate);
    void setUseSse(bool flag) { useSse_ = flag; }
    /// Clears the band states; the gains jump to their targets.
    void reset();
    /// The band states are finite and within statecheck::kLimit.
    bool stateIsSound() const {
        return statecheck::sound(yl_, yh_, x1_) && statecheck::sound(sideYl_, sideYh_, sideX1_);
    }

    /// In place. The anti-denormal offset changes sign with every sample.
    void process(float* buffer, int32_t frames);

    float lpGainDb() const { return lpGain_; }
    float hpGainDb() const { return hpGain_; }
    /// The shelf gains (gl, gh) of the last sample processed.
    float lowShelfGain() const { return lowRamp_.value(); }
    float highShelfGain() const { return highRamp_.value(); }
    /// The largest magnitude in the band states: what the stage still adds to
    /// a silent input.
    float stateLevel() const;
    /// Samples the slower band state takes to fall from full scale by
    /// `ratio` once the input is silent.
    double ringFrames(double ratio) const;

private:
    friend void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, float* side, int32_t frames);
    void applyParameter(int32_t id) override;
    /// Starts both ramps when a gain target moved (at the start of a run).
    void followGains();

    double fs_ = 44100.0;
    double invFs_ = 1.0 / 44100.0;
    float yl_ = 0.0f;
    float pl_ = 0.0f;
    float lowInputGain_ = 0.0f;  // 1 - pl
    float lpGain_ = 0.0f;
    float yh_ = 0.0f;
    float x1_ = 0.0f;
    float ph_ = 0.0f;
    float highGain_ = 0.0f;  // (1 + ph) / 2
    float hpGain_ = 0.0f;
    float offset_ = antidenormal::offset();  // 1e-7 unless a test turned it off
    // The band states of the second channel (the side of a spread mix).
    float sideYl_ = 0.0f;
    float sideYh_ = 0.0f;
    float sideX1_ = 0.0f;
    float gl_ = 0.0f;  // targets
    float gh_ = 0.0f;
    LinearRamp lowRamp_{LinearRamp::framesFor(kGainRampSeconds, 44100.0)};
    LinearRamp highRamp_{LinearRamp::framesFor(kGainRampSeconds, 44100.0)};
    bool useSse_ = false;
};
