#include "effects/ResonantFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/DecayTime.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

namespace {

// e^z - 1 by the Taylor series of e^z up to the fourteenth power, in Horner
// form with the coefficients 14!/n!, without its constant term (which would
// swamp the small values near z = 0).
inline float expMinusOneTaylor14(float z) {
    float p = z + 14.0f;
    p = p * z + 182.0f;
    p = p * z + 2184.0f;
    p = p * z + 24024.0f;
    p = p * z + 240240.0f;
    p = p * z + 2162160.0f;
    p = p * z + 17297280.0f;
    p = p * z + 121080960.0f;
    p = p * z + 726485760.0f;
    p = p * z + 3632428800.0f;
    p = p * z + 14529715200.0f;
    p = p * z + 43589145600.0f;
    p = p * z + 87178291200.0f;
    return (p * z) * (1.0f / 87178291200.0f);
}

// Above this angle per sample (u = pi fc / fs) the sixth-power cosine of 2u
// leaves the stable region of the two-pole recursion. Only sample rates far
// below 44.1 kHz come near it: the parameters reach at most about 6 kHz.
constexpr float kMaxU = 1.0f;

}  // namespace

ResonantFilter::ResonantFilter() : scratch_(static_cast<size_t>(kScratchFrames), 0.0f) {
    setInner(&lfo_);
    setSampleRate(fs_);
}

void ResonantFilter::bindParameters() {
    parameters_.clear();
    parameters_.bind(param::kFilterOnOff, &onOff_);
    parameters_.bind(param::kCutoff, &cutoff_);
    parameters_.bind(param::kQ, &q_);
    parameters_.bind(param::kLfoDepth, &lfoDepth_);
    parameters_.bind(param::kWheelLfoDepth, &wheelLfoDepth_);
    parameters_.bind(param::kWheelCutoff, &wheelCutoff_);
    parameters_.bind(param::kPressureCutoff, &pressureCutoff_);
    applyParameter(param::kQ);
    dampingRamp_.jump(damping_);
    cutoffRamp_.jump(cutoffTarget());
    lfo_.bindParameters(param::kFilterLfo);
}

void ResonantFilter::applyParameter(int32_t id) {
    damping_ = 1.0f / std::max(q_, 1.0f);
    // A program being applied jumps to its cutoff; at any other time a new
    // cutoff is reached by gliding.
    if (id == param::kCutoff && loading_ && *loading_) {
        smoothedCutoff_ = cutoffTarget();
        cutoffRamp_.jump(cutoffTarget());
    }
    if (id == param::kQ && loading_ && *loading_) dampingRamp_.jump(damping_);
}

void ResonantFilter::setModWheel(float value01) {
    if (!(value01 >= 0.0f)) value01 = 0.0f;
    if (value01 > 1.0f) value01 = 1.0f;
    wheel_ = value01;
    lfo_.setWheel(value01);
}

void ResonantFilter::handleEvent(const EngineEvent& event) {
    if (event.kind == EngineEvent::kController && event.number == 1) setModWheel(event.value);
}

void ResonantFilter::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    fs_ = rate;
    invFs_ = 1.0 / rate;
    glidePole_ = static_cast<float>(std::exp(-2.0 * kPi * kGlideHz * invFs_));
    glideGain_ = 1.0f - glidePole_;
    const int32_t ride = LinearRamp::framesFor(LinearRamp::kRideSeconds, rate);
    cutoffRamp_.setRideLength(ride);
    dampingRamp_.setRideLength(ride);
    lfo_.setSampleRate(rate);
}

void ResonantFilter::setUseSse(bool flag) {
    useSse_ = flag;
    lfo_.setUseSse(flag);
}

void ResonantFilter::reset() {
    clearSignal();
    lfo_.reset();
}

void ResonantFilter::clearSignal() {
    y1_ = 0.0f;
    y2_ = 0.0f;
    sideY1_ = 0.0;
    sideY2_ = 0.0;
    smoothedCutoff_ = cutoffTarget();
    smoothedWheel_ = wheel_;
    cutoffRamp_.jump(cutoffTarget());
    dampingRamp_.jump(damping_);
}

double ResonantFilter::ringFrames(double ratio) const {
    const double q = std::max(q_, 1.0f);
    const double lowest = static_cast<double>(cutoff_) - std::fabs(lfoDepth_) - std::fabs(wheelLfoDepth_) +
                          std::min(wheelCutoff_, 0.0f) + std::min(pressureCutoff_, 0.0f);
    const double fc = std::max(lowest, static_cast<double>(kMinimumCutoffHz));
    // The poles' radius per sample: r = e^(-u / Q), u = pi fc / fs.
    const double pole = std::exp(-kPi * fc * invFs_ / q);
    return decayFrames(pole, ratio / q);
}

float ResonantFilter::stateLevel() const {
    return static_cast<float>(std::max({std::fabs(y1_), std::fabs(y2_), std::fabs(sideY1_), std::fabs(sideY2_)}));
}

void ResonantFilter::process(float* buffer, float* side, int32_t frames) {
    int32_t done = 0;
    while (done < frames) {
        const int32_t n = std::min(frames - done, kScratchFrames);
        processPass(buffer + done, side ? side + done : nullptr, n);
        done += n;
    }
}

void ResonantFilter::processPass(float* buffer, float* side, int32_t frames) {
    float* l = scratch_.data();
    lfo_.render(l, frames);
    float offset = offset_;  // its sign alternates from sample to sample
    const float depth = wheelLfoDepth_ * wheel_ + lfoDepth_;
    const float w = static_cast<float>(kPi * invFs_);
    const float maxCutoff = kMaxU / w;
    cutoffRamp_.follow(cutoffTarget());
    dampingRamp_.follow(damping_);
    const int32_t cutoffMoving = cutoffRamp_.movingFrames(frames), dampingMoving = dampingRamp_.movingFrames(frames);
    const float cutoffStep = cutoffRamp_.step(), dampingStep = dampingRamp_.step();
    const float cutoffTarget = cutoffRamp_.target(), dampingTarget = dampingRamp_.target();
    float cutoff = cutoffRamp_.value(), damping = dampingRamp_.value();
    const float wheel = wheel_, wheelCutoff = wheelCutoff_;
    const float glidePole = glidePole_, glideGain = glideGain_;
    float sc = smoothedCutoff_, sw = smoothedWheel_;
    double y1 = y1_, y2 = y2_, sy1 = sideY1_, sy2 = sideY2_;
    float fc = lastCutoff_, r = 0.0f, h = 0.0f, q = 0.0f, b0 = b0_;
    for (int32_t k = 0; k < frames; ++k) {
        // The ramps step in their moving part and hold their target after it.
        if (k < cutoffMoving) cutoff += cutoffStep;
        else cutoff = cutoffTarget;
        if (k < dampingMoving) damping += dampingStep;
        else damping = dampingTarget;
        sw = glidePole * sw + glideGain * wheel;
        sc = glideGain * cutoff + glidePole * sc;
        fc = sc + depth * l[k] + sw * wheelCutoff;
        if (!(fc >= kMinimumCutoffHz)) fc = kMinimumCutoffHz;
        if (fc > maxCutoff) fc = maxCutoff;
        const float u = fc * w;
        // r = e^(-damping u); h = 1 - cos(2u) by the cosine's Taylor series up
        // to the sixth power (c = (2u)^2). Then a1 = 2 r (1 - h), a2 = -r^2
        // and b0 = 1 - a1 - a2 = (1 - r)^2 + 2 r h. At low cutoffs a1 lies
        // close to 2, where a float cannot hold the pole angle, so the
        // recurrence runs on the small quantities instead, and its state in
        // double precision (b0 is tiny there: a float state's rounding would
        // weigh like input noise of 1/b0 times its size):
        //   y = y1 + (b0 (x - y1) + r^2 (y1 - y2) + offset)
        const float rMinusOne = expMinusOneTaylor14(-damping * u);
        r = 1.0f + rMinusOne;
        const float c = 4.0f * u * u;
        h = c * (360.0f - c * (30.0f - c)) * (1.0f / 720.0f);
        q = r * r;
        b0 = rMinusOne * rMinusOne + 2.0f * r * h;
        const double y = y1 + (static_cast<double>(b0) * (static_cast<double>(buffer[k]) - y1) +
                               static_cast<double>(q) * (y1 - y2) + static_cast<double>(offset));
        y2 = y1;
        y1 = y;
        buffer[k] = static_cast<float>(y);
        if (side) {
            const double sy = sy1 + (static_cast<double>(b0) * (static_cast<double>(side[k]) - sy1) +
                                     static_cast<double>(q) * (sy1 - sy2) + static_cast<double>(offset));
            sy2 = sy1;
            sy1 = sy;
            side[k] = static_cast<float>(sy);
        }
        offset = -offset;
    }
    cutoffRamp_.advanced(cutoff, cutoffMoving);
    dampingRamp_.advanced(damping, dampingMoving);
    cutoffRamp_.passed(frames);
    dampingRamp_.passed(frames);
    sideY1_ = sy1;
    sideY2_ = sy2;
    smoothedCutoff_ = sc;
    smoothedWheel_ = sw;
    y1_ = y1;
    y2_ = y2;
    if (frames > 0) {
        a1_ = 2.0f * r * (1.0f - h);
        a2_ = -q;
        b0_ = b0;
    }
    lastCutoff_ = fc;
    offset_ = offset;
}
