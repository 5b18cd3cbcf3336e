#pragma once
// The recursion coefficient a1 of a resonator retuned while it rings (a pitch
// bend), written once over a value type: float for a voice's own banks, a
// vector lane type (dsp/Lanes.h) for VoiceLanes, which must compute exactly
// what a voice computes in each lane. Only single-precision multiplies and
// adds, in the same order for every type.
//
//   h = min(f * pi T, pi / 2)    (half the pole angle)
//   s = sin(h)                   (odd Taylor polynomial to h^11: within 6e-8)
//   a1 = base + scale s^2
//
// with base and scale from the decay term r (ResonatorBank::retuneTerms):
// base -((1 - r)^2), scale -4 r in the difference form (a1 = c there), base
// 2 r, scale -4 r otherwise (2 r cos(theta) = 2 r (1 - 2 s^2)).
namespace retune {

constexpr float kHalfPi = 1.5707963f;

template <class T, class Broadcast, class Min>
inline T a1(T f, T base, T scale, float piT, Broadcast c, Min minOf) {
    const T h = minOf(f * c(piT), c(kHalfPi));
    const T h2 = h * h;
    T p = c(2.5052108e-08f);              //  1/11!
    p = p * h2 + c(-2.7557319e-06f);      // -1/9!
    p = p * h2 + c(0.00019841270f);       //  1/7!
    p = p * h2 + c(-0.0083333333f);       // -1/5!
    p = p * h2 + c(0.16666667f);          //  1/3!
    // sin h = h - h^3 (1/3! - h^2 (...))
    const T s = h + c(-1.0f) * (h * h2 * p);
    return base + scale * (s * s);
}

/// The scalar form.
inline float a1(float f, float base, float scale, float piT) {
    return a1(
        f, base, scale, piT, [](float x) { return x; }, [](float a, float b) { return a < b ? a : b; });
}

}  // namespace retune
