#include "voice/VoiceLanes.h"

#include "engine/CpuFeatures.h"
#include "voice/VoiceLanesWork.h"

// Construction stays out of the vector file so that it runs on any processor.
VoiceLanes::VoiceLanes() : work_(new Aligned32<Work>()) {
    avxAvailable_ = probeCpu().avx;
    setUseAvx(true);
}
VoiceLanes::~VoiceLanes() = default;
