#pragma once
#include <cstdint>
#include <vector>

/// One event of a block as a format adapter hands it to the engine (20 bytes,
/// five 4-byte fields): a MIDI event, or a parameter change stamped with the
/// frame it takes effect at (formats with sample-accurate automation).
struct EngineEvent {
    enum Kind : int32_t { kNote = 0, kController = 1, kAllNotesOff = 3, kParameter = 4 };

    int32_t frame = 0;   ///< sample offset inside the current block
    int32_t kind = 0;    ///< Kind
    int32_t number = 0;  ///< note or controller number; 0 for all notes off; the host index of a parameter
    float value = 0.0f;  ///< velocity / 127, controller value / 127, or a parameter's normalised value
    float gate = 0.0f;   ///< 1.0 for a note on with velocity above 0
};
static_assert(sizeof(EngineEvent) == 20, "EngineEvent is five 4-byte fields");

using EngineEventList = std::vector<EngineEvent>;

/// Parameter `index` (host index) set to the normalised value `normalized` at
/// `frame` of the block.
inline EngineEvent parameterChange(int32_t frame, int32_t index, float normalized) {
    return {frame, EngineEvent::kParameter, index, normalized, 0.0f};
}

/// Single-precision constant nearest to 1/127, used for every MIDI 7-bit value.
constexpr float kInv127 = 0.0078740157f;
