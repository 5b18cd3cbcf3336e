#pragma once
#include <cmath>

/// The end-of-block test of a recursive stage's state. Legal settings keep
/// every state below a few hundred (the loudest legal sounds, 16 voices with
/// every gain at its top and the filter resonating, peak near 300 at the
/// output); a recursion that has gone unstable passes 1e4 within a few samples
/// and then overflows. A state beyond the limit, or not finite, is cleared by
/// its owner instead of being carried into every later block.
namespace statecheck {

constexpr float kLimit = 1.0e4f;

/// Every value finite and within kLimit (within it in sum: a run of n values
/// passes while their magnitudes add up to at most kLimit). NaN and the
/// infinities carry through the sums, and the four sums run side by side.
inline bool sound(const float* x, int n) {
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += std::fabs(x[i]);
        s1 += std::fabs(x[i + 1]);
        s2 += std::fabs(x[i + 2]);
        s3 += std::fabs(x[i + 3]);
    }
    for (; i < n; ++i) s0 += std::fabs(x[i]);
    return (s0 + s1) + (s2 + s3) <= kLimit;
}

template <int N>
inline bool sound(const float (&x)[N]) {
    return sound(x, N);
}

template <class... Floats>
inline bool sound(float first, Floats... rest) {
    const float values[] = {first, static_cast<float>(rest)...};
    return sound(values);
}

}  // namespace statecheck
