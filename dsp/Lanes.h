#pragma once
// Value types over the single-precision lanes of one vector register (F4:
// four, F8: eight where the unit is compiled for AVX),
// with the operations that the vector kernels need, so that their per-sample
// work reads like its formulas (y = a1 * y1 + a2 * y2 + x). Every operation
// is one single-precision instruction per lane (no fused multiply-add), so
// a kernel written over it computes exactly what the scalar formula does in
// each lane, whatever the encoding it is compiled to.
//
// Include only from *_sse.cpp and *_avx.cpp files. Everything here has
// internal linkage and is always inlined: the unit compiled for AVX (the VEX
// encoding of the same instructions) must never lend a copy to the SSE one.
#include <xmmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

#define TOLVANE_LANE_INLINE inline __attribute__((always_inline))

namespace {

struct F4 {
    static constexpr int kWidth = 4;
    __m128 v;

    F4() = default;
    TOLVANE_LANE_INLINE explicit F4(__m128 x) : v(x) {}

    /// From and to 16-byte aligned storage.
    static TOLVANE_LANE_INLINE F4 load(const float* p) { return F4(_mm_load_ps(p)); }
    TOLVANE_LANE_INLINE void store(float* p) const { _mm_store_ps(p, v); }
    /// From and to storage of any alignment.
    static TOLVANE_LANE_INLINE F4 loadAny(const float* p) { return F4(_mm_loadu_ps(p)); }
    TOLVANE_LANE_INLINE void storeAny(float* p) const { _mm_storeu_ps(p, v); }
    static TOLVANE_LANE_INLINE F4 broadcast(float x) { return F4(_mm_set1_ps(x)); }
    static TOLVANE_LANE_INLINE F4 zero() { return F4(_mm_setzero_ps()); }
};

TOLVANE_LANE_INLINE F4 operator+(F4 a, F4 b) { return F4(_mm_add_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F4 operator-(F4 a, F4 b) { return F4(_mm_sub_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F4 operator*(F4 a, F4 b) { return F4(_mm_mul_ps(a.v, b.v)); }
/// a < b ? a : b in each lane (b where either is not a number).
TOLVANE_LANE_INLINE F4 min(F4 a, F4 b) { return F4(_mm_min_ps(a.v, b.v)); }
/// a > b ? a : b in each lane (b where either is not a number).
TOLVANE_LANE_INLINE F4 max(F4 a, F4 b) { return F4(_mm_max_ps(a.v, b.v)); }
/// All bits set in the lanes where a < b, else clear: a mask.
TOLVANE_LANE_INLINE F4 operator<(F4 a, F4 b) { return F4(_mm_cmplt_ps(a.v, b.v)); }
/// ifSet where the mask is set, else ifClear.
TOLVANE_LANE_INLINE F4 select(F4 mask, F4 ifSet, F4 ifClear) {
    return F4(_mm_or_ps(_mm_and_ps(mask.v, ifSet.v), _mm_andnot_ps(mask.v, ifClear.v)));
}
/// The mask m with the lanes of `clear` taken out.
TOLVANE_LANE_INLINE F4 maskWithout(F4 m, F4 clear) { return F4(_mm_andnot_ps(clear.v, m.v)); }

/// Rows a..d become columns: lane j of the new a is lane 0 of the old row j.
TOLVANE_LANE_INLINE void transpose(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

#if defined(__AVX__)
struct F8 {
    static constexpr int kWidth = 8;
    __m256 v;

    F8() = default;
    TOLVANE_LANE_INLINE explicit F8(__m256 x) : v(x) {}

    /// From and to 32-byte aligned storage.
    static TOLVANE_LANE_INLINE F8 load(const float* p) { return F8(_mm256_load_ps(p)); }
    TOLVANE_LANE_INLINE void store(float* p) const { _mm256_store_ps(p, v); }
    static TOLVANE_LANE_INLINE F8 loadAny(const float* p) { return F8(_mm256_loadu_ps(p)); }
    TOLVANE_LANE_INLINE void storeAny(float* p) const { _mm256_storeu_ps(p, v); }
    static TOLVANE_LANE_INLINE F8 broadcast(float x) { return F8(_mm256_set1_ps(x)); }
    static TOLVANE_LANE_INLINE F8 zero() { return F8(_mm256_setzero_ps()); }
};

TOLVANE_LANE_INLINE F8 operator+(F8 a, F8 b) { return F8(_mm256_add_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F8 operator-(F8 a, F8 b) { return F8(_mm256_sub_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F8 operator*(F8 a, F8 b) { return F8(_mm256_mul_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F8 min(F8 a, F8 b) { return F8(_mm256_min_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F8 max(F8 a, F8 b) { return F8(_mm256_max_ps(a.v, b.v)); }
TOLVANE_LANE_INLINE F8 operator<(F8 a, F8 b) { return F8(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)); }
TOLVANE_LANE_INLINE F8 select(F8 mask, F8 ifSet, F8 ifClear) {
    return F8(_mm256_or_ps(_mm256_and_ps(mask.v, ifSet.v), _mm256_andnot_ps(mask.v, ifClear.v)));
}
TOLVANE_LANE_INLINE F8 maskWithout(F8 m, F8 clear) { return F8(_mm256_andnot_ps(clear.v, m.v)); }
/// Lanes 0..3 and 4..7.
TOLVANE_LANE_INLINE F4 lowHalf(F8 a) { return F4(_mm256_castps256_ps128(a.v)); }
TOLVANE_LANE_INLINE F4 highHalf(F8 a) { return F4(_mm256_extractf128_ps(a.v, 1)); }
#endif

}  // namespace
