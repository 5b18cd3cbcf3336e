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
    __m128 ramp, lpY, level, mDec;
    alignas(16) float hist[12][2][4];
};

template <int B, int I, int M>
TOLVANE_ALWAYS_INLINE void loadSlot(Regs& r, const Group& gr) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        r.y1[s] = _mm_load_ps(sl.y1);
        _mm_store_ps(r.hist[s][0], _mm_load_ps(sl.y2));
        _mm_store_ps(r.hist[s][1], _mm_load_ps(sl.y1));
    }
}

// After n samples: y1 is the register, y2 the history entry n & 1.
template <int B, int I, int M>
TOLVANE_ALWAYS_INLINE void storeSlot(const Regs& r, Group& gr, int32_t n) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        _mm_store_ps(gr.slots[B][I].y1, r.y1[s]);
        _mm_store_ps(gr.slots[B][I].y2, _mm_load_ps(r.hist[s][n & 1]));
    }
}

// y = a1 y1 + a2 y2 (+ b pending on the first sample) + offset; P is the
// history entry that holds y2 and receives y.
template <int B, int I, int M, bool Excite, int P>
TOLVANE_ALWAYS_INLINE void stepSlot(Regs& r, const Group& gr, __m128 off) {
    if constexpr (((M >> I) & 1) != 0) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_load_ps(sl.a1), r.y1[s]),
                              _mm_mul_ps(_mm_load_ps(sl.a2), _mm_load_ps(r.hist[s][P])));
        if constexpr (Excite) y = _mm_add_ps(y, _mm_load_ps(sl.term));
        y = _mm_add_ps(y, off);
        _mm_store_ps(r.hist[s][P], y);
        r.y1[s] = y;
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
        for (int j = 0; j < gr.lanes; ++j) t[j] = DriveShaper::shapeDouble(static_cast<const PianoVoice*>(gr.voices[j])->drive().state(), t[j]);
        x = _mm_load_ps(t);
    }
    if (add1) x = _mm_add_ps(x, s1);
    if (add2) x = _mm_add_ps(x, s2);
    r.lpY = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(gr.lpGain), x), _mm_mul_ps(_mm_load_ps(gr.lpA), r.lpY)),
                       _mm_load_ps(gr.lpOffset[parity]));
    if constexpr (Env == kWithRelease) {
        // Lanes that hold multiply by 1 and add 0, which leaves them exact.
        r.level = _mm_add_ps(_mm_mul_ps(r.level, _mm_load_ps(gr.relFactor)), _mm_load_ps(gr.relOffset[parity]));
    } else if constexpr (Env == kGeneral) {
        const __m128 fl = _mm_load_ps(gr.envFloor);
        const __m128 mRel = loadMask(gr.envReleasing);
        const __m128 decayed = _mm_mul_ps(r.level, _mm_load_ps(gr.envDecay));
        const __m128 crossed = _mm_cmplt_ps(decayed, fl);
        const __m128 decNew = _mm_or_ps(_mm_and_ps(crossed, fl), _mm_andnot_ps(crossed, decayed));
        const __m128 released =
            _mm_add_ps(_mm_mul_ps(r.level, _mm_load_ps(gr.envRelease)), _mm_load_ps(gr.envOffset[parity]));
        const __m128 other = _mm_or_ps(_mm_and_ps(mRel, released), _mm_andnot_ps(mRel, r.level));
        r.level = _mm_or_ps(_mm_and_ps(r.mDec, decNew), _mm_andnot_ps(r.mDec, other));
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

constexpr int32_t kSub = 32;

// One group for n samples of a segment, added lane by lane into out, in sub-blocks: first the banks'
// recurrences for the sub-block, then the fade, drive, lowpass and envelope of
// its samples, so that the long per-sample chain of the drive polynomial of
// many samples overlaps. Samples from body on take the drive's
// double-precision tail.
template <int M0, int M1, int M2, int Env>
void runGroup(Group& gr, float* out, int32_t n, int32_t body, bool excite) {
    if (n <= 0) return;
    Regs r;
    loadBank<0, M0>(r, gr);
    loadBank<1, M1>(r, gr);
    loadBank<2, M2>(r, gr);
    r.ramp = _mm_load_ps(gr.ramp);
    r.lpY = _mm_load_ps(gr.lpY);
    r.level = _mm_load_ps(gr.envLevel);
    r.mDec = loadMask(gr.envDecaying);
    const DriveSseConstants dc(_mm_load_ps(gr.driveG), _mm_load_ps(gr.driveS), _mm_load_ps(gr.driveOneMinusS),
                               _mm_load_ps(gr.driveNorm));
    const bool fade = gr.fade;
    alignas(16) float s0[kSub * 4], s1[kSub * 4], s2[kSub * 4];
    for (int32_t sb = 0; sb < n; sb += kSub) {
        const int32_t m = minOf(kSub, n - sb);
        int32_t k = 0;
        if (excite && sb == 0) {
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
        // Two samples per step, so that the offsets' sign (the sample's
        // parity) is known when compiling; the fade and the drive's tail
        // are chosen once per run of samples rather than per sample.
        const int32_t split = maxOf(0, minOf(m, body - sb));
        auto shapeRun = [&](auto fadeTag) __attribute__((always_inline)) {
            constexpr bool kFade = decltype(fadeTag)::value;
            auto shape = [&](int32_t j, int parity, auto tailTag) __attribute__((always_inline)) {
                const __m128 x = shapeSample<Env, kFade, decltype(tailTag)::value>(
                    r, gr, dc, _mm_load_ps(s0 + 4 * j), _mm_load_ps(s1 + 4 * j), _mm_load_ps(s2 + 4 * j), M1 != 0,
                    M2 != 0, parity);
                float* o = out + 4 * (sb + j);
                _mm_store_ps(o, _mm_add_ps(_mm_load_ps(o), x));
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
        if (fade) shapeRun(std::true_type{});
        else shapeRun(std::false_type{});
    }
    storeBank<0, M0>(r, gr, n);
    storeBank<1, M1>(r, gr, n);
    storeBank<2, M2>(r, gr, n);
    _mm_store_ps(gr.ramp, r.ramp);
    _mm_store_ps(gr.lpY, r.lpY);
    _mm_store_ps(gr.envLevel, r.level);
    storeMask(gr.envDecaying, r.mDec);
}

using GroupFn = void (*)(Group&, float*, int32_t, int32_t, bool);

#define TOLVANE_G2(G, M1) {&runGroup<9, M1, 0, G>, &runGroup<9, M1, 1, G>, &runGroup<9, M1, 3, G>, \
                           &runGroup<9, M1, 7, G>, &runGroup<9, M1, 15, G>}
#define TOLVANE_G1(G) {TOLVANE_G2(G, 0), TOLVANE_G2(G, 1), TOLVANE_G2(G, 2), TOLVANE_G2(G, 3), TOLVANE_G2(G, 6), \
                       TOLVANE_G2(G, 7), TOLVANE_G2(G, 14), TOLVANE_G2(G, 15)}
// Bank 0 runs resonators 0 and 3 (its middle two sit at fs/2 and are always
// disabled); bank 1 a prefix of its resonators, or the same without its silent
// first one; bank 2 a prefix. Any other layout takes the all-resonator run.
const GroupFn kRun[3][8][5] = {TOLVANE_G1(kHoldOnly), TOLVANE_G1(kWithRelease), TOLVANE_G1(kGeneral)};
const GroupFn kRunAll[3] = {&runGroup<15, 15, 15, kHoldOnly>, &runGroup<15, 15, 15, kWithRelease>,
                            &runGroup<15, 15, 15, kGeneral>};
#undef TOLVANE_G1
#undef TOLVANE_G2

bool anyLane(const uint32_t* m) { return (m[0] | m[1] | m[2] | m[3]) != 0u; }

}  // namespace

void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, int32_t n, int32_t body) {
    // Lane j of the sum holds the voices in lane j of every group.
    for (int32_t k = 0; k < 4 * n; k += 4) _mm_store_ps(w.out + k, _mm_setzero_ps());
    for (int32_t g = 0; g < groups; ++g) {
        Group& gr = w.groups[g];
        const int env = anyLane(gr.envDecaying) ? kGeneral : (anyLane(gr.envReleasing) ? kWithRelease : kHoldOnly);
        const GroupFn run = gr.table1 < 0 ? kRunAll[env] : kRun[env][gr.table1][gr.table2];
        run(gr, w.out, n, body, gr.excite);
        gr.excite = false;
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
