#include "dsp/DriveShaper.h"
#include "dsp/DriveShaperSse.h"
#include "dsp/SseEntry.h"

#define TOLVANE_V4(x) {static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), static_cast<float>(x)}
const DriveSseTable kDriveSseTable = {TOLVANE_V4(DriveShaper::kClamp), TOLVANE_V4(-DriveShaper::kClamp),
                                      TOLVANE_V4(DriveShaper::kC9),    TOLVANE_V4(DriveShaper::kC7),
                                      TOLVANE_V4(DriveShaper::kC5),    TOLVANE_V4(DriveShaper::kC3),
                                      TOLVANE_V4(DriveShaper::kC1)};
#undef TOLVANE_V4

TOLVANE_SSE_ENTRY void DriveShaper::processSse(float* buffer, int32_t count) {
    if (count <= 0) return;
    const DriveSseConstants c(s_);
    const int32_t groups = count / 4;
    for (int32_t n = 0; n < groups; ++n) {
        float* p = buffer + 4 * n;
        shapeSse(c, F4::load(p)).store(p);
    }
    for (int32_t k = 4 * groups; k < count; ++k) buffer[k] = shapeDouble(s_, buffer[k]);
}
