#pragma once
#include <cmath>

/// Samples that a state multiplied by `pole` at every sample takes to fall by
/// `ratio` (both in (0, 1)); 0 for a pole outside that range (a state that
/// does not ring).
inline double decayFrames(double pole, double ratio) {
    return pole > 0.0 && pole < 1.0 ? std::log(ratio) / std::log(pole) : 0.0;
}
