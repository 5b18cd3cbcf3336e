#include "instrument/LowCutEqPass.h"

#include "effects/LowCut.h"
#include "effects/ShelfEq.h"

void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, int32_t frames) {
    if (frames <= 0) return;
    const float p = cut.pole_, g = cut.gain_;
    float cutOffset = cut.offset_;
    float y = cut.y_, cx1 = cut.x1_;
    const float pl = eq.pl_, lowIn = eq.lowInputGain_, ph = eq.ph_, highIn = eq.highGain_;
    const float gl = eq.gl_, gh = eq.gh_;
    float eqOffset = eq.offset_;
    float yl = eq.yl_, yh = eq.yh_, ex1 = eq.x1_;
    for (int32_t k = 0; k < frames; ++k) {
        const float x = buffer[k];
        y = (x - cx1) * g + p * y + cutOffset;
        cutOffset = -cutOffset;
        cx1 = x;
        yl = lowIn * y + pl * yl + eqOffset;
        yh = (y - ex1) * highIn + ph * yh + eqOffset;
        ex1 = y;
        eqOffset = -eqOffset;
        buffer[k] = y + gl * yl + gh * yh;
    }
    cut.y_ = y;
    cut.x1_ = cx1;
    cut.offset_ = cutOffset;
    eq.yl_ = yl;
    eq.yh_ = yh;
    eq.x1_ = ex1;
    eq.offset_ = eqOffset;
}
