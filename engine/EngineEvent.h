#pragma once
#include <cstdint>
#include <vector>

/// One event of a block as a format adapter hands it to the engine (24 bytes,
/// six 4-byte fields): a MIDI event, a per-note expression, or a parameter
/// change stamped with the frame it takes effect at (formats with
/// sample-accurate automation).
///
///   kind              number          value
///   kNote             key             velocity / 127 (a note off's: its release velocity)
///   kController       controller      value / 127
///   kPitchBend        0               -1..1 (the 14-bit value, 8192 at 0)
///   kChannelPressure  0               0..1
///   kPolyPressure     key             0..1 (a format's per-note pressure as well)
///   kNoteTuning       key             semitones (a format's per-note tuning)
///   kNoteBrightness   key             0..1 (a format's per-note brightness)
struct EngineEvent {
    enum Kind : int32_t {
        kNote = 0,
        kController = 1,
        kAllNotesOff = 3,
        kParameter = 4,
        kPitchBend = 5,
        kChannelPressure = 6,
        kPolyPressure = 7,
        kNoteTuning = 8,
        kNoteBrightness = 9,
    };

    int32_t frame = 0;   ///< sample offset inside the current block
    int32_t kind = 0;    ///< Kind
    int32_t number = 0;  ///< note or controller number; 0 for all notes off; the host index of a parameter
    float value = 0.0f;  ///< velocity / 127, controller value / 127, or a parameter's normalised value
    float gate = 0.0f;   ///< 1.0 for a note on with velocity above 0
    int32_t channel = 0;  ///< MIDI channel 0..15 (-1 in a per-note event: any channel)
};
static_assert(sizeof(EngineEvent) == 24, "EngineEvent is six 4-byte fields");

using EngineEventList = std::vector<EngineEvent>;

/// Parameter `index` (host index) set to the normalised value `normalized` at
/// `frame` of the block.
inline EngineEvent parameterChange(int32_t frame, int32_t index, float normalized) {
    return {frame, EngineEvent::kParameter, index, normalized, 0.0f};
}

/// Single-precision constant nearest to 1/127, used for every MIDI 7-bit value.
constexpr float kInv127 = 0.0078740157f;
