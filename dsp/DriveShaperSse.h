#pragma once
// The single-precision drive polynomial over the lanes of a vector. Shared by
// the drive's own 4-wide path and by renderers that keep one voice per lane;
// include only from *_sse.cpp and *_avx.cpp files (see dsp/Lanes.h).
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

}  // namespace
