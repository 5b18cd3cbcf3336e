// The lanes' per-sample work in the VEX encoding; VoiceLanes chooses it only
// where the processor and the system support AVX.
#define TOLVANE_LANES_NAMESPACE lanes_avx
#include "voice/VoiceLanesKernel.h"
#undef TOLVANE_LANES_NAMESPACE
