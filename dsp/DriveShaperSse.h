#pragma once
// The single-precision drive polynomial over the lanes of a vector. Shared by
// the drive's own 4-wide path and by renderers that keep one voice per lane;
// include only from *_sse.cpp and *_avx.cpp files (see dsp/Lanes.h).
#include "dsp/DriveShaper.h"
#include "dsp/Lanes.h"

// Vector constants as memory operands: broadcasting them inside a loop
// would cost two instructions each per sample.
struct alignas(16) DriveSseTable {
    float limit[4], negLimit[4], c9[4], c7[4], c5[4], c3[4], c1[4];
};

// Defined out of line, so that the compiler keeps them as memory operands.
extern const DriveSseTable kDriveSseTable;

namespace {

/// The drive's settings, one voice per lane.
struct DriveSseConstants {
    F4 drive, symmetry, oneMinusSymmetry, norm;

    TOLVANE_LANE_INLINE explicit DriveSseConstants(const DriveShaper::State& s)
        : drive(F4::broadcast(s.driveF)),
          symmetry(F4::broadcast(s.symmetryF)),
          oneMinusSymmetry(F4::broadcast(s.oneMinusSymmetryF)),
          norm(F4::broadcast(s.normF)) {}
    TOLVANE_LANE_INLINE DriveSseConstants(F4 g, F4 s, F4 oneMinusS, F4 n)
        : drive(g), symmetry(s), oneMinusSymmetry(oneMinusS), norm(n) {}
};

/// u = g x;  u = u ((1 - s) + s u);  u = clamp(u, -5.9, 5.9)
/// y = (norm u) (c1 + u^2 (c3 + u^2 (c5 + u^2 (c7 + u^2 c9))))
TOLVANE_LANE_INLINE F4 shapeSse(const DriveSseConstants& c, F4 x) {
    const DriveSseTable& t = kDriveSseTable;
    F4 u = c.drive * x;
    u = u * (c.oneMinusSymmetry + c.symmetry * u);
    u = max(min(u, F4::load(t.limit)), F4::load(t.negLimit));
    const F4 u2 = u * u;
    F4 p = F4::load(t.c9);
    p = p * u2 + F4::load(t.c7);
    p = p * u2 + F4::load(t.c5);
    p = p * u2 + F4::load(t.c3);
    p = p * u2 + F4::load(t.c1);
    return (c.norm * u) * p;
}

}  // namespace
