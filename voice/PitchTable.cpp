/*
 * Turns cents into hertz by lookup in a table built once, or by computing the same formula for
 * cents outside it.
 */
#include "voice/PitchTable.h"

#include <cmath>

namespace pitchtable {
namespace {

struct Table {
    float entries[kSize];
    Table() {
        for (int32_t i = 0; i < kSize; ++i) entries[i] = static_cast<float>(kBaseHz * std::pow(2.0, i / 1200.0));
    }
};

}  // namespace

const float* table() {
    // The first call runs 16384 pow calls; concurrent first callers wait until the table is
    // complete.
    static const Table t;
    return t.entries;
}

float frequency(int32_t cents) {
    if (cents >= 0 && cents < kSize) return table()[cents];
    // Negative cents land here: -1200 gives 8.175 / 2 = 4.0875 Hz.
    return static_cast<float>(kBaseHz * std::pow(2.0, cents / 1200.0));
}

}  // namespace pitchtable
