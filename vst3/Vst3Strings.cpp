/*
 * Converts between UTF-8 strings and zero-terminated UTF-16 arrays. One direction decodes a code
 * point at a time and writes it as one or two units; the other joins surrogate pairs and encodes
 * each point in one to four bytes. Malformed input becomes the replacement character and the
 * conversion goes on.
 */
#include "vst3/Vst3Strings.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// The code point at text[i], advancing i past it.
char32_t decode(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i++);
    if (first < 0x80) return first;
    int extra = 0;
    char32_t point = 0;
    if ((first & 0xE0) == 0xC0) {
        extra = 1;
        point = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        extra = 2;
        point = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        extra = 3;
        point = first & 0x07;
    } else {
        return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC. A
    // byte that does not fit is left unconsumed, so the next call starts with it.
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
        point = (point << 6) | (byte(i++) & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80, whose value 0 is below the two-byte minimum of 0x80,
    // and also surrogates and points past the Unicode range.
    if (point < kSmallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return kReplacement;
    return point;
}

void append(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

void vst3text::copy(vst3::char16* out, size_t capacity, const std::string& text) {
    if (!out || capacity == 0) return;
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t point = decode(text, i);
        const size_t units = point >= 0x10000 ? 2 : 1;
        // Keeps one unit for the zero: with capacity 4 and two units written, a surrogate pair no
        // longer fits and the text ends there.
        if (n + units >= capacity) break;
        if (units == 2) {
            // U+1F600 leaves 0xF600 here, which gives the units D83D and DE00.
            const char32_t v = point - 0x10000;
            out[n++] = static_cast<vst3::char16>(0xD800 + (v >> 10));
            out[n++] = static_cast<vst3::char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<vst3::char16>(point);
        }
    }
    out[n] = 0;
}

std::string vst3text::toUtf8(const vst3::char16* text, size_t capacity) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; i < capacity && text[i]; ++i) {
        const char32_t unit = text[i];
        // A high surrogate in the last slot within capacity has no partner to read, so it counts
        // as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append(out, kReplacement);
        } else {
            append(out, unit);
        }
    }
    return out;
}
