#include "instrument/LowCutEqPass.h"

#include "effects/LowCut.h"
#include "effects/ShelfEq.h"

namespace {

// The coefficients of both stages and the offsets, shared by the channels.
struct PassShared {
    float p, g, cutOffset;
    float pl, lowIn, ph, highIn, eqOffset;
};

// The signal states of both stages for one channel.
struct PassSignal {
    float y, cx1, yl, yh, ex1;
};

// One run at equaliser gains that either step once per sample (kMoving) or
// hold; with kSide the second channel runs beside the first.
template <bool kMoving, bool kSide>
void run(PassShared& c, PassSignal& a, PassSignal& b, float* buffer, float* side, int32_t frames, float& gl,
         float& gh, float stepL, float stepH) {
    const float p = c.p, g = c.g, pl = c.pl, lowIn = c.lowIn, ph = c.ph, highIn = c.highIn;
    float cutOffset = c.cutOffset, eqOffset = c.eqOffset;
    float y = a.y, cx1 = a.cx1, yl = a.yl, yh = a.yh, ex1 = a.ex1;
    float sy = b.y, scx1 = b.cx1, syl = b.yl, syh = b.yh, sex1 = b.ex1;
    float l = gl, h = gh;
    for (int32_t k = 0; k < frames; ++k) {
        if (kMoving) {
            l += stepL;
            h += stepH;
        }
        const float x = buffer[k];
        y = ((x - cx1) * g + cutOffset) + p * y;
        cx1 = x;
        yl = (lowIn * y + eqOffset) + pl * yl;
        yh = ((y - ex1) * highIn + eqOffset) + ph * yh;
        ex1 = y;
        buffer[k] = y + l * yl + h * yh;
        if (kSide) {
            const float s = side[k];
            sy = ((s - scx1) * g + cutOffset) + p * sy;
            scx1 = s;
            syl = (lowIn * sy + eqOffset) + pl * syl;
            syh = ((sy - sex1) * highIn + eqOffset) + ph * syh;
            sex1 = sy;
            side[k] = sy + l * syl + h * syh;
        }
        cutOffset = -cutOffset;
        eqOffset = -eqOffset;
    }
    gl = l;
    gh = h;
    c.cutOffset = cutOffset;
    c.eqOffset = eqOffset;
    a = PassSignal{y, cx1, yl, yh, ex1};
    if (kSide) b = PassSignal{sy, scx1, syl, syh, sex1};
}

}  // namespace

void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, int32_t frames) {
    processLowCutAndEq(cut, eq, buffer, nullptr, frames);
}

void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, float* side, int32_t frames) {
    if (frames <= 0) return;
    eq.followGains();
    PassShared c{cut.pole_, cut.gain_, cut.offset_, eq.pl_, eq.lowInputGain_, eq.ph_, eq.highGain_, eq.offset_};
    PassSignal a{cut.y_, cut.x1_, eq.yl_, eq.yh_, eq.x1_};
    PassSignal b{cut.sideY_, cut.sideX1_, eq.sideYl_, eq.sideYh_, eq.sideX1_};
    const int32_t moving = eq.lowRamp_.movingFrames(frames);
    float gl = eq.lowRamp_.value(), gh = eq.highRamp_.value();
    if (side) run<true, true>(c, a, b, buffer, side, moving, gl, gh, eq.lowRamp_.step(), eq.highRamp_.step());
    else run<true, false>(c, a, b, buffer, nullptr, moving, gl, gh, eq.lowRamp_.step(), eq.highRamp_.step());
    eq.lowRamp_.advanced(gl, moving);
    eq.highRamp_.advanced(gh, moving);
    gl = eq.lowRamp_.value();
    gh = eq.highRamp_.value();
    if (side) run<false, true>(c, a, b, buffer + moving, side + moving, frames - moving, gl, gh, 0.0f, 0.0f);
    else run<false, false>(c, a, b, buffer + moving, nullptr, frames - moving, gl, gh, 0.0f, 0.0f);
    cut.y_ = a.y;
    cut.x1_ = a.cx1;
    cut.offset_ = c.cutOffset;
    eq.yl_ = a.yl;
    eq.yh_ = a.yh;
    eq.x1_ = a.ex1;
    eq.offset_ = c.eqOffset;
    if (side) {
        cut.sideY_ = b.y;
        cut.sideX1_ = b.cx1;
        eq.sideYl_ = b.yl;
        eq.sideYh_ = b.yh;
        eq.sideX1_ = b.ex1;
    }
}
