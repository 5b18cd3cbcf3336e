#pragma once
// Text between the tree's UTF-8 strings and VST3's UTF-16 (char16) arrays.
#include <cstddef>
#include <string>

#include "vst3/Vst3Interfaces.h"

namespace vst3text {

/// `text` into `out` (capacity characters with the terminating zero), cut
/// at a whole character; bytes that are not UTF-8 become U+FFFD.
void copy(vst3::char16* out, size_t capacity, const std::string& text);
/// At most `capacity` characters of `text` (up to its zero), as UTF-8;
/// unpaired surrogates become U+FFFD.
std::string toUtf8(const vst3::char16* text, size_t capacity);

}  // namespace vst3text
