/*
 * Shapes aligned groups of four samples in single precision and leaves the remainder to the
 * double-precision scalar formula, so rounding may differ between them.
 */
#include "dsp/DriveShaper.h"
#include "dsp/DriveShaperSse.h"
#include "dsp/SseEntry.h"

#define TOLVANE_V8(x) {static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), \
                       static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), static_cast<float>(x)}
// Initialised by position: the order must match the members of DriveSseTable, limits first, then
// c9 down to c1.
const DriveSseTable kDriveSseTable = {TOLVANE_V8(DriveShaper::kClamp), TOLVANE_V8(-DriveShaper::kClamp),
                                      TOLVANE_V8(DriveShaper::kC9),    TOLVANE_V8(DriveShaper::kC7),
                                      TOLVANE_V8(DriveShaper::kC5),    TOLVANE_V8(DriveShaper::kC3),
                                      TOLVANE_V8(DriveShaper::kC1)};
#undef TOLVANE_V8

TOLVANE_SSE_ENTRY void DriveShaper::processSse(float* buffer, int32_t count) {
    if (count <= 0) return;
    const DriveLaneConstants<F4> c(s_);
    const int32_t groups = count / 4;
    for (int32_t n = 0; n < groups; ++n) {
        float* p = buffer + 4 * n;
        shapeLanes(c, F4::load(p)).store(p);
    }
    // With count 10, groups is 2 and samples 8 and 9 are shaped here.
    for (int32_t k = 4 * groups; k < count; ++k) buffer[k] = shapeDouble(s_, buffer[k]);
}
