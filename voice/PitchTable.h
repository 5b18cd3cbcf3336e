#pragma once
#include <cstdint>

/// Frequencies of cent steps above 8.175 Hz (MIDI note 0):
/// entry i = 8.175 * 2^(i / 1200), for i = 0..16383.
namespace pitchtable {

constexpr int32_t kSize = 16384;
constexpr double kBaseHz = 8.175;

/// The process-wide table, computed on the first call.
const float* table();

/// The frequency for a tuning index: the table inside its range, the same
/// formula outside it (below MIDI note 0, or above the table).
float frequency(int32_t cents);

}  // namespace pitchtable
