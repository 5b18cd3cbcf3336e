#pragma once
#include <cmath>

/// The end-of-block test of a recursive stage's state. Legal settings keep
/// every state well below 1e2 (the loudest legal sound peaks near 114 after
/// the gain); a recursion that has gone unstable passes 1e4 within a few
/// samples and then overflows. A state beyond the limit, or not finite, is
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
