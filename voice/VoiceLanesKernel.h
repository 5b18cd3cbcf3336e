// The per-sample work of VoiceLanes: the groups' runs and the sum of their
// lanes into the target. Compiled twice, by VoiceLanes_sse.cpp and by
// VoiceLanes_avx.cpp (the same 4-wide arithmetic in the three-operand VEX
// encoding, for processors with AVX), each defining TOLVANE_LANES_NAMESPACE.
// Everything here has internal linkage except renderChunk, and it calls no
// inline function that the compiler could emit out of line, so the two
// encodings never share code: an AVX instruction can only run where the
// processor has AVX.
#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

#include "dsp/DriveShaperSse.h"
#include "voice/PianoVoice.h"
#include "voice/VoiceLanesWork.h"

#define TOLVANE_ALWAYS_INLINE inline __attribute__((always_inline))

namespace TOLVANE_LANES_NAMESPACE {
namespace {

TOLVANE_ALWAYS_INLINE int32_t minOf(int32_t a, int32_t b) { return a < b ? a : b; }
TOLVANE_ALWAYS_INLINE int32_t maxOf(int32_t a, int32_t b) { return a > b ? a : b; }
constexpr int bitCount(int m) { return (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1) + ((m >> 3) & 1); }


using Work = VoiceLanes::Work;
using Group = Work::Group;

// The resonator stage of one group. Only the last output of each resonator is
// carried in a register; the one before it waits in a two-entry history in
// memory (it is needed two samples later, off the recurrence's critical path),
// and the coefficients are read from the group's storage, so that ten
// independent recurrences fit the sixteen vector registers.
struct alignas(16) RampConstants {
    float step[4], one[4];
};
extern const RampConstants kRampConstants;
const RampConstants kRampConstants = {
    {PianoVoice::kRampStep, PianoVoice::kRampStep, PianoVoice::kRampStep, PianoVoice::kRampStep},
    {1.0f, 1.0f, 1.0f, 1.0f}};

struct Regs {
    __m128 y1[12];
    __m128 d[4];  // bank 0 runs in the difference form: d[k-1] of its resonators
    __m128 ramp, lpY, level, mDec;
    alignas(16) float hist[12][2][4];
};

template <int B, int I, int M>
TOLVANE_ALWAYS_INLINE void loadSlot(Regs& r, const Group& gr) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        r.y1[s] = _mm_load_ps(sl.y1);
        if constexpr (B == 0) {
            r.d[I] = _mm_load_ps(sl.y2);
        } else {
            _mm_store_ps(r.hist[s][0], _mm_load_ps(sl.y2));
            _mm_store_ps(r.hist[s][1], _mm_load_ps(sl.y1));
        }
    }
}

// After n samples: y1 is the register, y2 the history entry n & 1.
template <int B, int I, int M>
TOLVANE_ALWAYS_INLINE void storeSlot(const Regs& r, Group& gr, int32_t n) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        _mm_store_ps(gr.slots[B][I].y1, r.y1[s]);
        if constexpr (B == 0) _mm_store_ps(gr.slots[B][I].y2, r.d[I]);
        else _mm_store_ps(gr.slots[B][I].y2, _mm_load_ps(r.hist[s][n & 1]));
    }
}

// v = a1 y1 + a2 z (+ b pending on the first sample) + offset. Banks 1 and 2:
// z is y2, P the history entry that holds it and receives v, and v the new
// y1. Bank 0 (the difference form, ResonatorBank): z is d, v the new d, and
// y1 + v the new y1.
template <int B, int I, int M, bool Excite, int P>
TOLVANE_ALWAYS_INLINE void stepSlot(Regs& r, const Group& gr, __m128 off) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        const __m128 z = B == 0 ? r.d[I] : _mm_load_ps(r.hist[s][P]);
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_load_ps(sl.a1), r.y1[s]), _mm_mul_ps(_mm_load_ps(sl.a2), z));
        if constexpr (Excite) v = _mm_add_ps(v, _mm_load_ps(sl.term));
        v = _mm_add_ps(v, off);
        if constexpr (B == 0) {
            r.d[I] = v;
            r.y1[s] = _mm_add_ps(r.y1[s], v);
        } else {
            _mm_store_ps(r.hist[s][P], v);
            r.y1[s] = v;
        }
    }
}

template <int B, int I>
TOLVANE_ALWAYS_INLINE __m128 product(const Regs& r, const Group& gr) {
    constexpr int s = 4 * B + I;
    return _mm_mul_ps(r.y1[s], _mm_load_ps(gr.slots[B][I].g));
}

// (y0 G0 + y2 G2) + (y1 G1 + y3 G3), as the bank's horizontal sum adds them;
// terms of skipped resonators (gain 0) are left out.
template <int B, int M>
TOLVANE_ALWAYS_INLINE __m128 bankOut(const Regs& r, const Group& gr) {
    constexpr bool h0 = (M & 1) != 0, h1 = (M & 2) != 0, h2 = (M & 4) != 0, h3 = (M & 8) != 0;
    __m128 left = _mm_setzero_ps(), right = _mm_setzero_ps();
    if constexpr (h0 && h2) left = _mm_add_ps(product<B, 0>(r, gr), product<B, 2>(r, gr));
    else if constexpr (h0) left = product<B, 0>(r, gr);
    else if constexpr (h2) left = product<B, 2>(r, gr);
    if constexpr (h1 && h3) right = _mm_add_ps(product<B, 1>(r, gr), product<B, 3>(r, gr));
    else if constexpr (h1) right = product<B, 1>(r, gr);
    else if constexpr (h3) right = product<B, 3>(r, gr);
    if constexpr ((h0 || h2) && (h1 || h3)) return _mm_add_ps(left, right);
    else if constexpr (h0 || h2) return left;
    else return right;
}

template <int B, int M, bool Excite, int P>
TOLVANE_ALWAYS_INLINE void stepBank(Regs& r, const Group& gr) {
    if constexpr (M != 0) {
        // P is the parity of the sample within the segment.
        const __m128 off = _mm_load_ps(gr.bankOffset[B][P]);
        stepSlot<B, 0, M, Excite, P>(r, gr, off);
        stepSlot<B, 1, M, Excite, P>(r, gr, off);
        stepSlot<B, 2, M, Excite, P>(r, gr, off);
        stepSlot<B, 3, M, Excite, P>(r, gr, off);
    }
}

template <int B, int M>
TOLVANE_ALWAYS_INLINE void loadBank(Regs& r, const Group& gr) {
    loadSlot<B, 0, M>(r, gr);
    loadSlot<B, 1, M>(r, gr);
    loadSlot<B, 2, M>(r, gr);
    loadSlot<B, 3, M>(r, gr);
}

template <int B, int M>
TOLVANE_ALWAYS_INLINE void storeBank(const Regs& r, Group& gr, int32_t n) {
    storeSlot<B, 0, M>(r, gr, n);
    storeSlot<B, 1, M>(r, gr, n);
    storeSlot<B, 2, M>(r, gr, n);
    storeSlot<B, 3, M>(r, gr, n);
}

TOLVANE_ALWAYS_INLINE __m128 loadMask(const uint32_t* m) { return _mm_load_ps(reinterpret_cast<const float*>(m)); }
TOLVANE_ALWAYS_INLINE void storeMask(uint32_t* m, __m128 v) { _mm_store_ps(reinterpret_cast<float*>(m), v); }

// Which envelope states a group's lanes are in during a pass: holding or
// silent only; also releasing; also decaying (every state).
enum EnvelopeMix { kHoldOnly = 0, kWithRelease = 1, kGeneral = 2 };

// Onset fade, drive, the undriven banks, lowpass and envelope of one sample.
template <int Env, bool Fade, bool Tail>
TOLVANE_ALWAYS_INLINE __m128 shapeSample(Regs& r, const Group& gr, const DriveSseConstants& dc, __m128 x, __m128 s1, __m128 s2,
                          bool add1, bool add2, int parity) {
    if constexpr (Fade) {
        r.ramp = _mm_min_ps(_mm_add_ps(r.ramp, _mm_load_ps(kRampConstants.step)), _mm_load_ps(kRampConstants.one));
        x = _mm_mul_ps(x, r.ramp);
    }
    if constexpr (!Tail) {
        x = shapeSse(dc, x);
    } else {
        alignas(16) float t[4];
        _mm_store_ps(t, x);
        for (int j = 0; j < gr.lanes; ++j) t[j] = DriveShaper::shapeDouble(gr.exported[j].drive, t[j]);
        x = _mm_load_ps(t);
    }
    if (add1) x = _mm_add_ps(x, s1);
    if (add2) x = _mm_add_ps(x, s2);
    r.lpY = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(gr.lpGain), x), _mm_mul_ps(_mm_load_ps(gr.lpA), r.lpY)),
                       _mm_load_ps(gr.lpOffset[parity]));
    // The release step: lanes that hold multiply by 1 and add 0, which leaves
    // them exact.
    auto released = [&]() __attribute__((always_inline)) {
        return _mm_add_ps(_mm_mul_ps(r.level, _mm_load_ps(gr.relFactor)), _mm_load_ps(gr.relOffset[parity]));
    };
    if constexpr (Env == kWithRelease) {
        r.level = released();
    } else if constexpr (Env == kGeneral) {
        const __m128 fl = _mm_load_ps(gr.envFloor);
        const __m128 decayed = _mm_mul_ps(r.level, _mm_load_ps(gr.envDecay));
        const __m128 crossed = _mm_cmplt_ps(decayed, fl);
        const __m128 decNew = _mm_or_ps(_mm_and_ps(crossed, fl), _mm_andnot_ps(crossed, decayed));
        r.level = _mm_or_ps(_mm_and_ps(r.mDec, decNew), _mm_andnot_ps(r.mDec, released()));
        r.mDec = _mm_andnot_ps(crossed, r.mDec);
    }
    // Empty and silent lanes hold level 0.
    return _mm_mul_ps(r.lpY, r.level);
}

template <int M0, int M1, int M2, bool Excite, int P>
TOLVANE_ALWAYS_INLINE void resonateStep(Regs& r, const Group& gr, float* s0, float* s1, float* s2) {
    stepBank<0, M0, Excite, P>(r, gr);
    stepBank<1, M1, Excite, P>(r, gr);
    stepBank<2, M2, Excite, P>(r, gr);
    _mm_store_ps(s0, bankOut<0, M0>(r, gr));
    if constexpr (M1 != 0) _mm_store_ps(s1, bankOut<1, M1>(r, gr));
    if constexpr (M2 != 0) _mm_store_ps(s2, bankOut<2, M2>(r, gr));
}

constexpr int32_t kSub = VoiceLanes::Work::kSub;

// The banks of one group for m samples of a sub-block into its stage (the
// three banks' outputs, sample by sample); with excite the first sample adds
// the excitation.
template <int M0, int M1, int M2>
void resonateGroup(Group& gr, float* __restrict stage, int32_t m, bool excite) {
    Regs r;
    loadBank<0, M0>(r, gr);
    loadBank<1, M1>(r, gr);
    loadBank<2, M2>(r, gr);
    float* const s0 = stage;
    float* const s1 = stage + kSub * 4;
    float* const s2 = stage + 2 * kSub * 4;
    int32_t k = 0;
    if (excite) {
        resonateStep<M0, M1, M2, true, 0>(r, gr, s0, s1, s2);
        k = 1;
        if (k < m) {
            resonateStep<M0, M1, M2, false, 1>(r, gr, s0 + 4, s1 + 4, s2 + 4);
            k = 2;
        }
    }
    for (; k + 2 <= m; k += 2) {
        resonateStep<M0, M1, M2, false, 0>(r, gr, s0 + 4 * k, s1 + 4 * k, s2 + 4 * k);
        resonateStep<M0, M1, M2, false, 1>(r, gr, s0 + 4 * k + 4, s1 + 4 * k + 4, s2 + 4 * k + 4);
    }
    if (k < m) resonateStep<M0, M1, M2, false, 0>(r, gr, s0 + 4 * k, s1 + 4 * k, s2 + 4 * k);
    storeBank<0, M0>(r, gr, m);
    storeBank<1, M1>(r, gr, m);
    storeBank<2, M2>(r, gr, m);
}

// Two groups whose few resonators (bank 2 silent in both) would leave the
// arithmetic units waiting on each recurrence: their recurrences side by
// side in one loop. Only where neither is excited.
template <int A1, int B1>
void resonatePair(Group& a, Group& b, float* __restrict stageA, float* __restrict stageB, int32_t m) {
    Regs ra, rb;
    loadBank<0, 9>(ra, a);
    loadBank<1, A1>(ra, a);
    loadBank<0, 9>(rb, b);
    loadBank<1, B1>(rb, b);
    int32_t k = 0;
    for (; k + 2 <= m; k += 2) {
        resonateStep<9, A1, 0, false, 0>(ra, a, stageA + 4 * k, stageA + kSub * 4 + 4 * k, nullptr);
        resonateStep<9, B1, 0, false, 0>(rb, b, stageB + 4 * k, stageB + kSub * 4 + 4 * k, nullptr);
        resonateStep<9, A1, 0, false, 1>(ra, a, stageA + 4 * k + 4, stageA + kSub * 4 + 4 * k + 4, nullptr);
        resonateStep<9, B1, 0, false, 1>(rb, b, stageB + 4 * k + 4, stageB + kSub * 4 + 4 * k + 4, nullptr);
    }
    if (k < m) {
        resonateStep<9, A1, 0, false, 0>(ra, a, stageA + 4 * k, stageA + kSub * 4 + 4 * k, nullptr);
        resonateStep<9, B1, 0, false, 0>(rb, b, stageB + 4 * k, stageB + kSub * 4 + 4 * k, nullptr);
    }
    storeBank<0, 9>(ra, a, m);
    storeBank<1, A1>(ra, a, m);
    storeBank<0, 9>(rb, b, m);
    storeBank<1, B1>(rb, b, m);
}

// The fade, drive, undriven banks, lowpass and envelope of one group for m
// samples of a sub-block from its stage, added lane by lane into out (the
// first group stores); samples from split on take the drive's
// double-precision tail. S1 and S2: banks 1 and 2 ran.
template <int Env, bool S1, bool S2, bool First>
void shapeGroup(Group& gr, const float* __restrict stage, float* __restrict out, int32_t m, int32_t split) {
    Regs r;
    r.ramp = _mm_load_ps(gr.ramp);
    r.lpY = _mm_load_ps(gr.lpY);
    r.level = _mm_load_ps(gr.envLevel);
    r.mDec = loadMask(gr.envDecaying);
    const DriveSseConstants dc(_mm_load_ps(gr.driveG), _mm_load_ps(gr.driveS), _mm_load_ps(gr.driveOneMinusS),
                               _mm_load_ps(gr.driveNorm));
    const float* const s0 = stage;
    const float* const s1 = stage + kSub * 4;
    const float* const s2 = stage + 2 * kSub * 4;
    // Two samples per step, so that the offsets' sign (the sample's parity)
    // is known when compiling; the fade and the drive's tail are chosen once
    // per run of samples rather than per sample.
    auto shapeRun = [&](auto fadeTag) __attribute__((always_inline)) {
        constexpr bool kFade = decltype(fadeTag)::value;
        auto shape = [&](int32_t j, int parity, auto tailTag) __attribute__((always_inline)) {
            const __m128 x = shapeSample<Env, kFade, decltype(tailTag)::value>(
                r, gr, dc, _mm_load_ps(s0 + 4 * j), S1 ? _mm_load_ps(s1 + 4 * j) : _mm_setzero_ps(),
                S2 ? _mm_load_ps(s2 + 4 * j) : _mm_setzero_ps(), S1, S2, parity);
            float* o = out + 4 * j;
            if constexpr (First) _mm_store_ps(o, x);
            else _mm_store_ps(o, _mm_add_ps(_mm_load_ps(o), x));
        };
        int32_t j = 0;
        for (; j + 2 <= split; j += 2) {
            shape(j, 0, std::false_type{});
            shape(j + 1, 1, std::false_type{});
        }
        if (j < split) {
            shape(j, j & 1, std::false_type{});
            ++j;
        }
        for (; j < m; ++j) shape(j, j & 1, std::true_type{});
    };
    if (gr.fade) shapeRun(std::true_type{});
    else shapeRun(std::false_type{});
    _mm_store_ps(gr.ramp, r.ramp);
    _mm_store_ps(gr.lpY, r.lpY);
    _mm_store_ps(gr.envLevel, r.level);
    storeMask(gr.envDecaying, r.mDec);
}

using ResonateFn = void (*)(Group&, float*, int32_t, bool);
using PairFn = void (*)(Group&, Group&, float*, float*, int32_t);
using ShapeFn = void (*)(Group&, const float*, float*, int32_t, int32_t);

#define TOLVANE_G2(M1) {&resonateGroup<9, M1, 0>, &resonateGroup<9, M1, 1>, &resonateGroup<9, M1, 3>, \
                        &resonateGroup<9, M1, 7>, &resonateGroup<9, M1, 15>}
// Bank 0 runs resonators 0 and 3 (its middle two sit at fs/2 and are always
// disabled); bank 1 a prefix of its resonators, or the same without its silent
// first one; bank 2 a prefix. Any other layout takes the all-resonator run.
const ResonateFn kResonate[8][5] = {TOLVANE_G2(0), TOLVANE_G2(1), TOLVANE_G2(2),  TOLVANE_G2(3),
                                    TOLVANE_G2(6), TOLVANE_G2(7), TOLVANE_G2(14), TOLVANE_G2(15)};
const ResonateFn kResonateAll = &resonateGroup<15, 15, 15>;
#undef TOLVANE_G2

// Bank-1 layouts by table index, and pairs of them with at most four bank-1
// resonators between them (eight in all with both banks 0).
constexpr int kBank1Mask[8] = {0, 1, 2, 3, 6, 7, 14, 15};
constexpr int kPairBudget = 4;

template <int IA, int IB>
constexpr PairFn pairOf() {
    if constexpr (bitCount(kBank1Mask[IA]) + bitCount(kBank1Mask[IB]) <= kPairBudget)
        return &resonatePair<kBank1Mask[IA], kBank1Mask[IB]>;
    else
        return nullptr;
}
#define TOLVANE_P(IA) {pairOf<IA, 0>(), pairOf<IA, 1>(), pairOf<IA, 2>(), pairOf<IA, 3>(), \
                       pairOf<IA, 4>(), pairOf<IA, 5>(), pairOf<IA, 6>(), pairOf<IA, 7>()}
const PairFn kPair[8][8] = {TOLVANE_P(0), TOLVANE_P(1), TOLVANE_P(2), TOLVANE_P(3),
                            TOLVANE_P(4), TOLVANE_P(5), TOLVANE_P(6), TOLVANE_P(7)};
#undef TOLVANE_P

#define TOLVANE_S(E, F) {{&shapeGroup<E, false, false, F>, &shapeGroup<E, false, true, F>}, \
                         {&shapeGroup<E, true, false, F>, &shapeGroup<E, true, true, F>}}
const ShapeFn kShape[2][3][2][2] = {
    {TOLVANE_S(kHoldOnly, false), TOLVANE_S(kWithRelease, false), TOLVANE_S(kGeneral, false)},
    {TOLVANE_S(kHoldOnly, true), TOLVANE_S(kWithRelease, true), TOLVANE_S(kGeneral, true)}};
#undef TOLVANE_S

bool anyLane(const uint32_t* m) { return (m[0] | m[1] | m[2] | m[3]) != 0u; }

}  // namespace

void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, int32_t n, int32_t body) {
    // Lane j of the sum holds the voices in lane j of every group.
    // Per sub-block, first the banks of every group (two groups with few
    // resonators side by side), then the shaping of every group, whose long
    // per-sample chain through the drive polynomial overlaps from sample to
    // sample.
    for (int32_t sb = 0; sb < n; sb += kSub) {
        const int32_t m = minOf(kSub, n - sb);
        for (int32_t g = 0; g < groups;) {
            Group& gr = w.groups[g];
            float* stage = w.stage[g];
            if (g + 1 < groups && !gr.excite && !w.groups[g + 1].excite && gr.table1 >= 0 && gr.table2 == 0 &&
                w.groups[g + 1].table1 >= 0 && w.groups[g + 1].table2 == 0) {
                if (const PairFn pair = kPair[gr.table1][w.groups[g + 1].table1]) {
                    pair(gr, w.groups[g + 1], stage, w.stage[g + 1], m);
                    g += 2;
                    continue;
                }
            }
            const ResonateFn resonate = gr.table1 < 0 ? kResonateAll : kResonate[gr.table1][gr.table2];
            resonate(gr, stage, m, gr.excite);
            gr.excite = false;
            ++g;
        }
        const int32_t split = maxOf(0, minOf(m, body - sb));
        for (int32_t g = 0; g < groups; ++g) {
            Group& gr = w.groups[g];
            const int env = anyLane(gr.envDecaying) ? kGeneral : (anyLane(gr.envReleasing) ? kWithRelease : kHoldOnly);
            kShape[g == 0][env][gr.mask1 != 0][gr.mask2 != 0](gr, w.stage[g], w.out + 4 * sb, m, split);
        }
    }
    // Then the four lanes into the target, four samples at a time.
    float* t = target;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128 c0 = _mm_load_ps(w.out + 4 * k), c1 = _mm_load_ps(w.out + 4 * k + 4);
        __m128 c2 = _mm_load_ps(w.out + 4 * k + 8), c3 = _mm_load_ps(w.out + 4 * k + 12);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        __m128 x = _mm_add_ps(_mm_loadu_ps(t + k), c0);
        x = _mm_add_ps(x, c1);
        x = _mm_add_ps(x, c2);
        _mm_storeu_ps(t + k, _mm_add_ps(x, c3));
    }
    for (; k < n; ++k) {
        const float* c = w.out + 4 * k;
        t[k] = (((t[k] + c[0]) + c[1]) + c[2]) + c[3];
    }
}

}  // namespace TOLVANE_LANES_NAMESPACE

#undef TOLVANE_ALWAYS_INLINE
