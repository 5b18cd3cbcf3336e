#include <xmmintrin.h>

#include "dsp/ResonatorBank.h"
#include "dsp/SseEntry.h"

// The four resonators are the four lanes of one vector. The state is loaded
// unaligned: the bank sits inside objects that hosts allocate.
TOLVANE_SSE_ENTRY void ResonatorBank::processSse(float* buffer, int32_t count) {
    if (count <= 0) return;
    const __m128 a1 = _mm_loadu_ps(s_.a1);
    const __m128 a2 = _mm_loadu_ps(s_.a2);
    const __m128 g = _mm_loadu_ps(s_.maskedGain);
    __m128 off = _mm_set1_ps(s_.offset);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 y1 = _mm_loadu_ps(s_.y1);
    __m128 y2 = _mm_loadu_ps(s_.y2);
    int32_t k = 0;
    if (s_.pending[0] != 0.0f) {
        const __m128 term = _mm_mul_ps(_mm_loadu_ps(s_.b), _mm_set1_ps(s_.pending[0]));
        s_.pending[0] = 0.0f;
        __m128 y = _mm_add_ps(_mm_mul_ps(a1, y1), _mm_mul_ps(a2, y2));
        y = _mm_add_ps(_mm_add_ps(y, term), off);
        off = _mm_xor_ps(off, sign);
        y2 = y1;
        y1 = y;
        const __m128 p = _mm_mul_ps(y, g);
        const __m128 s = _mm_add_ps(p, _mm_movehl_ps(p, p));          // p0+p2, p1+p3
        const __m128 t = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));  // (p0+p2)+(p1+p3)
        buffer[0] += _mm_cvtss_f32(t);
        k = 1;
    }
    for (; k < count; ++k) {
        const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a1, y1), _mm_mul_ps(a2, y2)), off);
        off = _mm_xor_ps(off, sign);
        y2 = y1;
        y1 = y;
        const __m128 p = _mm_mul_ps(y, g);
        const __m128 s = _mm_add_ps(p, _mm_movehl_ps(p, p));
        const __m128 t = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));
        buffer[k] += _mm_cvtss_f32(t);
    }
    _mm_storeu_ps(s_.y1, y1);
    _mm_storeu_ps(s_.y2, y2);
    s_.offset = _mm_cvtss_f32(off);
}
