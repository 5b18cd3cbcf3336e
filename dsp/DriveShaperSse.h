#pragma once
// The single-precision drive polynomial on four lanes. Shared by the drive's
// own 4-wide path and by renderers that keep one voice per lane; include only
// from *_sse.cpp and *_avx.cpp files. Always inlined: a copy compiled out of
// line for AVX must never stand in for the SSE one.
#include <xmmintrin.h>

#include "dsp/DriveShaper.h"

struct DriveSseConstants {
    __m128 drive, symmetry, oneMinusSymmetry, norm;

    __attribute__((always_inline)) explicit DriveSseConstants(const DriveShaper::State& s)
        : drive(_mm_set1_ps(s.driveF)),
          symmetry(_mm_set1_ps(s.symmetryF)),
          oneMinusSymmetry(_mm_set1_ps(s.oneMinusSymmetryF)),
          norm(_mm_set1_ps(s.normF)) {}
    __attribute__((always_inline)) DriveSseConstants(__m128 g, __m128 s, __m128 oneMinusS, __m128 n)
        : drive(g), symmetry(s), oneMinusSymmetry(oneMinusS), norm(n) {}
};

// Vector constants as memory operands: broadcasting them inside a loop
// would cost two instructions each per sample.
struct alignas(16) DriveSseTable {
    float limit[4], negLimit[4], c9[4], c7[4], c5[4], c3[4], c1[4];
};

// Defined out of line, so that the compiler keeps them as memory operands.
extern const DriveSseTable kDriveSseTable;

inline __attribute__((always_inline)) __m128 shapeSse(const DriveSseConstants& c, __m128 x) {
    const DriveSseTable& t = kDriveSseTable;
    __m128 u = _mm_mul_ps(c.drive, x);
    u = _mm_mul_ps(u, _mm_add_ps(c.oneMinusSymmetry, _mm_mul_ps(c.symmetry, u)));
    u = _mm_max_ps(_mm_min_ps(u, _mm_load_ps(t.limit)), _mm_load_ps(t.negLimit));
    const __m128 u2 = _mm_mul_ps(u, u);
    __m128 p = _mm_load_ps(t.c9);
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_load_ps(t.c7));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_load_ps(t.c5));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_load_ps(t.c3));
    p = _mm_add_ps(_mm_mul_ps(p, u2), _mm_load_ps(t.c1));
    return _mm_mul_ps(_mm_mul_ps(c.norm, u), p);
}
