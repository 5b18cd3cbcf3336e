// One piano voice per vector lane. Every lane runs exactly the arithmetic of
// its voice's own 4-wide path (ResonatorBank::processSse, the onset fade,
// DriveShaper::processSse, VoiceLowpass, VoiceEnvelope), so the lanes give
// the samples that rendering the voices one at a time gives.
#include <xmmintrin.h>

#include <algorithm>

#include "dsp/DriveShaperSse.h"
#include "dsp/SseEntry.h"
#include "voice/PianoVoice.h"
#include "voice/VoiceLanes.h"
#include "voice/VoiceLanesWork.h"

namespace {

using Work = VoiceLanes::Work;
using Group = Work::Group;

// Working registers of the resonator stage; slot s = 4 * bank + resonator.
struct Regs {
    __m128 a1[12], a2[12], g[12], y1[12], y2[12], term[12];
    __m128 off[3];
};

template <int B, int I, int M>
inline void loadSlot(Regs& r, const Group& gr) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        r.a1[s] = _mm_load_ps(sl.a1);
        r.a2[s] = _mm_load_ps(sl.a2);
        r.g[s] = _mm_load_ps(sl.g);
        r.y1[s] = _mm_load_ps(sl.y1);
        r.y2[s] = _mm_load_ps(sl.y2);
        r.term[s] = _mm_load_ps(sl.term);
    }
}

template <int B, int I, int M>
inline void storeSlot(const Regs& r, Group& gr) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        _mm_store_ps(gr.slots[B][I].y1, r.y1[s]);
        _mm_store_ps(gr.slots[B][I].y2, r.y2[s]);
    }
}

// y = a1 y1 + a2 y2 (+ b pending on the first sample) + offset
template <int B, int I, int M, bool Excite>
inline void stepSlot(Regs& r) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        __m128 y = _mm_add_ps(_mm_mul_ps(r.a1[s], r.y1[s]), _mm_mul_ps(r.a2[s], r.y2[s]));
        if constexpr (Excite) y = _mm_add_ps(y, r.term[s]);
        y = _mm_add_ps(y, r.off[B]);
        r.y2[s] = r.y1[s];
        r.y1[s] = y;
    }
}

template <int B, int I>
inline __m128 product(const Regs& r) {
    constexpr int s = 4 * B + I;
    return _mm_mul_ps(r.y1[s], r.g[s]);
}

// (y0 G0 + y2 G2) + (y1 G1 + y3 G3), as the bank's horizontal sum adds them;
// terms of skipped resonators (gain 0) are left out.
template <int B, int M>
inline __m128 bankOut(const Regs& r) {
    constexpr bool h0 = (M & 1) != 0, h1 = (M & 2) != 0, h2 = (M & 4) != 0, h3 = (M & 8) != 0;
    __m128 left = _mm_setzero_ps(), right = _mm_setzero_ps();
    if constexpr (h0 && h2) left = _mm_add_ps(product<B, 0>(r), product<B, 2>(r));
    else if constexpr (h0) left = product<B, 0>(r);
    else if constexpr (h2) left = product<B, 2>(r);
    if constexpr (h1 && h3) right = _mm_add_ps(product<B, 1>(r), product<B, 3>(r));
    else if constexpr (h1) right = product<B, 1>(r);
    else if constexpr (h3) right = product<B, 3>(r);
    if constexpr ((h0 || h2) && (h1 || h3)) return _mm_add_ps(left, right);
    else if constexpr (h0 || h2) return left;
    else return right;
}

template <int B, int M, bool Excite>
inline void stepBank(Regs& r) {
    stepSlot<B, 0, M, Excite>(r);
    stepSlot<B, 1, M, Excite>(r);
    stepSlot<B, 2, M, Excite>(r);
    stepSlot<B, 3, M, Excite>(r);
}

template <int M0, int M1, int M2, bool Excite>
inline void stepAll(Regs& r, float* s0, float* s1, float* s2) {
    stepBank<0, M0, Excite>(r);
    stepBank<1, M1, Excite>(r);
    stepBank<2, M2, Excite>(r);
    if constexpr (M0 != 0) _mm_store_ps(s0, bankOut<0, M0>(r));
    if constexpr (M1 != 0) _mm_store_ps(s1, bankOut<1, M1>(r));
    if constexpr (M2 != 0) _mm_store_ps(s2, bankOut<2, M2>(r));
}

template <int B, int M>
inline void loadBank(Regs& r, const Group& gr) {
    loadSlot<B, 0, M>(r, gr);
    loadSlot<B, 1, M>(r, gr);
    loadSlot<B, 2, M>(r, gr);
    loadSlot<B, 3, M>(r, gr);
    r.off[B] = _mm_load_ps(gr.bankOffset[B]);
}

template <int B, int M>
inline void storeBank(const Regs& r, Group& gr) {
    storeSlot<B, 0, M>(r, gr);
    storeSlot<B, 1, M>(r, gr);
    storeSlot<B, 2, M>(r, gr);
    storeSlot<B, 3, M>(r, gr);
}

// The three banks of a group for n samples: per-sample bank sums into s0, s1, s2.
template <int M0, int M1, int M2>
void resonate(Group& gr, float* s0, float* s1, float* s2, int32_t n, bool excite) {
    Regs r;
    loadBank<0, M0>(r, gr);
    loadBank<1, M1>(r, gr);
    loadBank<2, M2>(r, gr);
    int32_t k = 0;
    if (excite && n > 0) {
        stepAll<M0, M1, M2, true>(r, s0, s1, s2);
        k = 1;
    }
    for (; k < n; ++k) stepAll<M0, M1, M2, false>(r, s0 + 4 * k, s1 + 4 * k, s2 + 4 * k);
    storeBank<0, M0>(r, gr);
    storeBank<1, M1>(r, gr);
    storeBank<2, M2>(r, gr);
}

using ResonateFn = void (*)(Group&, float*, float*, float*, int32_t, bool);

#define TOLVANE_R2(M0, M1)                                                                             \
    {                                                                                                  \
        &resonate<M0, M1, 0>, &resonate<M0, M1, 1>, &resonate<M0, M1, 3>, &resonate<M0, M1, 7>,        \
            &resonate<M0, M1, 15>                                                                      \
    }
#define TOLVANE_R1(M0)                                                                                 \
    {                                                                                                  \
        TOLVANE_R2(M0, 0), TOLVANE_R2(M0, 1), TOLVANE_R2(M0, 2), TOLVANE_R2(M0, 3), TOLVANE_R2(M0, 6), \
            TOLVANE_R2(M0, 7), TOLVANE_R2(M0, 14), TOLVANE_R2(M0, 15)                                  \
    }
// Bank 0 runs resonators 0 and 3 (its middle two sit at fs/2 and are always
// disabled) or, should they ever be enabled, all four. Bank 1 runs a prefix of
// its resonators, or the same without its silent first one; bank 2 a prefix.
const ResonateFn kResonate[2][8][5] = {TOLVANE_R1(9), TOLVANE_R1(15)};
#undef TOLVANE_R1
#undef TOLVANE_R2

int highestBit(int m) {
    int h = -1;
    for (int i = 0; i < 4; ++i)
        if ((m >> i) & 1) h = i;
    return h;
}

// The smallest supported mask covering m, as table indexes.
int bank0Index(int m) { return (m & 6) != 0 ? 1 : 0; }
int bank0Mask(int index) { return index == 1 ? 15 : 9; }

int bank1Index(int m, int* mask) {
    const int h = highestBit(m);
    if (h < 0) {
        *mask = 0;
        return 0;
    }
    const int prefix = (2 << h) - 1;
    *mask = (m & 1) != 0 ? prefix : (prefix & ~1);
    switch (*mask) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 6: return 4;
        case 7: return 5;
        case 14: return 6;
        default: return 7;
    }
}

int bank2Index(int m, int* mask) {
    const int h = highestBit(m);
    *mask = h < 0 ? 0 : (2 << h) - 1;
    return h + 1;
}

}  // namespace

void VoiceLanes::gather(Work& w, int32_t group, PianoVoice* const* voices, const int32_t* positions, int32_t lanes) {
    Group& gr = w.groups[group];
    gr.lanes = lanes;
    int enabled[3] = {0, 0, 0};
    bool leadSilent = true;
    gr.fade = false;
    gr.excite = false;
    for (int j = 0; j < 4; ++j) {
        PianoVoice* v = j < lanes ? voices[positions[j]] : nullptr;
        gr.voices[j] = v;
        gr.rows[j] = j < lanes ? positions[j] : -1;
        for (int b = 0; b < 3; ++b) {
            const ResonatorBank::State* st = v ? &v->bank(b).state() : nullptr;
            const float pend = st ? st->pending[0] : 0.0f;
            gr.pendingUsed[b][j] = pend != 0.0f;
            gr.excite = gr.excite || pend != 0.0f;
            gr.bankOffset[b][j] = st ? st->offset : 0.0f;
            for (int i = 0; i < 4; ++i) {
                Work::Slot& sl = gr.slots[b][i];
                if (st) {
                    sl.a1[j] = st->a1[i];
                    sl.a2[j] = st->a2[i];
                    sl.g[j] = st->maskedGain[i];
                    sl.y1[j] = st->y1[i];
                    sl.y2[j] = st->y2[i];
                    sl.term[j] = pend != 0.0f ? st->b[i] * pend : 0.0f;
                    if (st->enabled[i]) enabled[b] |= 1 << i;
                } else {
                    sl.a1[j] = sl.a2[j] = sl.g[j] = sl.y1[j] = sl.y2[j] = sl.term[j] = 0.0f;
                }
            }
        }
        if (v) {
            gr.ramp[j] = v->onsetRamp();
            gr.fade = gr.fade || v->onsetRamp() < 1.0f;
            const DriveShaper::State& d = v->drive().state();
            gr.driveG[j] = d.driveF;
            gr.driveS[j] = d.symmetryF;
            gr.driveOneMinusS[j] = d.oneMinusSymmetryF;
            gr.driveNorm[j] = d.normF;
            const VoiceLowpass::State& lp = v->lowpass().state();
            gr.lpGain[j] = lp.inputGain;
            gr.lpA[j] = lp.a;
            gr.lpY[j] = lp.y1;
            gr.lpOffset[j] = -lp.offset;
            const VoiceEnvelope::State& e = v->envelope().state();
            gr.envLevel[j] = e.level;
            gr.envDecay[j] = e.decayFactor;
            gr.envFloor[j] = e.floor;
            gr.envRelease[j] = e.releaseFactor;
            gr.wasDecaying[j] = e.state == VoiceEnvelope::kDecaying;
            gr.wasReleasing[j] = e.state == VoiceEnvelope::kReleasing;
            gr.envOffset[j] = gr.wasReleasing[j] ? -e.offset : 0.0f;
            gr.envDecaying[j] = gr.wasDecaying[j] ? ~0u : 0u;
            gr.envReleasing[j] = gr.wasReleasing[j] ? ~0u : 0u;
            gr.envSilent[j] = e.state == VoiceEnvelope::kSilent ? ~0u : 0u;
            leadSilent = leadSilent && v->bank1LeadSilent_;
        } else {
            gr.ramp[j] = 1.0f;
            gr.driveG[j] = gr.driveS[j] = gr.driveOneMinusS[j] = gr.driveNorm[j] = 0.0f;
            gr.lpGain[j] = gr.lpA[j] = gr.lpY[j] = gr.lpOffset[j] = 0.0f;
            gr.envLevel[j] = gr.envDecay[j] = gr.envFloor[j] = gr.envRelease[j] = gr.envOffset[j] = 0.0f;
            gr.wasDecaying[j] = gr.wasReleasing[j] = false;
            gr.envDecaying[j] = gr.envReleasing[j] = 0u;
            gr.envSilent[j] = ~0u;
        }
    }
    if (leadSilent) enabled[1] &= ~1;
    gr.mask0 = enabled[0];
    gr.mask1 = enabled[1];
    gr.mask2 = enabled[2];
}

void VoiceLanes::scatter(Work& w, int32_t group) {
    Group& gr = w.groups[group];
    for (int j = 0; j < gr.lanes; ++j) {
        PianoVoice* v = gr.voices[j];
        const int masks[3] = {gr.mask0, gr.mask1, gr.mask2};
        for (int b = 0; b < 3; ++b) {
            ResonatorBank::State& st = v->bank(b).state();
            for (int i = 0; i < 4; ++i) {
                if (((masks[b] >> i) & 1) == 0) continue;
                st.y1[i] = gr.slots[b][i].y1[j];
                st.y2[i] = gr.slots[b][i].y2[j];
            }
            if (gr.pendingUsed[b][j]) st.pending[0] = 0.0f;
            st.offset = -st.offset;
        }
        v->onsetRamp_ = gr.ramp[j];
        VoiceLowpass::State& lp = v->lowpass().state();
        lp.y1 = gr.lpY[j];
        lp.offset = gr.lpOffset[j];
        VoiceEnvelope::State& e = v->envelope().state();
        e.level = gr.envLevel[j];
        if (gr.wasDecaying[j] && gr.envDecaying[j] == 0u) e.state = VoiceEnvelope::kHolding;
        if (gr.wasReleasing[j]) {
            e.offset = gr.envOffset[j];
            if (e.level < VoiceEnvelope::kFinishLevel) {
                e.finished = true;
                e.level = 0.0f;
                e.state = VoiceEnvelope::kSilent;
            }
        }
        v->finished_ = e.finished;
    }
}

namespace {

inline __m128 loadMask(const uint32_t* m) { return _mm_load_ps(reinterpret_cast<const float*>(m)); }
inline void storeMask(uint32_t* m, __m128 v) { _mm_store_ps(reinterpret_cast<float*>(m), v); }

// Onset fade, drive, the undriven banks, lowpass and envelope for n samples
// starting at segment position base; positions from tailStart on take the
// drive's double-precision tail.
void shape(Group& gr, const float* s0, const float* s1, const float* s2, float* out, int32_t n, int32_t base,
           int32_t tailStart) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 step = _mm_set1_ps(PianoVoice::kRampStep);
    const DriveSseConstants dc(_mm_load_ps(gr.driveG), _mm_load_ps(gr.driveS), _mm_load_ps(gr.driveOneMinusS),
                               _mm_load_ps(gr.driveNorm));
    const __m128 lpG = _mm_load_ps(gr.lpGain), lpA = _mm_load_ps(gr.lpA), lpOff = _mm_load_ps(gr.lpOffset);
    const __m128 df = _mm_load_ps(gr.envDecay), fl = _mm_load_ps(gr.envFloor), rf = _mm_load_ps(gr.envRelease);
    const __m128 envOff = _mm_load_ps(gr.envOffset);
    const __m128 mRel = loadMask(gr.envReleasing), mSil = loadMask(gr.envSilent);
    __m128 mDec = loadMask(gr.envDecaying);
    __m128 ramp = _mm_load_ps(gr.ramp);
    __m128 lpY = _mm_load_ps(gr.lpY);
    __m128 level = _mm_load_ps(gr.envLevel);
    const bool fade = gr.fade;
    const bool add1 = gr.mask1 != 0, add2 = gr.mask2 != 0;
    for (int32_t k = 0; k < n; ++k) {
        __m128 x = _mm_load_ps(s0 + 4 * k);
        if (fade) {
            ramp = _mm_min_ps(_mm_add_ps(ramp, step), one);
            x = _mm_mul_ps(x, ramp);
        }
        if (base + k < tailStart) {
            x = shapeSse(dc, x);
        } else {
            alignas(16) float t[4];
            _mm_store_ps(t, x);
            for (int j = 0; j < gr.lanes; ++j) t[j] = DriveShaper::shapeDouble(gr.voices[j]->drive().state(), t[j]);
            x = _mm_load_ps(t);
        }
        if (add1) x = _mm_add_ps(x, _mm_load_ps(s1 + 4 * k));
        if (add2) x = _mm_add_ps(x, _mm_load_ps(s2 + 4 * k));
        lpY = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lpG, x), _mm_mul_ps(lpA, lpY)), lpOff);
        const __m128 decayed = _mm_mul_ps(level, df);
        const __m128 crossed = _mm_cmplt_ps(decayed, fl);
        const __m128 decNew = _mm_or_ps(_mm_and_ps(crossed, fl), _mm_andnot_ps(crossed, decayed));
        const __m128 released = _mm_add_ps(_mm_mul_ps(level, rf), envOff);
        const __m128 other = _mm_or_ps(_mm_and_ps(mRel, released), _mm_andnot_ps(mRel, level));
        level = _mm_or_ps(_mm_and_ps(mDec, decNew), _mm_andnot_ps(mDec, other));
        mDec = _mm_andnot_ps(crossed, mDec);
        x = _mm_andnot_ps(mSil, _mm_mul_ps(lpY, level));
        _mm_store_ps(out + 4 * k, x);
    }
    _mm_store_ps(gr.ramp, ramp);
    _mm_store_ps(gr.lpY, lpY);
    _mm_store_ps(gr.envLevel, level);
    storeMask(gr.envDecaying, mDec);
}

// Lane j of out goes to row rows[j].
void transpose(const Group& gr, const float* out, float (*rows)[VoiceLanes::kChunk], int32_t n) {
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128 r0 = _mm_load_ps(out + 4 * k), r1 = _mm_load_ps(out + 4 * k + 4);
        __m128 r2 = _mm_load_ps(out + 4 * k + 8), r3 = _mm_load_ps(out + 4 * k + 12);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 r[4] = {r0, r1, r2, r3};
        for (int j = 0; j < gr.lanes; ++j) _mm_store_ps(rows[gr.rows[j]] + k, r[j]);
    }
    for (; k < n; ++k)
        for (int j = 0; j < gr.lanes; ++j) rows[gr.rows[j]][k] = out[4 * k + j];
}

}  // namespace

TOLVANE_SSE_ENTRY void VoiceLanes::render(PianoVoice* const* voices, int32_t count, float* target, int32_t length) {
    if (count <= 0 || length <= 0) return;
    if (count > kMaxVoices) count = kMaxVoices;
    Work& w = *work_;

    // Voices of similar pitch share a group, so that the partials above
    // 0.49 fs are skipped in all four lanes together.
    int32_t order[kMaxVoices];
    for (int32_t p = 0; p < count; ++p) order[p] = p;
    std::sort(order, order + count, [voices](int32_t a, int32_t b) {
        const float fa = voices[a]->fundamental(), fb = voices[b]->fundamental();
        return fa < fb || (fa == fb && a < b);
    });
    const int32_t groups = (count + 3) / 4;
    ResonateFn fns[Work::kGroups];
    for (int32_t g = 0; g < groups; ++g) {
        Group& gr = w.groups[g];
        gather(w, g, voices, order + 4 * g, std::min<int32_t>(4, count - 4 * g));
        int m1 = 0, m2 = 0;
        const int i0 = bank0Index(gr.mask0);
        const int i1 = bank1Index(gr.mask1, &m1);
        const int i2 = bank2Index(gr.mask2, &m2);
        gr.mask0 = bank0Mask(i0);
        gr.mask1 = m1;
        gr.mask2 = m2;
        fns[g] = kResonate[i0][i1][i2];
    }

    const int32_t tailStart = length & ~3;
    for (int32_t base = 0; base < length; base += kChunk) {
        const int32_t n = std::min<int32_t>(kChunk, length - base);
        for (int32_t g = 0; g < groups; ++g) {
            Group& gr = w.groups[g];
            fns[g](gr, w.sums[0], w.sums[1], w.sums[2], n, gr.excite);
            gr.excite = false;
            shape(gr, w.sums[0], w.sums[1], w.sums[2], w.out, n, base, tailStart);
            transpose(gr, w.out, w.rows, n);
        }
        float* t = target + base;
        for (int32_t p = 0; p < count; ++p) {
            const float* row = w.rows[p];
            int32_t k = 0;
            for (; k + 4 <= n; k += 4) _mm_storeu_ps(t + k, _mm_add_ps(_mm_loadu_ps(t + k), _mm_load_ps(row + k)));
            for (; k < n; ++k) t[k] += row[k];
        }
    }
    for (int32_t g = 0; g < groups; ++g) scatter(w, g);
}
