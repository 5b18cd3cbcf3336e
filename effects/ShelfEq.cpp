/*
 * Adds a scaled lowpass and a scaled highpass copy of the signal onto the dry signal, in place.
 * Parameter changes store only new gain targets; process picks them up at its start, steps both
 * gains through the moving part of the block and runs the rest at held gains. setSampleRate has to
 * come before process, since poles and input gains start at zero and the bands would then carry
 * nothing but the offset.
 */
#include "effects/ShelfEq.h"

#include <algorithm>
#include <cmath>

#include "dsp/DecayTime.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void ShelfEq::bindParameters() {
    parameters_.clear();
    parameters_.bind(param::kLpGain, &lpGain_);
    parameters_.bind(param::kHpGain, &hpGain_);
    applyAll();
    lowRamp_.jump(gl_);
    highRamp_.jump(gh_);
}

// Turns decibels into the factor for the added band, one less than the shelf's gain because the
// dry signal already contributes one: 0 dB gives 0, -20 dB gives 0.1 - 1 = -0.9.
void ShelfEq::applyParameter(int32_t id) {
    if (id == param::kLpGain) gl_ = static_cast<float>(std::pow(10.0, static_cast<double>(lpGain_) * 0.05) - 1.0);
    else if (id == param::kHpGain) gh_ = static_cast<float>(std::pow(10.0, static_cast<double>(hpGain_) * 0.05) - 1.0);
}

void ShelfEq::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    fs_ = rate;
    invFs_ = 1.0 / rate;
    pl_ = static_cast<float>(std::exp(-2.0 * kPi * static_cast<double>(kLowCornerHz) * invFs_));
    lowInputGain_ = 1.0f - pl_;
    ph_ = static_cast<float>(std::exp(-2.0 * kPi * static_cast<double>(kHighCornerHz) * invFs_));
    // At half the sample rate x - x1 is twice x, so this factor gives the highpass unity gain
    // there.
    highGain_ = (1.0f + ph_) * 0.5f;
    for (LinearRamp* r : {&lowRamp_, &highRamp_}) {
        r->setLength(LinearRamp::framesFor(kGainRampSeconds, rate));
        r->setRideLength(LinearRamp::framesFor(LinearRamp::kRideSeconds, rate));
    }
}

void ShelfEq::reset() {
    yl_ = 0.0f;
    yh_ = 0.0f;
    x1_ = 0.0f;
    sideYl_ = 0.0f;
    sideYh_ = 0.0f;
    sideX1_ = 0.0f;
    lowRamp_.jump(gl_);
    highRamp_.jump(gh_);
}

float ShelfEq::stateLevel() const {
    return std::max({std::fabs(yl_), std::fabs(yh_), std::fabs(sideYl_), std::fabs(sideYh_)});
}

// The pole nearer 1 decays last; at 44.1 kHz that is pl, about 0.986 against 0.181 for ph.
double ShelfEq::ringFrames(double ratio) const { return decayFrames(std::max(pl_, ph_), ratio); }

void ShelfEq::followGains() {
    if (gl_ != lowRamp_.target() || gh_ != highRamp_.target()) {
        // One length serves both ramps, even when a single gain moved, so that they finish
        // together.
        const int32_t n = lowRamp_.nextLength();
        lowRamp_.start(gl_, n);
        highRamp_.start(gh_, n);
    }
}

namespace {

// One run of the equaliser at gains that either step once per sample
// (kMoving) or hold.
template <bool kMoving>
void equalise(float* buffer, int32_t frames, float pl, float lowIn, float ph, float highIn, float& gl, float& gh,
              float stepL, float stepH, float& yl, float& yh, float& x1, float& offset) {
    for (int32_t k = 0; k < frames; ++k) {
        if (kMoving) {
            gl += stepL;
            gh += stepH;
        }
        const float x = buffer[k];
        // The feedback products are added last (the shortest chain from
        // one output to the next).
        yl = (lowIn * x + offset) + pl * yl;
        yh = ((x - x1) * highIn + offset) + ph * yh;
        x1 = x;
        offset = -offset;
        buffer[k] = x + gl * yl + gh * yh;
    }
}

}  // namespace

void ShelfEq::process(float* buffer, int32_t frames) {
    if (frames <= 0) return;
    followGains();
    float offset = offset_;  // its sign alternates from sample to sample
    const float pl = pl_, lowIn = lowInputGain_, ph = ph_, highIn = highGain_;
    float yl = yl_, yh = yh_, x1 = x1_;
    const int32_t moving = lowRamp_.movingFrames(frames);
    float gl = lowRamp_.value(), gh = highRamp_.value();
    // The band states, x1 and the offset's sign go by reference through both runs, so the split
    // leaves no break in the recursion.
    equalise<true>(buffer, moving, pl, lowIn, ph, highIn, gl, gh, lowRamp_.step(), highRamp_.step(), yl, yh, x1,
                   offset);
    lowRamp_.advanced(gl, moving);
    highRamp_.advanced(gh, moving);
    gl = lowRamp_.value();
    gh = highRamp_.value();
    equalise<false>(buffer + moving, frames - moving, pl, lowIn, ph, highIn, gl, gh, 0.0f, 0.0f, yl, yh, x1, offset);
    lowRamp_.passed(frames);
    highRamp_.passed(frames);
    offset_ = offset;
    yl_ = yl;
    yh_ = yh;
    x1_ = x1;
}
