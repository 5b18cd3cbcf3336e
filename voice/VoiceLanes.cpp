#include "voice/VoiceLanes.h"

#include "engine/CpuFeatures.h"
#include "voice/VoiceLanesWork.h"

// Construction stays out of the vector file so that it runs on any processor.
VoiceLanes::VoiceLanes() {
    for (auto& w : work_) w.reset(new Aligned32<Work>());
    avxAvailable_ = probeCpu().avx;
    setUseAvx(true);
}
VoiceLanes::~VoiceLanes() = default;
