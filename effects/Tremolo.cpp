/*
 * Multiplies the mono mix by a gain that an Lfo swings and writes two output channels. process
 * retargets the depth ramp once per call and splits long calls into passes; a pass renders the
 * oscillator into scratch_, then runs modulate over the ramp's moving part and again over the held
 * rest. The on/off switch is not consulted on this path: process modulates whatever isOn returns.
 */
#include "effects/Tremolo.h"

#include <algorithm>
#include <cmath>

Tremolo::Tremolo() : scratch_(static_cast<size_t>(kScratchFrames), 0.0f) { setInner(&lfo_); }

void Tremolo::bindParameters() {
    parameters_.clear();
    parameters_.bind(param::kTremoloDepth, &depth_);
    parameters_.bind(param::kTremoloMono, &mono_);
    parameters_.bind(param::kTremoloOnOff, &onOff_);
    parameters_.bind(param::kTremoloWheelDepth, &wheelDepth_);
    parameters_.bind(param::kPressureTremoloDepth, &pressureDepth_);
    lfo_.bindParameters(param::kTremoloLfo);
}

void Tremolo::setModWheel(float value01) {
    // The negated comparison also turns NaN into 0.
    if (!(value01 >= 0.0f)) value01 = 0.0f;
    if (value01 > 1.0f) value01 = 1.0f;
    wheel_ = value01;
    lfo_.setWheel(value01);
}

void Tremolo::handleEvent(const EngineEvent& event) {
    if (event.kind == EngineEvent::kController && event.number == 1) setModWheel(event.value);
}

void Tremolo::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    fs_ = rate;
    invFs_ = 1.0 / rate;
    depthRamp_.setLength(LinearRamp::framesFor(kDepthRampSeconds, rate));
    lfo_.setSampleRate(rate);
}

void Tremolo::setUseSse(bool flag) {
    useSse_ = flag;
    lfo_.setUseSse(flag);
}

void Tremolo::reset() {
    clearSignal();
    lfo_.reset();
}

// No past audio is kept, so the depth ramp is all there is to settle here.
void Tremolo::clearSignal() { depthRamp_.jump(depth()); }

void Tremolo::process(const float* input, const float* side, float* left, float* right, int32_t frames) {
    depthRamp_.follow(depth());
    int32_t done = 0;
    while (done < frames) {
        // A pass may not exceed the size of scratch_, which holds one oscillator value per frame:
        // 40000 frames run as 16384, 16384 and 7232.
        const int32_t n = std::min(frames - done, kScratchFrames);
        processPass(input + done, side ? side + done : nullptr, left + done, right + done, n);
        done += n;
    }
}

namespace {

// One run at a depth that either steps once per sample (kMoving) or holds.
template <bool kMoving, bool kSide>
void modulate(bool stereo, const float* input, const float* side, const float* l, float* left, float* right,
              int32_t frames, float& d, float step) {
    if (!stereo) {
        // For d = 0.5, l = -1 gives a gain of 0.5 and l = 1 gives 1. Above d = 1 the base stops at
        // 0 instead of turning negative, so d = 1.5 spans 0 to 1.5. The values set here serve the
        // holding run; a moving run recomputes them for each sample.
        float base = std::max(0.0f, 1.0f - d);
        float half = 0.5f * d;
        for (int32_t k = 0; k < frames; ++k) {
            if (kMoving) {
                d += step;
                base = std::max(0.0f, 1.0f - d);
                half = 0.5f * d;
            }
            const float x = input[k];
            const float gain = base + half * (l[k] + 1.0f);
            if (kSide) {
                const float s = side[k];
                left[k] = (x + s) * gain;
                right[k] = (x - s) * gain;
            } else {
                const float out = x * gain;
                left[k] = out;
                right[k] = out;
            }
        }
    } else {
        for (int32_t k = 0; k < frames; ++k) {
            if (kMoving) d += step;
            const float x = input[k];
            // What one channel gains the other loses: d = 0.5 and l = 1 give 1.5 x and 0.5 x,
            // together 2 x, and s cancels in that sum.
            const float dl = d * l[k];
            if (kSide) {
                const float s = side[k];
                left[k] = x * (1.0f + dl) + s;
                right[k] = x * (1.0f - dl) - s;
            } else {
                left[k] = x * (1.0f + dl);
                right[k] = x * (1.0f - dl);
            }
        }
    }
}

}  // namespace

void Tremolo::processPass(const float* input, const float* side, float* left, float* right, int32_t frames) {
    float* l = scratch_.data();
    lfo_.render(l, frames);
    const bool stereo = isStereo();
    const int32_t moving = depthRamp_.movingFrames(frames);
    float d = depthRamp_.value();
    // Null stays null, without pointer arithmetic on it.
    const float* sideRest = side ? side + moving : nullptr;
    if (side) modulate<true, true>(stereo, input, side, l, left, right, moving, d, depthRamp_.step());
    else modulate<true, false>(stereo, input, nullptr, l, left, right, moving, d, depthRamp_.step());
    depthRamp_.advanced(d, moving);
    // The held run takes its depth from the ramp, not from the steps summed up in d.
    d = depthRamp_.value();
    if (side)
        modulate<false, true>(stereo, input + moving, sideRest, l + moving, left + moving, right + moving,
                              frames - moving, d, 0.0f);
    else
        modulate<false, false>(stereo, input + moving, nullptr, l + moving, left + moving, right + moving,
                               frames - moving, d, 0.0f);
}
