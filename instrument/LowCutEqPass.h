#pragma once
#include <cstdint>

class LowCut;
class ShelfEq;

/// The low-cut followed by the equaliser, in place, in one pass over the
/// buffer: the same arithmetic in the same order as cut.process then
/// eq.process, with the states and offsets left as those calls leave them.
/// Each stage is bound by the latency of its own recurrence; in one loop the
/// equaliser of one sample overlaps the low-cut of the next.
void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, int32_t frames);
/// The same, and, where `side` is not null, `side` in place through the same
/// stages with states of its own, at the same gains and offsets.
void processLowCutAndEq(LowCut& cut, ShelfEq& eq, float* buffer, float* side, int32_t frames);
