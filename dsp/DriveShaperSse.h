#pragma once
// The single-precision drive polynomial over the lanes of a vector. Shared by
// the drive's own 4-wide path and by renderers that keep one voice per lane;
// include only from *_sse.cpp and *_avx.cpp files (see dsp/Lanes.h).
#include <cstddef>
#include <utility>

#include "dsp/DriveShaper.h"
#include "dsp/Lanes.h"

// Vector constants as memory operands: broadcasting them inside a loop
// would cost two instructions each per sample.
struct alignas(32) DriveSseTable {
    alignas(32) float limit[8];
    alignas(32) float negLimit[8];
    alignas(32) float c9[8];
    alignas(32) float c7[8];
    alignas(32) float c5[8];
    alignas(32) float c3[8];
    alignas(32) float c1[8];
};

// Defined out of line, so that the compiler keeps them as memory operands.
extern const DriveSseTable kDriveSseTable;

// The half-band lowpass of the oversampled form (DriveShaper::kHalfband).
struct alignas(32) DriveHalfbandTable {
    alignas(32) float k[2 * DriveShaper::kSections][8];
    alignas(32) float half[8];
};
extern const DriveHalfbandTable kDriveHalfbandTable;

namespace {

/// The drive's settings, one voice per lane.
template <class L>
struct DriveLaneConstants {
    L drive, symmetry, oneMinusSymmetry, norm;

    TOLVANE_LANE_INLINE explicit DriveLaneConstants(const DriveShaper::State& s)
        : drive(L::broadcast(s.driveF)),
          symmetry(L::broadcast(s.symmetryF)),
          oneMinusSymmetry(L::broadcast(s.oneMinusSymmetryF)),
          norm(L::broadcast(s.normF)) {}
    TOLVANE_LANE_INLINE DriveLaneConstants(L g, L s, L oneMinusS, L n)
        : drive(g), symmetry(s), oneMinusSymmetry(oneMinusS), norm(n) {}
};

/// u = g x;  u = u ((1 - s) + s u);  u = clamp(u, -5.9, 5.9)
/// y = (norm u) (c1 + u^2 (c3 + u^2 (c5 + u^2 (c7 + u^2 c9))))
template <class L>
TOLVANE_LANE_INLINE L shapeLanes(const DriveLaneConstants<L>& c, L x) {
    const DriveSseTable& t = kDriveSseTable;
    L u = c.drive * x;
    u = u * (c.oneMinusSymmetry + c.symmetry * u);
    u = max(min(u, L::load(t.limit)), L::load(t.negLimit));
    const L u2 = u * u;
    L p = L::load(t.c9);
    p = p * u2 + L::load(t.c7);
    p = p * u2 + L::load(t.c5);
    p = p * u2 + L::load(t.c3);
    p = p * u2 + L::load(t.c1);
    return (c.norm * u) * p;
}

/// The running values of the oversampled form, one voice per lane: the last
/// three inputs (newest first), each chain's previous input and section
/// outputs.
template <class L>
struct OversampleLanes {
    L history[3];
    L chain[2][DriveShaper::kSections + 1];
};

/// Section I of chain B: y = k (in - y[n-1]) + in[n-1].
template <class L, int B, size_t I>
TOLVANE_LANE_INLINE L allpassSection(L (&st)[DriveShaper::kSections + 1], L in) {
    const L y = L::load(kDriveHalfbandTable.k[2 * I + B]) * (in - st[I + 1]) + st[I];
    st[I] = in;
    return y;
}

/// The sections of chain B in turn, written out, so that the chain's state
/// stays in registers from one sample to the next.
template <class L, int B, size_t... I>
TOLVANE_LANE_INLINE L allpassChain(L (&st)[DriveShaper::kSections + 1], L in, std::index_sequence<I...>) {
    ((in = allpassSection<L, B, I>(st, in)), ...);
    st[DriveShaper::kSections] = in;
    return in;
}

/// The first half of the oversampled form: the value half a sample before x,
/// from x and the history, which moves on; it is to be shaped. Nothing here
/// depends on an earlier result, so a renderer may run it ahead over many
/// samples.
template <class L>
TOLVANE_LANE_INLINE L oversampleMidpoint(const L* taps, L (&history)[3], L x) {
    const L mid = (taps[0] * x + taps[1] * history[0]) + (taps[2] * history[1] + taps[3] * history[2]);
    history[2] = history[1];
    history[1] = history[0];
    history[0] = x;
    return mid;
}

/// The second half: both shaped values through the half-band chains.
template <class L>
TOLVANE_LANE_INLINE L oversampleDecimate(OversampleLanes<L>& r, L shapedX, L shapedMid) {
    constexpr auto sections = std::make_index_sequence<DriveShaper::kSections>{};
    const L even = allpassChain<L, 0>(r.chain[0], shapedX, sections);
    const L odd = allpassChain<L, 1>(r.chain[1], shapedMid, sections);
    return L::load(kDriveHalfbandTable.half) * (even + odd);
}

/// DriveShaper::oversampledFloat in each lane, given shapeLanes(c, x);
/// taps: the four weights.
template <class L>
TOLVANE_LANE_INLINE L oversampledLanes(const DriveLaneConstants<L>& c, const L* taps, OversampleLanes<L>& r, L x,
                                       L shapedX) {
    return oversampleDecimate(r, shapedX, shapeLanes(c, oversampleMidpoint(taps, r.history, x)));
}

}  // namespace
