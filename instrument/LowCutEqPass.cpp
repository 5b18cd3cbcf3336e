/*
 * Runs the low-cut and the shelving equaliser over one buffer in a single loop, working on copies
 * of both objects' states. The block is split in two: first the frames in which the shelf gains
 * still ramp, then the rest at fixed gains. Both runs share one PassState, so the filters continue
 * across the split.
 */
#include "instrument/LowCutEqPass.h"

#include "effects/LowCut.h"
#include "effects/ShelfEq.h"

namespace {

// The states of both stages while a run is in progress.
struct PassState {
    float p, g, cutOffset, y, cx1;
    float pl, lowIn, ph, highIn, eqOffset, yl, yh, ex1;
};

// One run at equaliser gains that either step once per sample (kMoving) or
// hold.
template <bool kMoving>
void run(PassState& s, float* buffer, int32_t frames, float& gl, float& gh, float stepL, float stepH) {
    // Locals, because a write to buffer could alias the floats in s and force reloads.
    const float p = s.p, g = s.g, pl = s.pl, lowIn = s.lowIn, ph = s.ph, highIn = s.highIn;
    float cutOffset = s.cutOffset, y = s.y, cx1 = s.cx1;
    float eqOffset = s.eqOffset, yl = s.yl, yh = s.yh, ex1 = s.ex1;
    float l = gl, h = gh;
    for (int32_t k = 0; k < frames; ++k) {
        if (kMoving) {
            // Stepping comes before use, so the first moving sample is already one step along.
            l += stepL;
            h += stepH;
        }
        const float x = buffer[k];
        y = ((x - cx1) * g + cutOffset) + p * y;
        // The sign persists between calls; an odd frame count leaves it flipped.
        cutOffset = -cutOffset;
        cx1 = x;
        yl = (lowIn * y + eqOffset) + pl * yl;
        yh = ((y - ex1) * highIn + eqOffset) + ph * yh;
        ex1 = y;
        eqOffset = -eqOffset;
        buffer[k] = y + l * yl + h * yh;
    }
    gl = l;
    gh = h;
    s.cutOffset = cutOffset;
    s.y = y;
    s.cx1 = cx1;
    s.eqOffset = eqOffset;
    s.yl = yl;
    s.yh = yh;
    s.ex1 = ex1;
}

}  // namespace

void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, int32_t frames) {
    if (frames <= 0) return;
    eq.followGains();
    PassState s{cut.pole_, cut.gain_, cut.offset_, cut.y_, cut.x1_, eq.pl_,
                eq.lowInputGain_, eq.ph_, eq.highGain_, eq.offset_, eq.yl_, eq.yh_, eq.x1_};
    // This count drives both ramps, so they must move in step. With 64 frames and 20 moving, the
    // second run covers 44.
    const int32_t moving = eq.lowRamp_.movingFrames(frames);
    float gl = eq.lowRamp_.value(), gh = eq.highRamp_.value();
    run<true>(s, buffer, moving, gl, gh, eq.lowRamp_.step(), eq.highRamp_.step());
    eq.lowRamp_.advanced(gl, moving);
    eq.highRamp_.advanced(gh, moving);
    gl = eq.lowRamp_.value();
    gh = eq.highRamp_.value();
    run<false>(s, buffer + moving, frames - moving, gl, gh, 0.0f, 0.0f);
    cut.y_ = s.y;
    cut.x1_ = s.cx1;
    cut.offset_ = s.cutOffset;
    eq.yl_ = s.yl;
    eq.yh_ = s.yh;
    eq.x1_ = s.ex1;
    eq.offset_ = s.eqOffset;
}
