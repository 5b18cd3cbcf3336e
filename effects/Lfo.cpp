/*
 * Produces a triangle or sine control signal from one running phase. Speed, wheel, sync, tempo and
 * sample rate all meet in updateRate, which turns them into a phase step per sample. render and
 * advance first check the tempo, then add that step sample by sample; render also shapes the
 * phases into output values. followTransport may move the phase and belongs before a block's
 * render or advance.
 */
#include "effects/Lfo.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

namespace {


// Cycles per whole note. For a note value of N whole notes (16 ... 1/32) the
// entries run dotted 1/(1.5 N), plain 1/N, triplet 3/(2 N).
constexpr double kCycles[Lfo::kSyncEntries] = {
    0.0,                                          // off: free running
    1.0 / 24, 1.0 / 16, 3.0 / 32,                 // 16/1
    1.0 / 12, 1.0 / 8,  3.0 / 16,                 // 8/1
    1.0 / 6,  1.0 / 4,  3.0 / 8,                  // 4/1
    1.0 / 3,  1.0 / 2,  3.0 / 4,                  // 2/1
    2.0 / 3,  1.0,      3.0 / 2,                  // 1/1
    4.0 / 3,  2.0,      3.0,                      // 1/2
    8.0 / 3,  4.0,      6.0,                      // 1/4
    16.0 / 3, 8.0,      12.0,                     // 1/8
    32.0 / 3, 16.0,     24.0,                     // 1/16
    64.0 / 3, 32.0,     48.0,                     // 1/32
};

// The phase may not step by 2 or more (a single wrap per sample), nor
// backwards (it only wraps upwards).
constexpr float kMaxIncrement = 1.9f;

}  // namespace

double Lfo::syncCycles(int32_t k) {
    return (k >= 0 && k < kSyncEntries) ? kCycles[k] : 0.0;
}

// ids_ has to be set before the parameters are applied, because applyParameter compares against
// it. Clearing first drops the bindings of an earlier call.
void Lfo::bindParameters(const param::LfoIds& ids) {
    ids_ = ids;
    parameters_.clear();
    parameters_.bind(ids.speed, &speed_);
    parameters_.bind(ids.sync, &sync_);
    parameters_.bind(ids.wave, &wave_);
    parameters_.bind(ids.wheelSpeed, &wheelSpeed_);
    applyAll();
}

void Lfo::applyParameter(int32_t id) {
    if (id == ids_.speed || id == ids_.wheelSpeed) updateRate();
    sine_ = wave_ > 0.5f;
    if (id == ids_.sync) {
        // Rounds to the nearest entry and clamps to 0..30, which lets updateRate index kCycles
        // without a check.
        long k = std::lround(static_cast<double>(sync_));
        if (k < 0) k = 0;
        if (k >= kSyncEntries) k = kSyncEntries - 1;
        syncIndex_ = static_cast<int32_t>(k);
        updateRate();
    }
}

// `bpm` is kept as a pointer and read again on later calls, so it has to outlive its use here. A
// free-running rate does not depend on tempo and needs no update.
void Lfo::setTempoSource(const bool* changed, const double* bpm) {
    tempoChanged_ = changed;
    tempoBpm_ = bpm;
    if (syncIndex_ != 0) updateRate();
}

void Lfo::setWheel(float value01) {
    if (!(value01 >= 0.0f)) value01 = 0.0f;  // also NaN
    if (value01 > 1.0f) value01 = 1.0f;
    wheel_ = value01;
    updateRate();
}

void Lfo::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    fs_ = rate;
    invFs_ = 1.0 / rate;
    updateRate();
}

void Lfo::reset() { phase_ = 0.0f; }

// Entry 14 runs one cycle per whole note: at 3 quarters that is 0.75 cycles, p = 1.5, phase -0.5.
// Because of floor, positions before the song's start wrap the same way.
float Lfo::phaseAtPosition(double quarters, int32_t k) {
    const double cycles = quarters * 0.25 * syncCycles(k);
    const double p = 2.0 * (cycles - std::floor(cycles));  // [0, 2)
    float phase = static_cast<float>(p > 1.0 ? p - 2.0 : p);
    if (!(phase > -1.0f && phase <= 1.0f)) phase = 0.0f;  // rounding at the wrap, or no number
    return phase;
}

void Lfo::followTransport(const HostTransport& t) {
    if (!t.playing) return;
    // With the wheel adding speed, the rate no longer matches the song position, and setting the
    // phase from it each block would undo the wheel. Such an oscillator, like a free one, only
    // restarts at 0 when the transport starts.
    const bool fromPosition = syncIndex_ != 0 && t.hasPosition && std::isfinite(t.quarters) &&
                              !(static_cast<double>(wheel_) * static_cast<double>(wheelSpeed_) != 0.0);
    if (fromPosition) phase_ = phaseAtPosition(t.quarters, syncIndex_);
    else if (t.started) phase_ = 0.0f;
}

double Lfo::currentTempo() const {
    if (!tempoBpm_) return kDefaultTempo;
    const double t = *tempoBpm_;
    if (t > 0.0 && std::isfinite(t)) return t;
    // A host reporting no usable tempo keeps the oscillator where it was.
    return lastTempo_ > 0.0 ? lastTempo_ : kDefaultTempo;
}

void Lfo::updateRate() {
    const double wheelPart = static_cast<double>(wheel_) * static_cast<double>(wheelSpeed_);
    if (syncIndex_ == 0) {
        // The added 0.01 Hz keeps the phase moving with Speed and wheel at 0, one cycle in 100
        // seconds.
        rate_ = (static_cast<double>(speed_) + wheelPart) * 10.0 + 0.01;
    } else {
        lastTempo_ = currentTempo();
        // At 120 bpm, entry 20 (4 cycles per whole note) gives 120 / 240 * 4 = 2 Hz.
        rate_ = lastTempo_ * kTempoScale * kCycles[syncIndex_] + wheelPart * 10.0;
    }
    // A cycle spans 2 in phase, hence the factor. The negated test below also turns NaN into 0.
    float inc = static_cast<float>(2.0 * rate_ * invFs_);
    if (!(inc >= 0.0f)) inc = 0.0f;
    if (inc > kMaxIncrement) inc = kMaxIncrement;
    increment_ = inc;
}

// Recomputes only when the tempo differs from the one last used. An unusable host tempo yields
// lastTempo_ again and changes nothing.
void Lfo::followTempo() {
    if (syncIndex_ != 0 && currentTempo() != lastTempo_) updateRate();
}

namespace {

// The phase one sample on: it wraps upwards only, once at most.
inline float nextPhase(float phase, float inc) {
    // For example 0.9 + 0.3 = 1.2 wraps to -0.8, while exactly 1 stays 1.
    phase += inc;
    return phase > 1.0f ? phase - 2.0f : phase;
}

}  // namespace

void Lfo::advance(int32_t count) {
    if (count <= 0) return;
    followTempo();
    const float inc = increment_;
    float phase = phase_;
    // Repeats the additions instead of adding count * inc, since float rounding would otherwise
    // let the phase drift from what render reaches.
    for (int32_t k = 0; k < count; ++k) phase = nextPhase(phase, inc);
    phase_ = phase;
}

void Lfo::render(float* out, int32_t count) {
    if (count <= 0) return;
    followTempo();

    const float inc = increment_;
    float phase = phase_;
    // The first pass leaves raw phases in `out`; the passes below shape them in place, so phase_
    // is kept from the local copy.
    for (int32_t k = 0; k < count; ++k) {
        phase = nextPhase(phase, inc);
        out[k] = phase;
    }
    phase_ = phase;

    if (sine_) {
        // cos(pi p) by its Taylor series up to the tenth power.
        constexpr float kPiSquared = static_cast<float>(kPi * kPi);
        constexpr float kInvTenFactorial = 1.0f / 3628800.0f;
        for (int32_t k = 0; k < count; ++k) {
            const float p = out[k];
            const float b = kPiSquared * p * p;
            // Nested evaluation in b = (pi p)^2 with every coefficient scaled by 10!, divided out
            // once at the end. Phase 0 gives exactly the peak, about 1.
            out[k] = (3628800.0f - b * (1814400.0f - b * (151200.0f - b * (5040.0f - b * (90.0f - b))))) *
                     kInvTenFactorial;
        }
    } else {
        // Phase 0 gives -1, 0.5 gives 0 and 1 gives 1, so the triangle is at its trough where the
        // sine peaks.
        for (int32_t k = 0; k < count; ++k) out[k] = 2.0f * (std::fabs(out[k]) - 0.5f);
    }
}
