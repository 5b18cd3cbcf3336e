#pragma once
// The single-precision drive polynomial on four lanes. Shared by the drive's
// own 4-wide path and by renderers that keep one voice per lane; include only
// from *_sse.cpp files.
#include <xmmintrin.h>

#include "dsp/DriveShaper.h"

struct DriveSseConstants {
    __m128 drive, symmetry, oneMinusSymmetry, norm;

    explicit DriveSseConstants(const DriveShaper::State& s)
        : drive(_mm_set1_ps(s.driveF)),
          symmetry(_mm_set1_ps(s.symmetryF)),
          oneMinusSymmetry(_mm_set1_ps(s.oneMinusSymmetryF)),
          norm(_mm_set1_ps(s.normF)) {}
    DriveSseConstants(__m128 g, __m128 s, __m128 oneMinusS, __m128 n)
        : drive(g), symmetry(s), oneMinusSymmetry(oneMinusS), norm(n) {}
};

inline __m128 shapeSse(const DriveSseConstants& c, __m128 x) {
    const __m128 limit = _mm_set1_ps(static_cast<float>(DriveShaper::kClamp));
    const __m128 negLimit = _mm_set1_ps(static_cast<float>(-DriveShaper::kClamp));
    __m128 u = _mm_mul_ps(c.drive, x);
    u = _mm_mul_ps(u, _mm_add_ps(c.oneMinusSymmetry, _mm_mul_ps(c.symmetry, u)));
    u = _mm_max_ps(_mm_min_ps(u, limit), negLimit);
    const __m128 u2 = _mm_mul_ps(u, u);
    __m128 p = _mm_set1_ps(static_cast<float>(DriveShaper::kC9));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(static_cast<float>(DriveShaper::kC7)));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(static_cast<float>(DriveShaper::kC5)));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(static_cast<float>(DriveShaper::kC3)));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_set1_ps(static_cast<float>(DriveShaper::kC1)));
    return _mm_mul_ps(_mm_mul_ps(c.norm, u), p);
}
