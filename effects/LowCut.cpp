#include "effects/LowCut.h"

#include <cmath>

#include "dsp/DecayTime.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double LowCut::ringFrames(double ratio) const { return decayFrames(pole_, ratio); }

void LowCut::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    fs_ = rate;
    invFs_ = 1.0 / rate;
    pole_ = static_cast<float>(std::exp(-2.0 * kPi * static_cast<double>(cutoff_) * invFs_));
    gain_ = (1.0f + pole_) * 0.5f;
}

void LowCut::reset() {
    y_ = 0.0f;
    x1_ = 0.0f;
    sideY_ = 0.0f;
    sideX1_ = 0.0f;
}

void LowCut::process(float* buffer, int32_t frames) {
    if (frames <= 0) return;
    const float p = pole_;
    const float g = gain_;
    float offset = offset_;  // its sign alternates from sample to sample
    float y = y_;
    float x1 = x1_;
    for (int32_t k = 0; k < frames; ++k) {
        const float x = buffer[k];
        // The feedback product is added last: one multiply and one add
        // from one output to the next.
        y = ((x - x1) * g + offset) + p * y;
        offset = -offset;
        x1 = x;
        buffer[k] = y;
    }
    y_ = y;
    x1_ = x1;
    offset_ = offset;
}
