#pragma once
#include <cstdint>
#include <vector>

/// One MIDI event as the shell hands it to the engine (20 bytes, five 4-byte fields).
struct EngineEvent {
    enum Kind : int32_t { kNote = 0, kController = 1, kAllNotesOff = 3 };

    int32_t frame = 0;   ///< sample offset inside the current block
    int32_t kind = 0;    ///< Kind
    int32_t number = 0;  ///< note or controller number; 0 for all notes off
    float value = 0.0f;  ///< velocity / 127 or controller value / 127
    float gate = 0.0f;   ///< 1.0 for a note on with velocity above 0
};
static_assert(sizeof(EngineEvent) == 20, "EngineEvent is five 4-byte fields");

using EngineEventList = std::vector<EngineEvent>;

/// Single-precision constant nearest to 1/127, used for every MIDI 7-bit value.
constexpr float kInv127 = 0.0078740157f;
