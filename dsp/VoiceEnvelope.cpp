/*
 * Shapes a voice's buffer with an envelope that falls, holds and releases. The setters turn times
 * in seconds into per-sample factors, gate() picks the state, and process() advances level and
 * state through a switch that can pass from the fall into the hold within one buffer. A new sample
 * rate recomputes the factors whose time has been set.
 */
#include "dsp/VoiceEnvelope.h"

#include <cmath>

#include "dsp/DecayTime.h"

namespace {
constexpr double kLn1e4 = 9.21;  // 80 dB

// At t = 1 and 44100 Hz the exponent is -9.21 / (2.001 * 44100), which gives a factor near
// 0.999896. The added 0.001 keeps the divisor above zero at t = 0.
float decayFactorFor(float t, double fs) { return static_cast<float>(std::exp(-kLn1e4 / ((2.0 * t + 0.001) * fs))); }
float releaseFactorFor(float r, double fs) {
    return static_cast<float>(std::exp(-kLn1e4 / ((10.0 * r + 0.0001) * fs)));
}
}  // namespace

void VoiceEnvelope::setDecayTime(float t) {
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 too.
    if (!(t >= 0.0f)) t = 0.0f;
    s_.decayTime = t;
    s_.decayFactor = decayFactorFor(t, s_.fs);
}

void VoiceEnvelope::setFloor(float l) { s_.floor = l < kMinimumFloor ? kMinimumFloor : l; }

void VoiceEnvelope::setReleaseTime(float r) {
    if (!(r >= 0.0f)) r = 0.0f;
    s_.releaseTime = r;
    s_.releaseFactor = releaseFactorFor(r, s_.fs);
}

void VoiceEnvelope::gate(float x) {
    if (x > 0.0f) {
        s_.finished = false;
        s_.state = kDecaying;
        s_.level = 1.0f;
    } else {
        // The level stays where it is, so a release during the fall starts from the height
        // reached.
        s_.state = kReleasing;
    }
}

void VoiceEnvelope::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    s_.fs = rate;
    if (s_.decayTime >= 0.0f) s_.decayFactor = decayFactorFor(s_.decayTime, rate);
    if (s_.releaseTime >= 0.0f) s_.releaseFactor = releaseFactorFor(s_.releaseTime, rate);
}

double VoiceEnvelope::releaseFrames() const { return decayFrames(s_.releaseFactor, kFinishLevel); }

void VoiceEnvelope::process(float* buffer, int32_t count) {
    // The offset's sign follows the samples processed in every state, so
    // that it does not depend on where the release began within a block.
    const float startOffset = s_.offset;
    if (count > 0 && (count & 1) != 0) s_.offset = -s_.offset;
    int32_t k = 0;
    switch (s_.state) {
        case kDecaying: {
            float level = s_.level;
            const float factor = s_.decayFactor;
            const float floor = s_.floor;
            for (; k < count; ++k) {
                level *= factor;
                // The sample that meets the floor is not scaled here: k still points at it, and
                // the hold loop below takes it first.
                if (level < floor) {
                    s_.state = kHolding;
                    level = floor;
                    break;
                }
                buffer[k] *= level;
            }
            s_.level = level;
            if (s_.state != kHolding) break;
        }
            [[fallthrough]];
        case kHolding: {
            const float level = s_.level;
            for (; k < count; ++k) buffer[k] *= level;
            break;
        }
        case kReleasing: {
            float off = startOffset;
            const float factor = s_.releaseFactor;
            float level = s_.level;
            for (; k < count; ++k) {
                level = level * factor + off;
                off = -off;
                buffer[k] *= level;
            }
            s_.level = level;
            if (level < kFinishLevel) {
                s_.finished = true;
                s_.level = 0.0f;
                s_.state = kSilent;
            }
            break;
        }
        default:
            for (; k < count; ++k) buffer[k] = 0.0f;
            break;
    }
}
