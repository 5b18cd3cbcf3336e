#pragma once
// Small rules the editor's pages and menus share.
#include <cmath>
#include <cstdint>
#include <string>

namespace editorutil {

/// Menus show at most this many characters of an entry from a description.
constexpr size_t kMenuEntryLength = 31;

inline std::string menuEntryText(const std::string& entry) {
    return entry.size() > kMenuEntryLength ? entry.substr(0, kMenuEntryLength) : entry;
}

/// Rounds to the nearest integer, ties to even, whatever the floating-point
/// environment's rounding mode.
inline double roundHalfEven(double x) {
    const double fl = std::floor(x);
    const double diff = x - fl;
    if (diff > 0.5) return fl + 1.0;
    if (diff < 0.5) return fl;
    return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

/// The entry of an n-entry menu that stands for the normalised value:
/// round(value * (n - 1)), kept inside the menu. -1 for an empty menu.
inline int32_t menuIndexForValue(float value, int32_t n) {
    if (n <= 0) return -1;
    if (!(value == value)) value = 0.0f;  // NaN
    double i = roundHalfEven(static_cast<double>(value) * (n - 1));
    if (i < 0.0) i = 0.0;
    if (i > n - 1) i = n - 1;
    return static_cast<int32_t>(i);
}

/// The normalised value of entry `index` of an n-entry menu: index / (n - 1);
/// a menu with a single entry sends 0.
inline float menuValueForIndex(int32_t index, int32_t n) {
    if (n <= 1 || index <= 0) return 0.0f;
    return static_cast<float>(index) / static_cast<float>(n - 1);
}

}  // namespace editorutil
