#include "effects/Tremolo.h"

#include <algorithm>
#include <cmath>

Tremolo::Tremolo() : scratch_(static_cast<size_t>(kScratchFrames), 0.0f) { setInner(&lfo_); }

int32_t Tremolo::registerParameters(int32_t firstIndex) {
    parameters_.reset(firstIndex);
    parameters_.add("TremoloDepth", "", &depth_, 1.0f, 0.0f, false, kCurveLinear, 0.0f);
    parameters_.add("TremoloMono", "", &mono_, 1.0f, 0.0f, true, kCurveLinear, 0.0f);
    parameters_.add("TremoloOnOff", "", &onOff_, 1.0f, 0.0f, true, kCurveLinear, 0.0f);
    parameters_.add("TremoloWheelDepth", "", &wheelDepth_, 1.0f, 0.0f, false, kCurveLinear, 0.0f);
    return lfo_.registerParameters(parameters_.nextIndex());
}

void Tremolo::setModWheel(float value01) {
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
    lfo_.setSampleRate(rate);
}

void Tremolo::setUseSse(bool flag) {
    useSse_ = flag;
    lfo_.setUseSse(flag);
}

void Tremolo::reset() { lfo_.reset(); }

void Tremolo::process(const float* input, float* left, float* right, int32_t frames) {
    int32_t done = 0;
    while (done < frames) {
        const int32_t n = std::min(frames - done, kScratchFrames);
        processPass(input + done, left + done, right + done, n);
        done += n;
    }
}

void Tremolo::processPass(const float* input, float* left, float* right, int32_t frames) {
    float* l = scratch_.data();
    lfo_.render(l, frames);
    const float d = depth();
    if (!isStereo()) {
        const float base = std::max(0.0f, 1.0f - d);
        const float half = 0.5f * d;
        for (int32_t k = 0; k < frames; ++k) {
            const float x = input[k];
            const float out = x * (base + half * (l[k] + 1.0f));
            left[k] = out;
            right[k] = out;
        }
    } else {
        for (int32_t k = 0; k < frames; ++k) {
            const float x = input[k];
            const float dl = d * l[k];
            left[k] = x * (1.0f + dl);
            right[k] = x * (1.0f - dl);
        }
    }
}
