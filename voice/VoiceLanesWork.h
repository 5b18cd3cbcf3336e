#pragma once
// The working storage of VoiceLanes, kept free of vector types so that it can
// be built on any processor.
#include <cstdint>

#include "voice/PianoVoice.h"
#include "voice/VoiceLanes.h"

struct alignas(32) VoiceLanes::Work {
    /// Voices per group: four (SSE) or eight (AVX).
    static constexpr int kMaxLanes = 8;
    static constexpr int kGroups = kBatchVoices / 4;
    /// Samples per pass of the banks before their outputs are shaped.
    static constexpr int32_t kSub = 32;

    /// Per-lane values of one group; a group of four uses the first four.
    using LaneFloats = float[kMaxLanes];

    /// One resonator across the lanes of a group.
    struct alignas(32) Slot {
        alignas(32) LaneFloats a1, a2, g, y1, y2, term;
        // What a bend recomputes a1 from (dsp/Retune.h); on: 1 where the
        // lane's voice hears the resonator, else 0.
        alignas(32) LaneFloats partial, base, scale, on;
    };

    struct alignas(32) Group {
        Slot slots[3][4];
        alignas(32) LaneFloats bankOffset[3][2];  // [bank][sample parity][lane]
        alignas(32) LaneFloats ramp;
        alignas(32) LaneFloats fundamental;  // where a bend has the lane's partials
        float piT;
        alignas(32) LaneFloats driveG, driveS, driveOneMinusS, driveNorm;
        // The drive's oversampled form (DriveShaper): lanes that take it,
        // its weights, history and half-band chains.
        alignas(32) uint32_t driveOversample[kMaxLanes];
        alignas(32) LaneFloats driveTaps[4], driveHistory[3], driveChain[2][DriveShaper::kSections + 1];
        // What of the oversampled form runs ahead over a sub-block: the
        // shaped inputs, the shaped midpoints, the faded inputs of the tail.
        alignas(32) float driveAhead[3 * kSub * kMaxLanes];
        alignas(32) LaneFloats lpGain, lpA, lpY, lpOffset[2];
        // The darkening stage (VoiceLowpass): lanes without it pass the
        // lowpass's output.
        alignas(32) LaneFloats darkEnd, darkPole, darkDelta, darkY, darkY2;
        alignas(32) uint32_t darkOn[kMaxLanes];
        alignas(32) LaneFloats side;  // the voices' side weights
        alignas(32) LaneFloats envLevel, envDecay, envFloor, envOffset[2];
        // The release factor and offset of releasing lanes, else 1 and 0.
        alignas(32) LaneFloats relFactor, relOffset[2];
        alignas(32) uint32_t envDecaying[kMaxLanes];
        alignas(32) uint32_t envReleasing[kMaxLanes];
        alignas(32) uint32_t envSilent[kMaxLanes];  // silent: level 0, kept out of the voice
        PianoVoice* voices[kMaxLanes];
        PianoVoice::LaneState exported[kMaxLanes];  // what the voices handed over, given back after each run
        uint32_t revisions[kMaxLanes];  // of the voices when they were gathered
        uint32_t modulationRevisions[kMaxLanes];  // of their coefficients a1 in the slots
        uint32_t driveRevisions[kMaxLanes];       // of their drives' settings in the group
        uint32_t layoutRevisions[kMaxLanes];      // of the resonators they hear, in the slots
        bool resident;                  // holds its voices' current state
        int32_t lanes;
        int32_t mask1, mask2;  // the run masks of banks 1 and 2 (bank 0 runs 9, or 15 in the all-resonator run)
        int32_t table1, table2;  // run-table indexes of the bank layout (table1 -1: all resonators)
        bool pendingUsed[3][kMaxLanes];
        bool wasReleasing[kMaxLanes];
        bool wasDecaying[kMaxLanes];
        bool fade;
        bool excite;
        bool dark;        // some lane darkens
        bool oversample;  // some lane takes the drive's oversampled form
        // Groups of eight: 0 or 1 where every lane that takes it sits in
        // lanes 0 to 3, or in lanes 4 to 7; else -1.
        int32_t driveHalf;
    };

    Group groups[kGroups];
    int32_t width = 4;  // the lanes per group the groups were formed with
    int32_t groupCount = 0;  // of the current call
    bool eight = false;      // the AVX encoding's groups
    // The groups' outputs over a chunk, lane by lane: groups of four add into
    // out[0]; groups of eight keep one each.
    alignas(32) float out[2][kChunk * kMaxLanes];
    // The same for the voices' sides, where they are asked for.
    alignas(32) float sideOut[2][kChunk * kMaxLanes];
    alignas(32) float stage[kGroups][3 * kSub * kMaxLanes];  // each group's banks over a sub-block
};

// One chunk (n <= kChunk samples) of every group, added into target (and the
// sides into side, where not null); samples from body on take the drive's
// double-precision tail. The same arithmetic in two encodings: SSE, and VEX
// for processors with AVX.
// retune: the bent lanes' a1 of one group (VoiceLanes::followModulation).
namespace lanes_sse {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, float* side, int32_t n, int32_t body);
void retune(VoiceLanes::Work::Group& gr, const uint32_t* bent, const int* runs);
}
namespace lanes_avx {
void renderChunk(VoiceLanes::Work& w, int32_t groups, float* target, float* side, int32_t n, int32_t body);
void retune(VoiceLanes::Work::Group& gr, const uint32_t* bent, const int* runs);
}
