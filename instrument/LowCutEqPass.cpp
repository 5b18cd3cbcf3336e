#include "instrument/LowCutEqPass.h"

#include "effects/LowCut.h"
#include "effects/ShelfEq.h"

#include <algorithm>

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

// Both channels side by side in the lanes of one vector (the first two of
// four): each lane runs run's arithmetic, in the same order.
typedef float Pair __attribute__((vector_size(16)));

template <bool kMoving>
void runPair(PassShared& c, PassSignal& a, PassSignal& b, float* buffer, float* side, int32_t frames, float& gl,
             float& gh, float stepL, float stepH) {
    auto all = [](float v) { return Pair{v, v, v, v}; };
    const Pair p = all(c.p), g = all(c.g), pl = all(c.pl), lowIn = all(c.lowIn), ph = all(c.ph),
               highIn = all(c.highIn);
    float cutOffset = c.cutOffset, eqOffset = c.eqOffset;
    Pair y = {a.y, b.y, 0.0f, 0.0f}, cx1 = {a.cx1, b.cx1, 0.0f, 0.0f}, yl = {a.yl, b.yl, 0.0f, 0.0f};
    Pair yh = {a.yh, b.yh, 0.0f, 0.0f}, ex1 = {a.ex1, b.ex1, 0.0f, 0.0f};
    float l = gl, h = gh;
    for (int32_t k = 0; k < frames; ++k) {
        if (kMoving) {
            l += stepL;
            h += stepH;
        }
        const Pair x = {buffer[k], side[k], 0.0f, 0.0f};
        const Pair co = all(cutOffset), eo = all(eqOffset);
        y = ((x - cx1) * g + co) + p * y;
        cx1 = x;
        yl = (lowIn * y + eo) + pl * yl;
        yh = ((y - ex1) * highIn + eo) + ph * yh;
        ex1 = y;
        const Pair out = y + all(l) * yl + all(h) * yh;
        buffer[k] = out[0];
        side[k] = out[1];
        cutOffset = -cutOffset;
        eqOffset = -eqOffset;
    }
    gl = l;
    gh = h;
    c.cutOffset = cutOffset;
    c.eqOffset = eqOffset;
    a = PassSignal{y[0], cx1[0], yl[0], yh[0], ex1[0]};
    b = PassSignal{y[1], cx1[1], yl[1], yh[1], ex1[1]};
}

// One run of the first channel alone at equaliser gains that either step
// once per sample (kMoving) or hold. The low-cut runs kLead samples ahead of
// the shelves, through the buffer: each of the three recurrences is bound by
// the latency of its multiply and add, and with the low-cut's next samples
// issued before the shelves' sample, its chain does not wait behind the
// shelves' work for an adder. The arithmetic of each sample is the same.
template <bool kMoving>
void run(PassShared& c, PassSignal& a, float* buffer, int32_t frames, float& gl, float& gh, float stepL,
         float stepH) {
    constexpr int32_t kLead = 8;
    const float p = c.p, g = c.g, pl = c.pl, lowIn = c.lowIn, ph = c.ph, highIn = c.highIn;
    float cutOffset = c.cutOffset, eqOffset = c.eqOffset;
    float y = a.y, cx1 = a.cx1, yl = a.yl, yh = a.yh, ex1 = a.ex1;
    float l = gl, h = gh;
    auto lowCut = [&](int32_t k) {
        const float x = buffer[k];
        y = ((x - cx1) * g + cutOffset) + p * y;
        cutOffset = -cutOffset;
        cx1 = x;
        buffer[k] = y;
    };
    auto shelves = [&](int32_t k) {
        if (kMoving) {
            l += stepL;
            h += stepH;
        }
        const float v = buffer[k];
        yl = (lowIn * v + eqOffset) + pl * yl;
        yh = ((v - ex1) * highIn + eqOffset) + ph * yh;
        ex1 = v;
        eqOffset = -eqOffset;
        buffer[k] = v + l * yl + h * yh;
    };
    const int32_t lead = std::min(frames, kLead);
    for (int32_t k = 0; k < lead; ++k) lowCut(k);
    int32_t k = 0;
    for (; k + kLead < frames; ++k) {
        lowCut(k + kLead);
        shelves(k);
    }
    for (; k < frames; ++k) shelves(k);
    gl = l;
    gh = h;
    c.cutOffset = cutOffset;
    c.eqOffset = eqOffset;
    a = PassSignal{y, cx1, yl, yh, ex1};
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
    if (side) runPair<true>(c, a, b, buffer, side, moving, gl, gh, eq.lowRamp_.step(), eq.highRamp_.step());
    else run<true>(c, a, buffer, moving, gl, gh, eq.lowRamp_.step(), eq.highRamp_.step());
    eq.lowRamp_.advanced(gl, moving);
    eq.highRamp_.advanced(gh, moving);
    gl = eq.lowRamp_.value();
    gh = eq.highRamp_.value();
    if (side) runPair<false>(c, a, b, buffer + moving, side + moving, frames - moving, gl, gh, 0.0f, 0.0f);
    else run<false>(c, a, buffer + moving, frames - moving, gl, gh, 0.0f, 0.0f);
    eq.lowRamp_.passed(frames);
    eq.highRamp_.passed(frames);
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
