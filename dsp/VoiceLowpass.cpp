/*
 * Smooths a buffer in place with a one-pole filter. Each setter that can move the cutoff ends in
 * updatePole, so process reads finished coefficients and only carries y1 and the sign of the
 * offset from one buffer to the next.
 */
#include "dsp/VoiceLowpass.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

void VoiceLowpass::setKeyFrequency(float f) {
    s_.keyFrequency = f;
    // A key of 100 gives a span of 159: bandwidth 0 then puts the cutoff at 100 Hz and bandwidth 1
    // at 16000 Hz.
    s_.span = f > 0.0f ? kTopHz / static_cast<double>(f) - 1.0 : 0.0;
    s_.y1 = 0.0f;
    updatePole();
}

void VoiceLowpass::setBandwidth(float bw) {
    // NaN ends at 0 as well.
    s_.bandwidth = bw > 1.0f ? 1.0f : (bw >= 0.0f ? bw : 0.0f);
    updatePole();
}

void VoiceLowpass::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    s_.fs = rate;
    s_.invFs = 1.0 / rate;
    updatePole();
}

double VoiceLowpass::cutoff() const {
    return static_cast<double>(s_.keyFrequency) * (1.0 + static_cast<double>(s_.bandwidth) * s_.span);
}

void VoiceLowpass::updatePole() {
    const double a = std::exp(-kTwoPi * cutoff() * s_.invFs);
    s_.a = static_cast<float>(a);
    s_.inputGain = static_cast<float>(1.0 - a);
}

void VoiceLowpass::process(float* buffer, int32_t count) {
    float off = s_.offset;
    const float a = s_.a;
    const float g = s_.inputGain;
    float y = s_.y1;
    for (int32_t k = 0; k < count; ++k) {
        y = g * buffer[k] + a * y + off;
        off = -off;
        buffer[k] = y;
    }
    s_.y1 = y;
    s_.offset = off;
}
