// The per-sample work of VoiceLanes, written once over a lane type (dsp/Lanes.h)
// and compiled by each encoding's unit (VoiceLanes_sse.cpp, VoiceLanes_avx.cpp),
// which defines its own renderChunk over renderChunkWith. Everything here has
// internal linkage and the lane operations are always inlined, so the
// encodings never share code: an AVX instruction can only run where the
// processor has AVX.
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "dsp/DriveShaperSse.h"
#include "dsp/Lanes.h"
#include "dsp/Retune.h"
#include "voice/PianoVoice.h"
#include "voice/VoiceLanesWork.h"

namespace {

using Work = VoiceLanes::Work;
using Group = Work::Group;
constexpr int32_t kSub = Work::kSub;

TOLVANE_LANE_INLINE int32_t minOf(int32_t a, int32_t b) { return a < b ? a : b; }
TOLVANE_LANE_INLINE int32_t maxOf(int32_t a, int32_t b) { return a > b ? a : b; }
constexpr int bitCount(int m) { return (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1) + ((m >> 3) & 1); }
constexpr bool has(int mask, int i) { return ((mask >> i) & 1) != 0; }

constexpr float kStep = PianoVoice::kRampStep;
struct alignas(32) RampConstants {
    alignas(32) float step[8];
    alignas(32) float one[8];
};
const RampConstants kRampConstants = {{kStep, kStep, kStep, kStep, kStep, kStep, kStep, kStep},
                                      {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};

// The running values of one group. Banks 1 and 2 carry only the last output
// of each resonator in a register; the one before it waits in a two-entry
// history in memory (it is needed two samples later, off the recurrence's
// critical path). Bank 0 runs in the difference form (ResonatorBank) and
// carries y[k-1] and d[k-1]. The coefficients are read from the group's
// storage, so that ten independent recurrences fit the sixteen vector
// registers. Values on the stack are read and written as unaligned: 64-bit
// Windows compilers do not align the stack to 32 bytes.
template <class L>
struct Regs {
    L y1[12];
    L d[4];
    L ramp, lpY, level, decaying;
    L darkY, darkY2, darkDelta, darkFloor;
    alignas(32) float hist[12][2][L::kWidth];
};

template <class L, int B, int I, int M>
TOLVANE_LANE_INLINE void loadSlot(Regs<L>& r, const Group& gr) {
    if constexpr (has(M, I)) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        r.y1[s] = L::load(sl.y1);
        if constexpr (B == 0) {
            r.d[I] = L::load(sl.y2);
        } else {
            L::load(sl.y2).storeAny(r.hist[s][0]);
            r.y1[s].storeAny(r.hist[s][1]);
        }
    }
}

// After n samples: y1 in its register; y2 (d for bank 0) in its register or in
// history entry n & 1.
template <class L, int B, int I, int M>
TOLVANE_LANE_INLINE void storeSlot(const Regs<L>& r, Group& gr, int32_t n) {
    if constexpr (has(M, I)) {
        constexpr int s = 4 * B + I;
        Work::Slot& sl = gr.slots[B][I];
        r.y1[s].store(sl.y1);
        if constexpr (B == 0) r.d[I].store(sl.y2);
        else L::loadAny(r.hist[s][n & 1]).store(sl.y2);
    }
}

// v = a1 y1 + a2 z (+ b pending on the first sample) + offset. Banks 1 and 2:
// z = y2, from history entry P, which receives v, the new y1. Bank 0: z = d,
// v the new d, y1 + v the new y1.
template <class L, int B, int I, int M, bool Excite, int P>
TOLVANE_LANE_INLINE void stepSlot(Regs<L>& r, const Group& gr, L offset) {
    if constexpr (has(M, I)) {
        constexpr int s = 4 * B + I;
        const Work::Slot& sl = gr.slots[B][I];
        L z;
        if constexpr (B == 0) z = r.d[I];
        else z = L::loadAny(r.hist[s][P]);
        L v = L::load(sl.a1) * r.y1[s] + L::load(sl.a2) * z;
        if constexpr (Excite) v = v + L::load(sl.term);
        v = v + offset;
        if constexpr (B == 0) {
            r.d[I] = v;
            r.y1[s] = r.y1[s] + v;
        } else {
            v.storeAny(r.hist[s][P]);
            r.y1[s] = v;
        }
    }
}

template <class L, int B, int I>
TOLVANE_LANE_INLINE L product(const Regs<L>& r, const Group& gr) {
    return r.y1[4 * B + I] * L::load(gr.slots[B][I].g);
}

// (y0 G0 + y2 G2) + (y1 G1 + y3 G3), as the bank's horizontal sum adds them;
// terms of skipped resonators (gain 0) are left out.
template <class L, int B, int M>
TOLVANE_LANE_INLINE L bankOut(const Regs<L>& r, const Group& gr) {
    constexpr bool h0 = has(M, 0), h1 = has(M, 1), h2 = has(M, 2), h3 = has(M, 3);
    L left = L::zero(), right = L::zero();
    if constexpr (h0 && h2) left = product<L, B, 0>(r, gr) + product<L, B, 2>(r, gr);
    else if constexpr (h0) left = product<L, B, 0>(r, gr);
    else if constexpr (h2) left = product<L, B, 2>(r, gr);
    if constexpr (h1 && h3) right = product<L, B, 1>(r, gr) + product<L, B, 3>(r, gr);
    else if constexpr (h1) right = product<L, B, 1>(r, gr);
    else if constexpr (h3) right = product<L, B, 3>(r, gr);
    if constexpr ((h0 || h2) && (h1 || h3)) return left + right;
    else if constexpr (h0 || h2) return left;
    else return right;
}

template <class L, int B, int M>
TOLVANE_LANE_INLINE void loadBank(Regs<L>& r, const Group& gr) {
    loadSlot<L, B, 0, M>(r, gr);
    loadSlot<L, B, 1, M>(r, gr);
    loadSlot<L, B, 2, M>(r, gr);
    loadSlot<L, B, 3, M>(r, gr);
}

template <class L, int B, int M>
TOLVANE_LANE_INLINE void storeBank(const Regs<L>& r, Group& gr, int32_t n) {
    storeSlot<L, B, 0, M>(r, gr, n);
    storeSlot<L, B, 1, M>(r, gr, n);
    storeSlot<L, B, 2, M>(r, gr, n);
    storeSlot<L, B, 3, M>(r, gr, n);
}

// One sample of the banks with a run mask (0: the bank does not run here); P
// is the sample's parity within the segment (the offsets' sign).
template <class L, int M0, int M1, int M2, bool Excite, int P>
TOLVANE_LANE_INLINE void resonateStep(Regs<L>& r, const Group& gr, float* s0, float* s1, float* s2) {
    auto bank = [&](auto b, auto m) __attribute__((always_inline)) {
        constexpr int B = decltype(b)::value, M = decltype(m)::value;
        if constexpr (M != 0) {
            const L offset = L::load(gr.bankOffset[B][P]);
            stepSlot<L, B, 0, M, Excite, P>(r, gr, offset);
            stepSlot<L, B, 1, M, Excite, P>(r, gr, offset);
            stepSlot<L, B, 2, M, Excite, P>(r, gr, offset);
            stepSlot<L, B, 3, M, Excite, P>(r, gr, offset);
        }
    };
    bank(std::integral_constant<int, 0>{}, std::integral_constant<int, M0>{});
    bank(std::integral_constant<int, 1>{}, std::integral_constant<int, M1>{});
    bank(std::integral_constant<int, 2>{}, std::integral_constant<int, M2>{});
    if constexpr (M0 != 0) bankOut<L, 0, M0>(r, gr).store(s0);
    if constexpr (M1 != 0) bankOut<L, 1, M1>(r, gr).store(s1);
    if constexpr (M2 != 0) bankOut<L, 2, M2>(r, gr).store(s2);
}

// The banks of one group that have a run mask, for m samples of a sub-block,
// into its stage (each bank's outputs, sample by sample); with excite the
// first sample adds the excitation.
template <class L, int M0, int M1, int M2>
void resonateGroup(Group& gr, float* __restrict stage, int32_t m, bool excite) {
    constexpr int W = L::kWidth;
    Regs<L> r;
    loadBank<L, 0, M0>(r, gr);
    loadBank<L, 1, M1>(r, gr);
    loadBank<L, 2, M2>(r, gr);
    float* const s0 = stage;
    float* const s1 = stage + kSub * W;
    float* const s2 = stage + 2 * kSub * W;
    int32_t k = 0;
    if (excite) {
        resonateStep<L, M0, M1, M2, true, 0>(r, gr, s0, s1, s2);
        k = 1;
        if (k < m) {
            resonateStep<L, M0, M1, M2, false, 1>(r, gr, s0 + W, s1 + W, s2 + W);
            k = 2;
        }
    }
    for (; k + 2 <= m; k += 2) {
        resonateStep<L, M0, M1, M2, false, 0>(r, gr, s0 + W * k, s1 + W * k, s2 + W * k);
        resonateStep<L, M0, M1, M2, false, 1>(r, gr, s0 + W * k + W, s1 + W * k + W, s2 + W * k + W);
    }
    if (k < m) resonateStep<L, M0, M1, M2, false, 0>(r, gr, s0 + W * k, s1 + W * k, s2 + W * k);
    storeBank<L, 0, M0>(r, gr, m);
    storeBank<L, 1, M1>(r, gr, m);
    storeBank<L, 2, M2>(r, gr, m);
}

// The banks of two groups side by side in one loop, where either alone would
// leave the arithmetic units waiting on its recurrences. Only where neither
// is excited.
template <class L, int A0, int A1, int A2, int B0, int B1, int B2>
void resonatePair(Group& a, Group& b, float* __restrict stageA, float* __restrict stageB, int32_t m) {
    constexpr int W = L::kWidth;
    Regs<L> ra, rb;
    loadBank<L, 0, A0>(ra, a);
    loadBank<L, 1, A1>(ra, a);
    loadBank<L, 2, A2>(ra, a);
    loadBank<L, 0, B0>(rb, b);
    loadBank<L, 1, B1>(rb, b);
    loadBank<L, 2, B2>(rb, b);
    float* const a1 = stageA + kSub * W;
    float* const a2 = stageA + 2 * kSub * W;
    float* const b1 = stageB + kSub * W;
    float* const b2 = stageB + 2 * kSub * W;
    int32_t k = 0;
    for (; k + 2 <= m; k += 2) {
        const int32_t o = W * k;
        resonateStep<L, A0, A1, A2, false, 0>(ra, a, stageA + o, a1 + o, a2 + o);
        resonateStep<L, B0, B1, B2, false, 0>(rb, b, stageB + o, b1 + o, b2 + o);
        resonateStep<L, A0, A1, A2, false, 1>(ra, a, stageA + o + W, a1 + o + W, a2 + o + W);
        resonateStep<L, B0, B1, B2, false, 1>(rb, b, stageB + o + W, b1 + o + W, b2 + o + W);
    }
    if (k < m) {
        const int32_t o = W * k;
        resonateStep<L, A0, A1, A2, false, 0>(ra, a, stageA + o, a1 + o, a2 + o);
        resonateStep<L, B0, B1, B2, false, 0>(rb, b, stageB + o, b1 + o, b2 + o);
    }
    storeBank<L, 0, A0>(ra, a, m);
    storeBank<L, 1, A1>(ra, a, m);
    storeBank<L, 2, A2>(ra, a, m);
    storeBank<L, 0, B0>(rb, b, m);
    storeBank<L, 1, B1>(rb, b, m);
    storeBank<L, 2, B2>(rb, b, m);
}

// Which envelope states a group's lanes are in during a pass: holding or
// silent only; also releasing; also decaying (every state).
enum EnvelopeMix { kHoldOnly = 0, kWithRelease = 1, kGeneral = 2 };

// Onset fade, drive, the undriven banks, lowpass and envelope of one sample:
//   x = ramp x;  x = shape(x) + s1 + s2;  lp = gain x + a lp + offset
//   darkening lanes: c = end + delta, z = z + c (lp - z), w = w + c (z - w),
//   delta = max(delta p, floor), lp = w
//   decaying lanes: level = level decay, held at the floor once below it
//   releasing lanes: level = level release + offset (held lanes: 1 and 0)
//   out = lp level (empty and silent lanes hold level 0)
// Os tells how the drive's oversampled form (which has no double-precision
// tail) runs where some lane takes it. kOsAhead: the fade and everything of
// the drive that depends on no earlier sample ran ahead (driveAhead): `pre`
// holds this sample's shaped input, its shaped midpoint and, on the tail, its
// faded input; here the half-band chains finish it.
//
// kOsHalf + H (groups of eight whose oversampled lanes all sit in half H,
// Group::driveHalf, while they do not fade): only that half's shaped
// midpoints ran ahead (halfMidpointsAhead). The per-sample loop runs three
// stages on three samples: it shapes the input kShapeLead samples ahead,
// runs the half-band chains kChainLead samples ahead (both chains on that
// half only, side by side in one vector: PackedChains), and finishes the
// sample itself; `pre` holds its shaped input, and the chains' output in the
// oversampled half. So no sample's whole path through the drive and the
// chains waits on the loop's recurrences, and the shaping of the input takes
// the room that they leave.
enum OversampleMix { kOsNone = 0, kOsAhead = 1, kOsHalf = 2 };
constexpr int32_t kChainLead = 4;
constexpr int32_t kShapeLead = 2 * kChainLead;

struct NoChains {
    explicit NoChains(const Group&) {}
};

#if defined(__AVX__)
template <int H>
struct PackedChains {
    static constexpr int O = 4 * H;
    // Section i's previous input: chain 0's (the inputs') in half H, chain
    // 1's (the midpoints') in the other half; the last entry is the chains'
    // previous outputs.
    F8 st[DriveShaper::kSections + 1];
    alignas(32) float k[DriveShaper::kSections][8];

    static TOLVANE_LANE_INLINE F8 placed(F4 even, F4 odd) {
        const F4 low = H == 0 ? even : odd, high = H == 0 ? odd : even;
        return F8(_mm256_insertf128_ps(_mm256_castps128_ps256(low.v), high.v, 1));
    }

    explicit PackedChains(const Group& gr) {
        for (int i = 0; i <= DriveShaper::kSections; ++i)
            st[i] = placed(F4::load(gr.driveChain[0][i] + O), F4::load(gr.driveChain[1][i] + O));
        for (int i = 0; i < DriveShaper::kSections; ++i)
            placed(F4::load(kDriveHalfbandTable.k[2 * i]), F4::load(kDriveHalfbandTable.k[2 * i + 1])).store(k[i]);
    }
    void save(Group& gr) const {
        for (int i = 0; i <= DriveShaper::kSections; ++i) {
            const F4 low = lowHalf(st[i]), high = highHalf(st[i]);
            (H == 0 ? low : high).store(gr.driveChain[0][i] + O);
            (H == 0 ? high : low).store(gr.driveChain[1][i] + O);
        }
    }
    /// The half's half-band output from the row of shaped inputs and the row
    /// holding the half's shaped midpoints in its other half
    /// (halfMidpointsAhead), each section as allpassSection computes it; in
    /// both halves (the sum of the chains is the same either way round).
    TOLVANE_LANE_INLINE F8 decimate(F8 shapedX, F8 shapedMid) {
        const F8 in(_mm256_blend_ps(shapedX.v, shapedMid.v, H == 0 ? 0xF0 : 0x0F));
        const F8 out = sections(in, std::make_index_sequence<DriveShaper::kSections>{});
        return F8::load(kDriveHalfbandTable.half) * (out + F8(_mm256_permute2f128_ps(out.v, out.v, 0x01)));
    }
    /// Written out, so that the state stays in registers.
    template <size_t... I>
    TOLVANE_LANE_INLINE F8 sections(F8 in, std::index_sequence<I...>) {
        ((in = section<I>(in)), ...);
        st[DriveShaper::kSections] = in;
        return in;
    }
    template <size_t I>
    TOLVANE_LANE_INLINE F8 section(F8 in) {
        const F8 y = F8::load(k[I]) * (in - st[I + 1]) + st[I];
        st[I] = in;
        return y;
    }
};
#endif

template <class L, int Env, bool Dark, bool Fade, bool Tail, int Os, class Chains>
TOLVANE_LANE_INLINE L shapeSample(Regs<L>& r, const Group& gr, const DriveLaneConstants<L>& dc,
                                  OversampleLanes<L>& os, Chains& packed, L osMask, const float* pre, L x, L s1,
                                  L s2, bool add1, bool add2, int parity) {
    constexpr int W = L::kWidth;
#if defined(__AVX__)
    if constexpr (Os >= kOsHalf) {
        L plain;
        if constexpr (Tail) {
            alignas(32) float t[W];
            x.storeAny(t);
            for (int j = 0; j < gr.lanes; ++j) t[j] = DriveShaper::shapeDouble(gr.exported[j].drive, t[j]);
            plain = L::loadAny(t);
        } else {
            plain = L::load(pre);
        }
        x = select(osMask, L::load(pre + 2 * kSub * W), plain);
    } else
#endif
    if constexpr (Os == kOsAhead) {
        const L shaped = L::load(pre);
        const L over = oversampleDecimate(os, shaped, L::load(pre + kSub * W));
        if constexpr (!Tail) {
            x = select(osMask, over, shaped);
        } else {
            alignas(32) float t[W];
            L::load(pre + 2 * kSub * W).storeAny(t);
            for (int j = 0; j < gr.lanes; ++j) t[j] = DriveShaper::shapeDouble(gr.exported[j].drive, t[j]);
            x = select(osMask, over, L::loadAny(t));
        }
    } else {
        if constexpr (Fade) {
            r.ramp = min(r.ramp + L::load(kRampConstants.step), L::load(kRampConstants.one));
            x = x * r.ramp;
        }
        if constexpr (!Tail) {
            x = shapeLanes(dc, x);
        } else {
            alignas(32) float t[W];
            x.storeAny(t);
            for (int j = 0; j < gr.lanes; ++j) t[j] = DriveShaper::shapeDouble(gr.exported[j].drive, t[j]);
            x = L::loadAny(t);
        }
    }
    if (add1) x = x + s1;
    if (add2) x = x + s2;
    r.lpY = (L::load(gr.lpGain) * x + L::load(gr.lpA) * r.lpY) + L::load(gr.lpOffset[parity]);
    L toned = r.lpY;
    if constexpr (Dark) {
        const L c = L::load(gr.darkEnd) + r.darkDelta;
        r.darkY = r.darkY + c * (r.lpY - r.darkY);
        r.darkY2 = r.darkY2 + c * (r.darkY - r.darkY2);
        r.darkDelta = max(r.darkDelta * L::load(gr.darkPole), r.darkFloor);
        toned = select(L::load(reinterpret_cast<const float*>(gr.darkOn)), r.darkY2, r.lpY);
    }
    auto released = [&]() __attribute__((always_inline)) {
        return r.level * L::load(gr.relFactor) + L::load(gr.relOffset[parity]);
    };
    if constexpr (Env == kWithRelease) {
        r.level = released();
    } else if constexpr (Env == kGeneral) {
        const L floor = L::load(gr.envFloor);
        const L decayed = r.level * L::load(gr.envDecay);
        const L crossed = decayed < floor;
        r.level = select(r.decaying, select(crossed, floor, decayed), released());
        r.decaying = maskWithout(r.decaying, crossed);
    }
    return toned * r.level;
}

#if defined(__AVX__)
// Only the shaped midpoints of half H (lanes 4 H to 4 H + 3) of a group of
// eight that does not fade, two samples per vector (the half of sample j
// low, of sample j + 1 high), into the midpoint part of gr.driveAhead, each
// sample's in the other half of its row, where PackedChains takes them.
template <int H>
void halfMidpointsAhead(Group& gr, const float* __restrict s0, int32_t m) {
    constexpr int W = 8;
    constexpr int O = 4 * H;
    auto twice = [](const float* p) __attribute__((always_inline)) {
        return F8(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p + O)));
    };
    auto pair = [](F4 low, F4 high) __attribute__((always_inline)) {
        return F8(_mm256_insertf128_ps(_mm256_castps128_ps256(low.v), high.v, 1));
    };
    F8 taps[4];
    for (int i = 0; i < 4; ++i) taps[i] = twice(gr.driveTaps[i]);
    const DriveLaneConstants<F8> half(twice(gr.driveG), twice(gr.driveS), twice(gr.driveOneMinusS),
                                      twice(gr.driveNorm));
    // older: x[j - 2] and x[j - 1]; oldest: x[j - 3] and x[j - 2].
    const F4 h0 = F4::load(gr.driveHistory[0] + O), h1 = F4::load(gr.driveHistory[1] + O);
    F8 older = pair(h1, h0);
    F8 oldest = pair(F4::load(gr.driveHistory[2] + O), h1);
    float* const mid = gr.driveAhead + kSub * W + (4 - O);
    int32_t j = 0;
    for (; j + 2 <= m; j += 2) {
        const F8 now = pair(F4::load(s0 + W * j + O), F4::load(s0 + W * j + W + O));
        const F8 prev(_mm256_permute2f128_ps(older.v, now.v, 0x21));  // x[j - 1], x[j]
        const F8 v = (taps[0] * now + taps[1] * prev) + (taps[2] * older + taps[3] * oldest);
        const F8 y = shapeLanes(half, v);
        lowHalf(y).store(mid + W * j);
        highHalf(y).store(mid + W * j + W);
        oldest = prev;
        older = now;
    }
    F4 history[3] = {highHalf(older), lowHalf(older), lowHalf(oldest)};
    if (j < m) {
        const F4 t[4] = {lowHalf(taps[0]), lowHalf(taps[1]), lowHalf(taps[2]), lowHalf(taps[3])};
        const DriveLaneConstants<F4> one(lowHalf(half.drive), lowHalf(half.symmetry), lowHalf(half.oneMinusSymmetry),
                                         lowHalf(half.norm));
        shapeLanes(one, oversampleMidpoint(t, history, F4::load(s0 + W * j + O))).store(mid + W * j);
    }
    for (int i = 0; i < 3; ++i) history[i].store(gr.driveHistory[i] + O);
}
#endif

// The part of the oversampled drive that needs no earlier result, run ahead
// over the m samples of a sub-block, so that the per-sample loop is left with
// the recurrences: the onset fade, the shaped input (every lane), the shaped
// midpoint, and from split on the faded input (for the double-precision
// tail), into gr.driveAhead.
template <class L, bool Fade>
void driveAhead(Group& gr, const float* __restrict s0, const DriveLaneConstants<L>& dc, int32_t m, int32_t split) {
    constexpr int W = L::kWidth;
    L taps[4], history[3];
    for (int i = 0; i < 4; ++i) taps[i] = L::load(gr.driveTaps[i]);
    for (int i = 0; i < 3; ++i) history[i] = L::load(gr.driveHistory[i]);
    L ramp = L::load(gr.ramp);
    float* const shaped = gr.driveAhead;
    float* const mid = gr.driveAhead + kSub * W;
    float* const faded = gr.driveAhead + 2 * kSub * W;
    for (int32_t j = 0; j < m; ++j) {
        L x = L::load(s0 + W * j);
        if constexpr (Fade) {
            ramp = min(ramp + L::load(kRampConstants.step), L::load(kRampConstants.one));
            x = x * ramp;
        }
        if (j >= split) x.store(faded + W * j);
        shapeLanes(dc, x).store(shaped + W * j);
        shapeLanes(dc, oversampleMidpoint(taps, history, x)).store(mid + W * j);
    }
    if constexpr (Fade) ramp.store(gr.ramp);
    for (int i = 0; i < 3; ++i) history[i].store(gr.driveHistory[i]);
}

// The fade, drive, undriven banks, lowpass and envelope of one group for m
// samples of a sub-block from its stage, added lane by lane into out (the
// first group stores), and with Side each lane's output times its side weight
// into side likewise; samples from split on take the drive's double-precision
// tail. S1 and S2: banks 1 and 2 ran; Os: how the drive's oversampled form
// runs, where some lane takes it (OversampleMix).
template <class L, int Env, bool Dark, bool Side, bool S1, bool S2, bool First, int Os>
void shapeGroup(Group& gr, const float* __restrict stage, float* __restrict out, float* __restrict side, int32_t m,
                int32_t split) {
    constexpr int W = L::kWidth;
    const DriveLaneConstants<L> dc(L::load(gr.driveG), L::load(gr.driveS), L::load(gr.driveOneMinusS),
                                   L::load(gr.driveNorm));
    const float* const s0 = stage;
    const float* const s1 = stage + kSub * W;
    const float* const s2 = stage + 2 * kSub * W;
    OversampleLanes<L> os;
    L osMask = L::zero();
#if defined(__AVX__)
    using Chains = std::conditional_t<(Os >= kOsHalf), PackedChains<(Os >= kOsHalf ? Os - kOsHalf : 0)>, NoChains>;
#else
    using Chains = NoChains;
#endif
    Chains packed(gr);
    if constexpr (Os == kOsAhead) {
        if (gr.fade) driveAhead<L, true>(gr, s0, dc, m, split);
        else driveAhead<L, false>(gr, s0, dc, m, split);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i <= DriveShaper::kSections; ++i) os.chain[c][i] = L::load(gr.driveChain[c][i]);
    }
#if defined(__AVX__)
    // The first stages of the first samples.
    auto shapeInput = [&](int32_t j) __attribute__((always_inline)) {
        shapeLanes(dc, L::load(s0 + W * j)).store(gr.driveAhead + W * j);
    };
    auto chainSample = [&](int32_t j) __attribute__((always_inline)) {
        if constexpr (Os >= kOsHalf)
            packed.decimate(L::load(gr.driveAhead + W * j), L::load(gr.driveAhead + kSub * W + W * j))
                .store(gr.driveAhead + 2 * kSub * W + W * j);
    };
    if constexpr (Os >= kOsHalf) {
        halfMidpointsAhead<Os - kOsHalf>(gr, s0, m);
        for (int32_t j = 0; j < minOf(kShapeLead, m); ++j) shapeInput(j);
        for (int32_t j = 0; j < minOf(kChainLead, m); ++j) chainSample(j);
    }
#endif
    if constexpr (Os != kOsNone) osMask = L::load(reinterpret_cast<const float*>(gr.driveOversample));
    Regs<L> r;
    r.ramp = L::load(gr.ramp);
    r.lpY = L::load(gr.lpY);
    if constexpr (Dark) {
        r.darkY = L::load(gr.darkY);
        r.darkY2 = L::load(gr.darkY2);
        r.darkDelta = L::load(gr.darkDelta);
        r.darkFloor = L::broadcast(VoiceLowpass::kDeltaFloor);
    }
    r.level = L::load(gr.envLevel);
    r.decaying = L::load(reinterpret_cast<const float*>(gr.envDecaying));
    // Two samples per step, so that the offsets' sign (the sample's parity)
    // is known when compiling; the fade and the drive's tail are chosen once
    // per run of samples rather than per sample.
    auto shapeRun = [&](auto fadeTag) __attribute__((always_inline)) {
        constexpr bool kFade = decltype(fadeTag)::value;
        auto shape = [&](int32_t j, int parity, auto tailTag) __attribute__((always_inline)) {
#if defined(__AVX__)
            if constexpr (Os >= kOsHalf) {
                if (j + kShapeLead < m) shapeInput(j + kShapeLead);
                if (j + kChainLead < m) chainSample(j + kChainLead);
            }
#endif
            const L x = shapeSample<L, Env, Dark, kFade, decltype(tailTag)::value, Os>(
                r, gr, dc, os, packed, osMask, gr.driveAhead + W * j, Os == kOsAhead ? L::zero() : L::load(s0 + W * j),
                S1 ? L::load(s1 + W * j) : L::zero(), S2 ? L::load(s2 + W * j) : L::zero(), S1, S2, parity);
            float* o = out + W * j;
            if constexpr (First) x.store(o);
            else (L::load(o) + x).store(o);
            if constexpr (Side) {
                const L sx = x * L::load(gr.side);
                float* q = side + W * j;
                if constexpr (First) sx.store(q);
                else (L::load(q) + sx).store(q);
            }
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
    // The oversampled form faded ahead.
    if (gr.fade && Os == kOsNone) shapeRun(std::true_type{});
    else shapeRun(std::false_type{});
    if constexpr (Os != kOsAhead) r.ramp.store(gr.ramp);
    r.lpY.store(gr.lpY);
    if constexpr (Dark) {
        r.darkY.store(gr.darkY);
        r.darkY2.store(gr.darkY2);
        r.darkDelta.store(gr.darkDelta);
    }
    r.level.store(gr.envLevel);
    r.decaying.store(reinterpret_cast<float*>(gr.envDecaying));
    if constexpr (Os == kOsAhead) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i <= DriveShaper::kSections; ++i) os.chain[c][i].store(gr.driveChain[c][i]);
    }
#if defined(__AVX__)
    if constexpr (Os >= kOsHalf) packed.save(gr);
#endif
}

using ResonateFn = void (*)(Group&, float*, int32_t, bool);
using PairFn = void (*)(Group&, Group&, float*, float*, int32_t);
using ShapeFn = void (*)(Group&, const float*, float*, float*, int32_t, int32_t);

// The resonator layouts with runs of their own, the ones a playing voice
// has: bank 0 runs resonators 0 and 3 (its middle two sit at fs/2 and are
// always disabled); bank 1 a prefix of its resonators without its first one
// (silent once the voice's gains are set); bank 2 a prefix. Any other layout
// takes the all-resonator run. Indexed by the group's table1 and table2.
constexpr int kBank1Layouts = 4, kBank2Layouts = 5;
constexpr int kBank1Mask[kBank1Layouts] = {0, 2, 6, 14};
constexpr int kBank2Mask[kBank2Layouts] = {0, 1, 3, 7, 15};

// How a sub-block's recurrences are spread over loops: sixteen vector
// registers hold about seven recurrences with their temporaries; fewer leave
// the arithmetic units waiting on each one's latency, more spill state to
// memory on the recurrences' path. A group with at least kSplitChains
// resonators in banks 1 and 2 runs them in a loop of their own and leaves its
// bank 0 (two recurrences) to share a loop with the next group: with the
// whole of a lighter one, or with the bank 0 of another heavy one.
constexpr int kSplitChains = 5;
// Two light groups (bank 2 silent in both) share a loop when they have at
// most four bank-1 resonators between them (eight recurrences in all).
constexpr int kPairBudget = 4;

constexpr int chains12(int t1, int t2) { return bitCount(kBank1Mask[t1]) + bitCount(kBank2Mask[t2]); }

// The runs of one layout: light ones run whole, or beside another group's
// bank 0; heavy ones run banks 1 and 2 alone.
struct LayoutRuns {
    ResonateFn whole;
    ResonateFn banks12;
    PairFn withBank0;  // another group's bank 0 (first) beside this whole group
};

template <class L, int T1, int T2>
constexpr LayoutRuns layoutRuns() {
    constexpr int M1 = kBank1Mask[T1], M2 = kBank2Mask[T2];
    if constexpr (chains12(T1, T2) >= kSplitChains)
        return {nullptr, &resonateGroup<L, 0, M1, M2>, nullptr};
    else
        return {&resonateGroup<L, 9, M1, M2>, nullptr, &resonatePair<L, 9, 0, 0, 9, M1, M2>};
}

template <class L, size_t... I>
constexpr std::array<LayoutRuns, sizeof...(I)> layoutTable(std::index_sequence<I...>) {
    return {{layoutRuns<L, static_cast<int>(I) / kBank2Layouts, static_cast<int>(I) % kBank2Layouts>()...}};
}

template <class L, int A, int B>
constexpr PairFn pairOf() {
    if constexpr (bitCount(kBank1Mask[A]) + bitCount(kBank1Mask[B]) <= kPairBudget)
        return &resonatePair<L, 9, kBank1Mask[A], 0, 9, kBank1Mask[B], 0>;
    else
        return nullptr;
}

template <class L, size_t... I>
constexpr std::array<PairFn, sizeof...(I)> pairTable(std::index_sequence<I...>) {
    return {{pairOf<L, static_cast<int>(I) / kBank1Layouts, static_cast<int>(I) % kBank1Layouts>()...}};
}

// The banks of every group for one sub-block of m samples, into their stages.
template <class L>
void resonateGroups(Work& w, int32_t groups, int32_t m) {
    static constexpr auto kLayout = layoutTable<L>(std::make_index_sequence<kBank1Layouts * kBank2Layouts>{});
    static constexpr auto kPair = pairTable<L>(std::make_index_sequence<kBank1Layouts * kBank1Layouts>{});
    int32_t waiting = -1;  // a group whose bank 0 is still to run
    auto bank0Alone = [&](int32_t g) {
        resonateGroup<L, 9, 0, 0>(w.groups[g], w.stage[g], m, w.groups[g].excite);
    };
    for (int32_t g = 0; g < groups;) {
        Group& gr = w.groups[g];
        float* stage = w.stage[g];
        if (gr.table1 < 0) {
            resonateGroup<L, 15, 15, 15>(gr, stage, m, gr.excite);
            ++g;
            continue;
        }
        const LayoutRuns& runs = kLayout[static_cast<size_t>(gr.table1 * kBank2Layouts + gr.table2)];
        const bool pairable = waiting >= 0 && !gr.excite && !w.groups[waiting].excite;
        if (runs.banks12) {
            runs.banks12(gr, stage, m, gr.excite);
            if (pairable) {
                resonatePair<L, 9, 0, 0, 9, 0, 0>(w.groups[waiting], gr, w.stage[waiting], stage, m);
                waiting = -1;
            } else {
                if (waiting >= 0) bank0Alone(waiting);
                waiting = g;
            }
            ++g;
            continue;
        }
        if (pairable) {
            runs.withBank0(w.groups[waiting], gr, w.stage[waiting], stage, m);
            waiting = -1;
            ++g;
            continue;
        }
        if (g + 1 < groups) {
            Group& next = w.groups[g + 1];
            if (!gr.excite && !next.excite && gr.table2 == 0 && next.table1 >= 0 && next.table2 == 0) {
                if (const PairFn pair = kPair[static_cast<size_t>(gr.table1 * kBank1Layouts + next.table1)]) {
                    pair(gr, next, stage, w.stage[g + 1], m);
                    g += 2;
                    continue;
                }
            }
        }
        runs.whole(gr, stage, m, gr.excite);
        ++g;
    }
    if (waiting >= 0) bank0Alone(waiting);
    for (int32_t g = 0; g < groups; ++g) w.groups[g].excite = false;
}

// Indexed by (((((oversample mix * 2 + side) * 2 + darkening) * 2 + first group) * 3 + envelope mix) * 2 +
// bank 1 ran) * 2 + bank 2 ran.
template <class L, size_t... I>
constexpr std::array<ShapeFn, sizeof...(I)> shapeTable(std::index_sequence<I...>) {
    // Groups of eight each keep their own sum: they only store.
    return {{&shapeGroup<L, static_cast<int>((I / 4) % 3), ((I / 24) & 1) != 0, ((I / 48) & 1) != 0,
                         ((I / 2) & 1) != 0, (I & 1) != 0, L::kWidth == 8 || ((I / 12) & 1) != 0,
                         L::kWidth == 8 ? static_cast<int>(I / 96) : (I / 96 != 0 ? kOsAhead : kOsNone)>...}};
}

template <int W>
bool anyLane(const uint32_t* m) {
    uint32_t any = 0u;
    for (int j = 0; j < W; ++j) any |= m[j];
    return any != 0u;
}

// The groups' outputs over a chunk (Work::out or Work::sideOut) into target.
// Groups of eight: their halves added in the order in which groups of four
// would add the same voices (voice p sits in lane p mod 4 of group p / 4
// there), so that both widths give the same sums.
// With `weights` (groups of eight only), each lane's output is weighted by
// its voice's side weight first: a group of eight keeps one voice per lane,
// so its sides need no work in the per-sample loop. The sums go to
// `scratch` then (out stays as it is).
template <class L>
void sumLanes(float (&out)[2][VoiceLanes::kChunk * Work::kMaxLanes], int32_t groups, float* target, int32_t n,
              const Work* weights = nullptr, float* scratch = nullptr) {
    float* const sum = weights ? scratch : out[0];
    if constexpr (L::kWidth == 8) {
#if defined(__AVX__)
        if (weights) {
            const F8 w0 = F8::load(weights->groups[0].side), w1 = F8::load(weights->groups[1].side);
            for (int32_t k = 0; k < n; ++k) {
                const F8 a = F8::load(out[0] + 8 * k) * w0;
                F4 x = lowHalf(a) + highHalf(a);
                if (groups > 1) {
                    const F8 b = F8::load(out[1] + 8 * k) * w1;
                    x = (x + lowHalf(b)) + highHalf(b);
                }
                x.store(sum + 4 * k);
            }
        } else {
            for (int32_t k = 0; k < n; ++k) {
                const F8 a = F8::load(out[0] + 8 * k);
                F4 x = lowHalf(a) + highHalf(a);
                if (groups > 1) {
                    const F8 b = F8::load(out[1] + 8 * k);
                    x = (x + lowHalf(b)) + highHalf(b);
                }
                x.store(sum + 4 * k);
            }
        }
#endif
    }
    // Then the four lanes into the target, four samples at a time:
    // target + lane 0 + lane 1 + lane 2 + lane 3, in that order.
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        F4 c0 = F4::load(sum + 4 * k), c1 = F4::load(sum + 4 * k + 4);
        F4 c2 = F4::load(sum + 4 * k + 8), c3 = F4::load(sum + 4 * k + 12);
        transpose(c0, c1, c2, c3);
        (((F4::loadAny(target + k) + c0) + c1) + c2 + c3).storeAny(target + k);
    }
    for (; k < n; ++k) {
        const float* c = sum + 4 * k;
        target[k] = (((target[k] + c[0]) + c[1]) + c[2]) + c[3];
    }
}

// The bent lanes' a1 (all bits set in `bent`) from the bend's formula, as
// the voices' own banks compute it, for the resonators of `runs` (a mask per
// bank); the other lanes keep theirs. One vector for the group's lanes.
template <class L>
void retuneWith(Group& gr, const uint32_t* bent, const int* runs) {
    auto broadcast = [](float x) __attribute__((always_inline)) { return L::broadcast(x); };
    auto minimum = [](L a, L b) __attribute__((always_inline)) { return min(a, b); };
    const L mask = L::load(reinterpret_cast<const float*>(bent));
    const L f = L::load(gr.fundamental);
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 4; ++i) {
            if (((runs[b] >> i) & 1) == 0) continue;
            Work::Slot& sl = gr.slots[b][i];
            const L a1 = retune::a1(f * L::load(sl.partial), L::load(sl.base), L::load(sl.scale), gr.piT, broadcast,
                                    minimum) *
                         L::load(sl.on);
            select(mask, a1, L::load(sl.a1)).store(sl.a1);
        }
}

// One chunk (n <= kChunk samples) of every group, added into target (and the
// sides into side, where not null); samples from body on take the drive's
// double-precision tail.
template <class L>
void renderChunkWith(Work& w, int32_t groups, float* target, float* side, int32_t n, int32_t body) {
    static constexpr auto kShape = shapeTable<L>(std::make_index_sequence<4 * 2 * 2 * 2 * 3 * 2 * 2>{});
    // Groups of four add lane by lane into one sum (the first stores); groups
    // of eight keep their own, summed below in the same order.
    // Per sub-block, first the banks of every group, then the shaping of
    // every group, whose long per-sample chain through the drive polynomial
    // overlaps from sample to sample.
    for (int32_t sb = 0; sb < n; sb += kSub) {
        const int32_t m = minOf(kSub, n - sb);
        resonateGroups<L>(w, groups, m);
        const int32_t split = maxOf(0, minOf(m, body - sb));
        for (int32_t g = 0; g < groups; ++g) {
            Group& gr = w.groups[g];
            constexpr int W = L::kWidth;
            const int env =
                anyLane<W>(gr.envDecaying) ? kGeneral : (anyLane<W>(gr.envReleasing) ? kWithRelease : kHoldOnly);
            const bool first = W == 8 || g == 0;
            // Groups of four weight their sides sample by sample; groups of
            // eight when their lanes are summed.
            const bool laneSides = side != nullptr && W == 4;
            const int osMix = W == 8 && !gr.fade && gr.driveHalf >= 0 ? kOsHalf + gr.driveHalf : kOsAhead;
            const size_t index =
                static_cast<size_t>(((gr.oversample ? 24 * osMix : 0) + (laneSides ? 12 : 0) + (gr.dark ? 6 : 0) +
                                     (first ? 3 : 0) + env) * 4 +
                                    (gr.mask1 != 0 ? 2 : 0) + (gr.mask2 != 0 ? 1 : 0));
            kShape[index](gr, w.stage[g], w.out[W == 8 ? g : 0] + W * sb, w.sideOut[W == 8 ? g : 0] + W * sb, m,
                          split);
        }
    }
    if (side) {
        if constexpr (L::kWidth == 8) sumLanes<L>(w.out, groups, side, n, &w, w.sideOut[0]);
        else sumLanes<L>(w.sideOut, groups, side, n);
    }
    sumLanes<L>(w.out, groups, target, n);
}

}  // namespace
