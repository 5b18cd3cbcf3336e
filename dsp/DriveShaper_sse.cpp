#include <xmmintrin.h>

#include "dsp/DriveShaper.h"
#include "dsp/DriveShaperSse.h"
#include "dsp/SseEntry.h"

TOLVANE_SSE_ENTRY void DriveShaper::processSse(float* buffer, int32_t count) {
    if (count <= 0) return;
    const DriveSseConstants c(s_);
    const int32_t groups = count / 4;
    for (int32_t n = 0; n < groups; ++n) {
        float* p = buffer + 4 * n;
        _mm_store_ps(p, shapeSse(c, _mm_load_ps(p)));
    }
    for (int32_t k = 4 * groups; k < count; ++k) buffer[k] = shapeDouble(s_, buffer[k]);
}
