/*
 * Derives the coefficients of four decaying resonators and adds their output to a buffer in scalar
 * code. A change of frequency or decay runs down a chain, from the decay terms through the angle
 * terms to the masked gains; new gains need only the last step. A bend replaces a1 alone unless an
 * excitation is waiting. Excitations and ringing states stay in the shared state between
 * processing calls.
 */
#include "dsp/ResonatorBank.h"

#include <cmath>

#include "dsp/Retune.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
// As a fraction of the sample rate: 21609 Hz at 44100 Hz.
constexpr double kEnableLimit = 0.49;
}  // namespace

// The state's default coefficients are zero, so they are computed here from its default
// frequencies and decays.
ResonatorBank::ResonatorBank() { updateCoefficients(); }

// Leaves the coefficients stale, so the caller must update them afterwards. A frequency that is
// not a number fails the comparison and disables its resonator.
void ResonatorBank::storeFrequencies(float f0, float f1, float f2, float f3) {
    const float f[kSize] = {f0, f1, f2, f3};
    for (int i = 0; i < kSize; ++i) {
        s_.frequency[i] = f[i];
        // Compared in single precision, so that x87 and SSE arithmetic agree
        // on a frequency at exactly 0.49 fs.
        s_.enabled[i] = f[i] <= static_cast<float>(kEnableLimit * s_.fs);
    }
    silenceDisabled();
}

// The scalar loop skips disabled resonators, so anything left in them would sound when they are
// enabled again. A leftover pending value would also keep excitationWaits() true.
void ResonatorBank::silenceDisabled() {
    for (int i = 0; i < kSize; ++i) {
        if (s_.enabled[i]) continue;
        s_.y1[i] = 0.0f;
        s_.y2[i] = 0.0f;
        s_.input[i] = 0.0f;
        s_.pending[i] = 0.0f;
    }
}

void ResonatorBank::setFrequencies(float f0, float f1, float f2, float f3) {
    storeFrequencies(f0, f1, f2, f3);
    updateCoefficients();
}

// Nothing moves until the next bend, which multiplies these by its fundamental.
void ResonatorBank::setPartials(float p0, float p1, float p2, float p3) {
    s_.partial[0] = p0;
    s_.partial[1] = p1;
    s_.partial[2] = p2;
    s_.partial[3] = p3;
}

// For example, at 44100 Hz a partial of 4 on a fundamental of 5500 gives 22000 Hz, above the limit
// of 21609, so that resonator is switched off and the answer is true if it was on.
bool ResonatorBank::bend(float fundamental) {
    const float limit = static_cast<float>(kEnableLimit * s_.fs);
    bool changed = false;
    for (int i = 0; i < kSize; ++i) {
        if (s_.partial[i] == 0.0f) continue;
        const float f = s_.partial[i] * fundamental;
        s_.frequency[i] = f;
        const bool on = f <= limit;
        changed = changed || on != s_.enabled[i];
        s_.enabled[i] = on;
    }
    // Comes before the test below, because silencing may drop the only excitation that was
    // waiting.
    if (changed) silenceDisabled();
    // A waiting excitation still has to pass through b, which depends on the angle, so all angle
    // terms are computed anew, masked gains included.
    if (s_.excitationWaits()) {
        updateAngleTerms();
        return changed;
    }
    // a2 depends on the decay alone and is kept up to date for disabled resonators too, so one
    // that comes back needs only a1.
    for (int i = 0; i < kSize; ++i)
        if (s_.enabled[i]) s_.a1[i] = retune::a1(s_.frequency[i], s_.retuneBase[i], s_.retuneScale[i], s_.piT);
    if (changed) updateMaskedGains();
    return changed;
}

void ResonatorBank::setGains(float g0, float g1, float g2, float g3) {
    s_.gain[0] = g0;
    s_.gain[1] = g1;
    s_.gain[2] = g2;
    s_.gain[3] = g3;
    updateMaskedGains();
}

void ResonatorBank::setDecays(float d0, float d1, float d2, float d3) {
    s_.decay[0] = d0;
    s_.decay[1] = d1;
    s_.decay[2] = d2;
    s_.decay[3] = d3;
    updateCoefficients();
}

// The negated comparison also turns away a rate that is not a number; a rejected rate leaves the
// old one in force. The enabled flags follow a new rate only at the next setFrequencies or bend.
void ResonatorBank::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    s_.fs = rate;
    s_.invFs = 1.0 / rate;
    s_.piT = static_cast<float>(0.5 * kTwoPi / rate);
}

// The flag is set first because the coefficients, including the base for bends, are computed for
// the form it names.
void ResonatorBank::setDifferenceForm(bool flag) {
    s_.difference = flag;
    resetState();
    updateCoefficients();
}

void ResonatorBank::resetState() {
    for (int i = 0; i < kSize; ++i) {
        s_.y1[i] = 0.0f;
        s_.y2[i] = 0.0f;
        s_.input[i] = 0.0f;
    }
}

void ResonatorBank::clearState() {
    resetState();
    for (float& p : s_.pending) p = 0.0f;
}

// A second call before any processing replaces the waiting value rather than adding to it.
void ResonatorBank::excite(float e) {
    for (int i = 0; i < kSize; ++i) s_.pending[i] = s_.enabled[i] ? e : 0.0f;
}

bool ResonatorBank::anyEnabled() const {
    return s_.enabled[0] || s_.enabled[1] || s_.enabled[2] || s_.enabled[3];
}

void ResonatorBank::updateCoefficients() {
    const double t = s_.invFs;
    for (int i = 0; i < kSize; ++i) {
        const double decay = static_cast<double>(s_.decay[i]);
        // A decay of 0 (or below) rings not at all rather than blowing up.
        s_.r[i] = decay > 0.0 ? std::exp(-t / decay) : 0.0;
        // For long decays r is close to 1 and subtracting it would lose digits; expm1 keeps them.
        // With 0.5 s at 44100 Hz the result is about 0.0000454.
        s_.oneMinusR[i] = decay > 0.0 ? -std::expm1(-t / decay) : 1.0;
        // Prepared here so that a bend needs no exponential.
        s_.retuneBase[i] = static_cast<float>(s_.difference ? -(s_.oneMinusR[i] * s_.oneMinusR[i]) : 2.0 * s_.r[i]);
        s_.retuneScale[i] = static_cast<float>(-4.0 * s_.r[i]);
    }
    updateAngleTerms();
}

void ResonatorBank::updateAngleTerms() {
    const double t = s_.invFs;
    for (int i = 0; i < kSize; ++i) {
        const double r = s_.r[i];
        const float theta = static_cast<float>(kTwoPi * t * static_cast<double>(s_.frequency[i]));
        const double th = static_cast<double>(theta);
        if (s_.difference) {
            const double oneMinusR = s_.oneMinusR[i];
            const double half = std::sin(0.5 * th);
            // At 100 Hz, 0.5 s and 44100 Hz this is about -0.000203, where the other form's a1 is
            // about 1.99971.
            s_.a1[i] = static_cast<float>(-(oneMinusR * oneMinusR + 4.0 * r * half * half));
            s_.a2[i] = static_cast<float>(r * r);
        } else {
            s_.a1[i] = static_cast<float>(2.0 * r * std::cos(th));
            s_.a2[i] = static_cast<float>(-r * r);
        }
        s_.b[i] = static_cast<float>(-r * std::sin(th));
    }
    updateMaskedGains();
}

// The vector path runs all four lanes and mutes the disabled ones through these, so they must be
// refreshed whenever a gain or an enabled flag changes.
void ResonatorBank::updateMaskedGains() {
    for (int i = 0; i < kSize; ++i) s_.maskedGain[i] = s_.enabled[i] ? s_.gain[i] : 0.0f;
}

void ResonatorBank::process(float* buffer, int32_t count) {
    if (s_.useSimd) processSse(buffer, count);
    else processScalar(buffer, count);
}

void ResonatorBank::processScalar(float* buffer, int32_t count) {
    if (s_.difference) processScalarForm<true>(buffer, count);
    else processScalarForm<false>(buffer, count);
}

template <bool Difference>
void ResonatorBank::processScalarForm(float* buffer, int32_t count) {
    // y is y[k-1] and z the second state: y[k-2], or d[k-1] in the difference
    // form; advance moves both on by one sample, given the new value of the
    // recurrence (a1 y + a2 z + input term + offset, summed in that order).
    auto advance = [](float& y, float& z, float v) {
        if constexpr (Difference) {
            z = v;
            y = y + v;
        } else {
            // z must take the old y before it is overwritten.
            z = y;
            y = v;
        }
    };
    // Every resonator adds the same alternating offset: +-offset, starting
    // with the stored sign and flipping after each sample.
    for (int i = 0; i < kSize; ++i) {
        if (!s_.enabled[i]) continue;
        // Each resonator runs through the whole buffer in turn, so each restarts from the stored
        // sign; the stored value moves on only after the last.
        float off = s_.offset;
        const float a1 = s_.a1[i], a2 = s_.a2[i], b = s_.b[i], g = s_.gain[i];
        float y1 = s_.y1[i], y2 = s_.y2[i];
        // An excitation still waiting in the input slot (the previous call was
        // one sample long) enters as well, so that call lengths never lose it.
        if (s_.pending[i] > 0.0f || s_.input[i] != 0.0f) {
            float input = s_.input[i];
            float pending = s_.pending[i];
            for (int32_t k = 0; k < count; ++k) {
                advance(y1, y2, a1 * y1 + a2 * y2 + b * input + off);
                off = -off;
                // The gain scales the output only and stays out of the recurrence, so changing it
                // leaves the ringing state alone.
                buffer[k] += g * y1;
                input = pending;
                pending = 0.0f;
            }
            if (count > 0) {
                s_.input[i] = input;
                s_.pending[i] = pending;
            }
        } else {
            for (int32_t k = 0; k < count; ++k) {
                advance(y1, y2, a1 * y1 + a2 * y2 + off);
                off = -off;
                buffer[k] += g * y1;
            }
        }
        s_.y1[i] = y1;
        s_.y2[i] = y2;
    }
    // After three samples (+, -, +) the next one needs the opposite sign; after an even count the
    // stored sign is already right.
    if (count > 0 && (count & 1) != 0) s_.offset = -s_.offset;
}
