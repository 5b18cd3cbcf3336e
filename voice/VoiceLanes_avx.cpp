// The lanes' per-sample work with eight voices per 256-bit vector (this unit
// is compiled for AVX); VoiceLanes chooses it only where the processor and the
// system support AVX.
#include "voice/VoiceLanesKernel.h"

namespace lanes_avx {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, float* side, int32_t n, int32_t body) {
    renderChunkWith<F8>(w, groups, target, side, n, body);
}
void retune(VoiceLanes::Work::Group& gr, const uint32_t* bent, const int* runs) { retuneWith<F8>(gr, bent, runs); }
}  // namespace lanes_avx
