#pragma once
// The working storage of VoiceLanes, kept free of vector types so that it can
// be built on any processor.
#include <cstdint>

#include "voice/PianoVoice.h"
#include "voice/VoiceLanes.h"

struct alignas(16) VoiceLanes::Work {
    static constexpr int kGroups = kMaxVoices / 4;
    /// Samples per pass of the banks before their outputs are shaped.
    static constexpr int32_t kSub = 32;

    /// One resonator across the four lanes of a group.
    struct alignas(16) Slot {
        float a1[4], a2[4], g[4], y1[4], y2[4], term[4];
    };

    struct alignas(16) Group {
        Slot slots[3][4];
        float bankOffset[3][2][4];  // [bank][sample parity][lane]
        float ramp[4];
        float driveG[4], driveS[4], driveOneMinusS[4], driveNorm[4];
        float lpGain[4], lpA[4], lpY[4], lpOffset[2][4];
        float envLevel[4], envDecay[4], envFloor[4], envOffset[2][4];
        float relFactor[4], relOffset[2][4];  // release factor and offset of releasing lanes, else 1 and 0
        uint32_t envDecaying[4], envReleasing[4], envSilent[4];  // silent: level 0, kept out of the voice
        PianoVoice* voices[4];
        PianoVoice::LaneState exported[4];  // what the voices handed over, given back after each run
        uint32_t revisions[4];  // of the voices when they were gathered
        bool resident;          // holds its voices' current state
        int32_t lanes;
        int32_t mask0, mask1, mask2;
        int32_t table1, table2;  // run-table indexes of the bank layout (table1 -1: all resonators)
        bool pendingUsed[3][4];
        bool wasReleasing[4];
        bool wasDecaying[4];
        bool fade;
        bool excite;
    };

    Group groups[kGroups];
    alignas(16) float out[kChunk * 4];  // the groups' sum, lane by lane
    alignas(16) float stage[kGroups][3 * kSub * 4];  // each group's banks over a sub-block
};

// One chunk (n <= kChunk samples) of every group, added into target; samples
// from body on take the drive's double-precision tail. The same arithmetic in
// two encodings: SSE, and VEX for processors with AVX.
namespace lanes_sse {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, int32_t n, int32_t body);
}
namespace lanes_avx {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, int32_t n, int32_t body);
}
