#pragma once
#include <cmath>

/// The end-of-block test of a recursive stage's state. Legal settings keep
/// every state below a few hundred (the loudest legal sounds, 16 voices with
/// every gain at its top and the filter resonating, peak near 300 at the
/// output); a recursion that has gone unstable passes 1e4 within a few samples
/// and then overflows. A state beyond the limit, or not finite, is
/// cleared by its owner instead of being carried into every later block.
namespace statecheck {

constexpr float kLimit = 1.0e4f;

/// False for NaN and the infinities as well. Callers pass a sum of absolute
/// values: one comparison covers a whole state, and NaN carries through it.
inline bool sound(float magnitude) { return magnitude <= kLimit; }

template <int N>
inline float sumAbs(const float (&x)[N]) {
    float s = 0.0f;
    for (int i = 0; i < N; ++i) s += std::fabs(x[i]);
    return s;
}

}  // namespace statecheck
