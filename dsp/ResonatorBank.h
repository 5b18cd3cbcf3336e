#pragma once
#include <cstdint>

#include "dsp/AntiDenormal.h"
#include "dsp/StateCheck.h"

/// Four two-pole resonators, each ringing as an exponentially decaying sine
/// after one excitation impulse, summed into a buffer.
///
///   r = exp(-T / decay),  theta = 2 pi T f (rounded to float)
///   a1 = 2 r cos(theta),  a2 = -r^2,  b = -r sin(theta)
///   y[k] = a1 y[k-1] + a2 y[k-2] + b x[k] + offset[k]
///
/// offset[k] alternates in sign from sample to sample (State::offset holds the
/// value for the next sample), the same in all four resonators.
///
/// After one input value E the output is -E r^(k+1) sin((k+1) theta).
/// A resonator above 0.49 fs is disabled: it contributes nothing and holds
/// nothing. Its state and any excitation waiting for it are dropped when it
/// is disabled, and stay zero on every path while it is; a bend that brings
/// it back below 0.49 fs starts it from rest (no stale ringing, and no step,
/// since it starts at zero).
///
/// At small pole angles a1 lies so close to 2 that a float cannot hold the
/// frequency (a low note at 192 kHz would be tens of cents flat or sharp). The
/// difference form runs the same recurrence on y[k-1] and the difference
/// d[k] = y[k] - y[k-1], whose coefficients are small numbers that a float
/// holds to its full relative precision:
///
///   c = a1 + a2 - 1 = -((1 - r)^2 + 4 r sin^2(theta / 2)),  q = -a2 = r^2
///   d[k] = c y[k-1] + q d[k-1] + b x[k] + offset[k];  y[k] = y[k-1] + d[k]
class ResonatorBank {
public:
    static constexpr int kSize = 4;
    static constexpr float kOffset = 1.0e-7f;

    /// Plain state, public so that renderers that put several banks side by
    /// side in vector lanes can load and store it (voice/VoiceLanes).
    /// In the difference form a1 and a2 hold c and q, and y2 holds d[k-1].
    struct State {
        float frequency[kSize] = {100.0f, 100.0f, 100.0f, 100.0f};
        float decay[kSize] = {0.5f, 0.5f, 0.5f, 0.5f};
        float gain[kSize] = {1.0f, 1.0f, 0.25f, 0.25f};
        float pending[kSize] = {};
        float input[kSize] = {};
        float y1[kSize] = {};
        float y2[kSize] = {};
        float a1[kSize] = {};
        float a2[kSize] = {};
        float b[kSize] = {};
        float maskedGain[kSize] = {};
        // The decay terms of the coefficients (r and 1 - r), as the last
        // setDecays or rate gave them.
        double r[kSize] = {};
        double oneMinusR[kSize] = {};
        // A bend: frequency i = partial[i] x the fundamental (0: fixed), and
        // a1 from the terms of dsp/Retune.h; piT = pi / fs.
        float partial[kSize] = {};
        float retuneBase[kSize] = {};
        float retuneScale[kSize] = {};
        float piT = static_cast<float>(3.141592653589793 / 44100.0);
        bool enabled[kSize] = {true, true, true, true};
        double fs = 44100.0;
        double invFs = 1.0 / 44100.0;
        float offset = antidenormal::offset();
        bool useSimd = false;
        bool difference = false;
        /// An excitation waits for the next sample.
        bool excitationWaits() const {
            return pending[0] != 0.0f || pending[1] != 0.0f || pending[2] != 0.0f || pending[3] != 0.0f;
        }
    };

    ResonatorBank();

    void setFrequencies(float f0, float f1, float f2, float f3);
    /// The ratios of the frequencies to a fundamental that bend() moves (0: a
    /// resonator at a fixed frequency).
    void setPartials(float p0, float p1, float p2, float p3);
    /// A bend while the resonators ring (their states are kept): every
    /// partial moves to its ratio of `fundamental`, with the recursion's a1
    /// from dsp/Retune.h (single precision, as VoiceLanes computes it in its
    /// lanes); the input coefficients b follow only where an excitation
    /// waits (they act nothing after it). Answers whether the set of enabled
    /// resonators changed.
    bool bend(float fundamental);
    void setGains(float g0, float g1, float g2, float g3);
    void setDecays(float d0, float d1, float d2, float d3);
    /// Stores the rate only; coefficients follow at the next setFrequencies
    /// or setDecays.
    void setSampleRate(double rate);
    /// Clears y1, y2 and the input slots; pending excitations are kept.
    void resetState();
    /// An excitation for the next sample, of the enabled resonators.
    void excite(float e);
    void setUseSimd(bool flag) { s_.useSimd = flag; }
    /// Chooses the difference form (for resonators at low frequencies);
    /// clears the state, which the two forms read differently.
    void setDifferenceForm(bool flag);
    bool differenceForm() const { return s_.difference; }
    bool useSimd() const { return s_.useSimd; }
    bool anyEnabled() const;
    /// The recursion's outputs are finite and within statecheck::kLimit. y1
    /// alone tells: y2 (or the difference form's d) and a waiting excitation
    /// reach y1 within a sample, so a fault there shows one block later at
    /// the latest.
    bool stateIsSound() const { return statecheck::sound(s_.y1); }
    /// resetState, and the pending excitations dropped as well.
    void clearState();

    /// Adds the bank's output to buffer[0..count-1].
    void process(float* buffer, int32_t count);
    /// The two paths, callable directly by tests and benchmarks. The 4-wide
    /// path must only run where the processor has SSE.
    void processScalar(float* buffer, int32_t count);
    void processSse(float* buffer, int32_t count);

    State& state() { return s_; }
    const State& state() const { return s_; }

private:
    template <bool Difference>
    void processScalarForm(float* buffer, int32_t count);
    template <bool Difference>
    void processSseForm(float* buffer, int32_t count);
    void updateCoefficients();
    void storeFrequencies(float f0, float f1, float f2, float f3);
    void updateAngleTerms();
    void updateMaskedGains();
    /// What a disabled resonator holds: nothing.
    void silenceDisabled();

    State s_;
};
