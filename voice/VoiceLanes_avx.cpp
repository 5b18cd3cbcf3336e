// The lanes' per-sample work in the VEX encoding (this unit is compiled for
// AVX), four and eight voices per vector; VoiceLanes chooses them only where
// the processor and the system support AVX.
#include "voice/VoiceLanesKernel.h"

namespace lanes_avx {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, int32_t n, int32_t body) {
    renderChunkWith<F4>(w, groups, target, n, body);
}
void renderChunk8(VoiceLanes::Work& w, int32_t groups, float* target, int32_t n, int32_t body) {
    renderChunkWith<F8>(w, groups, target, n, body);
}
}  // namespace lanes_avx
