#include <xmmintrin.h>

#include "dsp/ResonatorBank.h"
#include "dsp/SseEntry.h"

TOLVANE_SSE_ENTRY void ResonatorBank::processSse(float* buffer, int32_t count) {
    if (s_.difference) processSseForm<true>(buffer, count);
    else processSseForm<false>(buffer, count);
}

// The four resonators are the four lanes of one vector. The state is loaded
// unaligned: the bank sits inside objects that hosts allocate. y1 is y[k-1]
// and z the second state: y[k-2], or d[k-1] in the difference form.
template <bool Difference>
void ResonatorBank::processSseForm(float* buffer, int32_t count) {
    if (count <= 0) return;
    // Disabled resonators run in their lanes with zero coefficients, from
    // and back to a zero state: they hold nothing (and at fs/2 a recurrence
    // could grow in single precision).
    auto flag = [this](int i) { return s_.enabled[i] ? 1.0f : 0.0f; };
    const __m128 on = _mm_cmpneq_ps(_mm_set_ps(flag(3), flag(2), flag(1), flag(0)), _mm_setzero_ps());
    const __m128 a1 = _mm_and_ps(on, _mm_loadu_ps(s_.a1));
    const __m128 a2 = _mm_and_ps(on, _mm_loadu_ps(s_.a2));
    const __m128 g = _mm_loadu_ps(s_.maskedGain);
    __m128 off = _mm_set1_ps(s_.offset);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 y1 = _mm_loadu_ps(s_.y1);
    __m128 z = _mm_loadu_ps(s_.y2);
    // v is the recurrence's new value: a1 y1 + a2 z (+ the excitation) + offset.
    auto advance = [&](__m128 v) {
        if constexpr (Difference) {
            z = v;
            y1 = _mm_add_ps(y1, v);
        } else {
            z = y1;
            y1 = v;
        }
        const __m128 p = _mm_mul_ps(y1, g);
        const __m128 s = _mm_add_ps(p, _mm_movehl_ps(p, p));          // p0+p2, p1+p3
        const __m128 t = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));  // (p0+p2)+(p1+p3)
        return _mm_cvtss_f32(t);
    };
    int32_t k = 0;
    if (s_.excitationWaits()) {
        // Only enabled resonators hold an excitation (excite).
        const __m128 term = _mm_mul_ps(_mm_loadu_ps(s_.b), _mm_loadu_ps(s_.pending));
        _mm_storeu_ps(s_.pending, _mm_setzero_ps());
        __m128 v = _mm_add_ps(_mm_mul_ps(a1, y1), _mm_mul_ps(a2, z));
        v = _mm_add_ps(_mm_add_ps(v, term), off);
        off = _mm_xor_ps(off, sign);
        buffer[0] += advance(v);
        k = 1;
    }
    for (; k < count; ++k) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a1, y1), _mm_mul_ps(a2, z)), off);
        off = _mm_xor_ps(off, sign);
        buffer[k] += advance(v);
    }
    _mm_storeu_ps(s_.y1, _mm_and_ps(on, y1));
    _mm_storeu_ps(s_.y2, _mm_and_ps(on, z));
    s_.offset = _mm_cvtss_f32(off);
}
