/*
 * Backs the offset with one plain global shared process-wide.
 */
#include "dsp/AntiDenormal.h"

namespace antidenormal {
namespace {
float gOffset = kOffset;
}

float offset() { return gOffset; }
void setOffset(float value) { gOffset = value; }

}  // namespace antidenormal
