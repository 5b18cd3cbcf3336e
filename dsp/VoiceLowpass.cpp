/*
 * Filters a voice's buffer with a one-pole lowpass and, while darkening is on, two more poles in
 * series whose coefficient falls as the note sounds. The setters store a setting and recompute
 * what depends on it through updatePole() and updateDarkening(), so process() reads finished
 * coefficients and carries the state from buffer to buffer. restartDarkening() uses the darkEnd
 * computed last, so key, rate and darkening belong before it.
 */
#include "dsp/VoiceLowpass.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

void VoiceLowpass::setKeyFrequency(float f) {
    s_.keyFrequency = f;
    // A key of 1000 Hz gives a span of 15, so a bandwidth of 0.5 puts the cutoff at 8500 Hz.
    s_.span = f > 0.0f ? kTopHz / static_cast<double>(f) - 1.0 : 0.0;
    s_.y1 = 0.0f;
    updatePole();
    updateDarkening();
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
    updateDarkening();
}

void VoiceLowpass::setLevel(float level) {
    s_.level = level >= 0.0f ? level : 0.0f;
    updatePole();
}

void VoiceLowpass::setDarkening(float darken, float seconds) {
    const bool wasOn = s_.darkOn;
    s_.darken = darken > 1.0f ? 1.0f : (darken > 0.0f ? darken : 0.0f);
    s_.darkTime = seconds > 0.001f ? seconds : 0.001f;
    s_.darkOn = s_.darken > 0.0f;
    // Switched on while a note sounds: the stage starts where its input is.
    if (s_.darkOn && !wasOn) s_.darkY = s_.darkY2 = s_.y1;
    updateDarkening();
}

void VoiceLowpass::restartDarkening() {
    s_.darkY = 0.0f;
    s_.darkY2 = 0.0f;
    s_.darkDelta = 1.0f - s_.darkEnd;
}

void VoiceLowpass::updateDarkening() {
    const double key = std::max(1.0, static_cast<double>(s_.keyFrequency));
    const double d = static_cast<double>(s_.darken);
    // Interpolates between the top and the key on a logarithmic scale: key 1000 Hz and darken 0.5
    // give 4000 Hz. The cap keeps the end below half the sample rate.
    const double fe = std::min(std::pow(kTopHz, 1.0 - d) * std::pow(key, d), 0.45 * s_.fs);
    s_.darkEnd = static_cast<float>(-std::expm1(-kTwoPi * fe * s_.invFs));
    s_.darkPole = static_cast<float>(std::exp(-s_.invFs / static_cast<double>(s_.darkTime)));
}

double VoiceLowpass::cutoff() const {
    return static_cast<double>(s_.keyFrequency) * (1.0 + static_cast<double>(s_.bandwidth) * s_.span);
}

void VoiceLowpass::updatePole() {
    const double a = std::exp(-kTwoPi * cutoff() * s_.invFs);
    s_.a = static_cast<float>(a);
    // The level scales the input and not the output, so a level change passes through the pole and
    // is smoothed by it.
    s_.inputGain = static_cast<float>(1.0 - a) * s_.level;
}

void VoiceLowpass::process(float* buffer, int32_t count) {
    float off = s_.offset;
    const float a = s_.a;
    const float g = s_.inputGain;
    float y = s_.y1;
    if (!s_.darkOn) {
        for (int32_t k = 0; k < count; ++k) {
            y = g * buffer[k] + a * y + off;
            off = -off;
            buffer[k] = y;
        }
    } else {
        const float end = s_.darkEnd, pole = s_.darkPole;
        float z = s_.darkY, w = s_.darkY2, delta = s_.darkDelta;
        for (int32_t k = 0; k < count; ++k) {
            y = g * buffer[k] + a * y + off;
            off = -off;
            const float c = end + delta;
            z = z + c * (y - z);
            w = w + c * (z - w);
            delta = std::max(delta * pole, kDeltaFloor);
            buffer[k] = w;
        }
        s_.darkY = z;
        s_.darkY2 = w;
        s_.darkDelta = delta;
    }
    s_.y1 = y;
    s_.offset = off;
}
