#pragma once
// Bounded string copies across the host boundary.
#include <cstddef>
#include <cstring>

namespace vststrings {

/// Size of the zeroed scratch buffer the dispatcher hands to the text operations.
constexpr size_t kScratchSize = 256;
/// Characters of a parameter name, label or display sent to the host.
constexpr size_t kParamTextLen = 31;

/// Copies at most maxChars characters of src and a NUL into dst (maxChars + 1 bytes).
inline void copyOut(char* dst, const char* src, size_t maxChars) {
    size_t n = 0;
    while (n < maxChars && src[n]) ++n;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

/// Copies a host string of unknown length into a kScratchSize buffer, reading
/// at most maxChars characters of it.
inline void copyIn(char* dst, const char* src, size_t maxChars) {
    if (maxChars >= kScratchSize) maxChars = kScratchSize - 1;
    copyOut(dst, src, maxChars);
}

}  // namespace vststrings
