/*
 * Shapes a buffer in place and defines the constant tables that the lane templates load. The plain
 * form carries nothing between samples, so four neighbours share a vector. The oversampled form
 * copies its running values out of the state, works sample by sample, and writes them back, so
 * that consecutive calls continue one signal.
 */
#include "dsp/DriveShaper.h"
#include "dsp/DriveShaperSse.h"
#include "dsp/SseEntry.h"

#define TOLVANE_V8(x) {static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), \
                       static_cast<float>(x), static_cast<float>(x), static_cast<float>(x), static_cast<float>(x)}
const DriveSseTable kDriveSseTable = {TOLVANE_V8(DriveShaper::kClamp), TOLVANE_V8(-DriveShaper::kClamp),
                                      TOLVANE_V8(DriveShaper::kC9),    TOLVANE_V8(DriveShaper::kC7),
                                      TOLVANE_V8(DriveShaper::kC5),    TOLVANE_V8(DriveShaper::kC3),
                                      TOLVANE_V8(DriveShaper::kC1)};
const DriveHalfbandTable kDriveHalfbandTable = {
    {TOLVANE_V8(DriveShaper::kHalfband[0]), TOLVANE_V8(DriveShaper::kHalfband[1]),
     TOLVANE_V8(DriveShaper::kHalfband[2]), TOLVANE_V8(DriveShaper::kHalfband[3]),
     TOLVANE_V8(DriveShaper::kHalfband[4]), TOLVANE_V8(DriveShaper::kHalfband[5])},
    TOLVANE_V8(0.5f)};
#undef TOLVANE_V8

namespace {

// The oversampled form, one sample at a time in the first lane: its
// recurrences leave nothing to do side by side within one voice.
void oversampleSse(DriveShaper::State& s, float* buffer, int32_t count) {
    const DriveLaneConstants<F4> c(s);
    const F4 taps[4] = {F4::broadcast(s.taps[0]), F4::broadcast(s.taps[1]), F4::broadcast(s.taps[2]),
                        F4::broadcast(s.taps[3])};
    OversampleLanes<F4> r;
    for (int i = 0; i < 3; ++i) r.history[i] = F4::broadcast(s.history[i]);
    // The bound is inclusive: after the sections' previous inputs comes the chain's last output.
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i <= DriveShaper::kSections; ++i) r.chain[b][i] = F4::broadcast(s.chain[b][i]);
    for (int32_t k = 0; k < count; ++k) {
        alignas(16) float out[4];
        const F4 x = F4::broadcast(buffer[k]);
        oversampledLanes(c, taps, r, x, shapeLanes(c, x)).store(out);
        // Everything was broadcast, so the lanes are equal and the first is the result.
        buffer[k] = out[0];
    }
    alignas(16) float v[4];
    for (int i = 0; i < 3; ++i) {
        r.history[i].store(v);
        s.history[i] = v[0];
    }
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i <= DriveShaper::kSections; ++i) {
            r.chain[b][i].store(v);
            s.chain[b][i] = v[0];
        }
}

}  // namespace

TOLVANE_SSE_ENTRY void DriveShaper::processSse(float* buffer, int32_t count) {
    if (count <= 0) return;
    if (s_.oversample) {
        oversampleSse(s_, buffer, count);
        return;
    }
    const DriveLaneConstants<F4> c(s_);
    const int32_t groups = count / 4;
    for (int32_t n = 0; n < groups; ++n) {
        // These are the aligned load and store: buffer must start on a 16-byte boundary here.
        float* p = buffer + 4 * n;
        shapeLanes(c, F4::load(p)).store(p);
    }
    // With count 10, two groups cover samples 0 to 7, leaving 8 and 9 for this loop.
    for (int32_t k = 4 * groups; k < count; ++k) buffer[k] = shapeDouble(s_, buffer[k]);
}
