// Anti-aliased text with the embedded TrueType face (stb_truetype), glyphs
// cached per pixel size.
#include <algorithm>
#include <cmath>
#include <string>
#include <map>
#include <mutex>
#include <vector>

#include "gui/Surface.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Turns strings into anti-aliased text on a Surface, using one embedded font. decode() splits a
// string into code points, and FaceCache supplies their glyphs, rendering one on first use and
// keeping it from then on. stringWidth() and drawString() add up the same advances and kerning, so
// alignment and elide() can rely on the measured width. FaceCache does no locking itself: a caller
// checks ok() first, then holds the mutex while it uses the face.
extern const uint8_t kEmbeddedFontData[];
extern const size_t kEmbeddedFontSize;

namespace {

// Size, offsets and bitmap are in whole pixels, with the offsets counted from the pen position on
// the baseline (y grows downwards). The advance stays fractional so that rounding errors do not
// add up along a string.
struct Glyph {
    int32_t width = 0, height = 0, xoff = 0, yoff = 0;
    float advance = 0.0f;
    int glyphIndex = 0;
    std::vector<uint8_t> bitmap;
};

class FaceCache {
public:
    static constexpr int32_t kSubpixels = 4;
    static FaceCache& instance() {
        static FaceCache cache;
        return cache;
    }
    bool ok() const { return ok_; }
    std::mutex mutex;

    float scale(int32_t pixelSize) { return stbtt_ScaleForPixelHeight(&info_, float(pixelSize)); }

    /// The glyph rendered `subpixel` quarters of a pixel right of a whole
    /// pixel (0..3), so that a string keeps its fractional pen positions.
    const Glyph& glyph(uint32_t codepoint, int32_t pixelSize, int32_t subpixel = 0) {
        // Packs the three inputs into separate bit ranges: code point in bits 0-31, subpixel step
        // in 32-33, size from 34 up. The step must therefore stay within 0..3, or it would run
        // into the size.
        uint64_t key = (uint64_t(uint32_t(pixelSize)) << 34) | (uint64_t(uint32_t(subpixel)) << 32) | codepoint;
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        float s = scale(pixelSize);
        g.glyphIndex = stbtt_FindGlyphIndex(&info_, int(codepoint));
        // Glyph 0 is the font's "missing" glyph, so characters the font lacks are shown as a
        // question mark.
        if (g.glyphIndex == 0 && codepoint != '?') g.glyphIndex = stbtt_FindGlyphIndex(&info_, '?');
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info_, g.glyphIndex, &adv, &lsb);
        g.advance = adv * s;
        const float shift = float(subpixel) / float(kSubpixels);
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBoxSubpixel(&info_, g.glyphIndex, s, s, shift, 0.0f, &x0, &y0, &x1, &y1);
        g.width = x1 - x0;
        g.height = y1 - y0;
        g.xoff = x0;
        g.yoff = y0;
        // A space has an empty box: it keeps its advance but gets no bitmap, and drawString()
        // skips the blending.
        if (g.width > 0 && g.height > 0) {
            g.bitmap.assign(size_t(g.width) * size_t(g.height), 0);
            stbtt_MakeGlyphBitmapSubpixel(&info_, g.bitmap.data(), g.width, g.height, g.width, s, s, shift, 0.0f,
                                          g.glyphIndex);
        }
        // A std::map never moves its nodes and nothing here erases one, so returned references
        // stay valid while more glyphs are added.
        return glyphs_.emplace(key, std::move(g)).first->second;
    }

    // Takes glyph indexes, not code points; the result is in pixels and is added to the pen before
    // the second glyph.
    float kern(int a, int b, int32_t pixelSize) {
        return stbtt_GetGlyphKernAdvance(&info_, a, b) * scale(pixelSize);
    }

    void metrics(int32_t pixelSize, int32_t& ascent, int32_t& descent) {
        int a, d, gap;
        stbtt_GetFontVMetrics(&info_, &a, &d, &gap);
        float s = scale(pixelSize);
        ascent = int32_t(std::lround(a * s));
        // The font stores its descent as a negative number below the baseline; callers get it as a
        // positive one.
        descent = int32_t(std::lround(-d * s));
    }

private:
    FaceCache() {
        ok_ = kEmbeddedFontSize > 0 &&
              stbtt_InitFont(&info_, kEmbeddedFontData, stbtt_GetFontOffsetForIndex(kEmbeddedFontData, 0)) != 0;
    }
    stbtt_fontinfo info_{};
    bool ok_ = false;
    std::map<uint64_t, Glyph> glyphs_;
};

// UTF-8 when well formed, else the byte as a Latin-1 character.
std::vector<uint32_t> decode(const char* s) {
    std::vector<uint32_t> out;
    if (!s) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        uint32_t c = *p;
        // Number of continuation bytes the lead byte calls for. 0xC0 and 0xC1 could only start
        // overlong forms, so they get 0 and fall through to Latin-1, as do stray continuation
        // bytes.
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c >= 0xF5) extra = 0;
        bool good = extra > 0;
        // Stops at the first byte that is not a continuation. The terminating zero is not one
        // either, so a sequence cut short never reads past the end of the string.
        for (int i = 1; good && i <= extra; ++i) good = (p[i] & 0xC0) == 0x80;
        if (good) {
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3
            // extra bytes. E2 80 A6 gives 2, then 0x80, then 0x2026.
            uint32_t v = c & (0x3F >> extra);
            for (int i = 1; i <= extra; ++i) v = (v << 6) | (p[i] & 0x3F);
            out.push_back(v);
            p += extra + 1;
        } else {
            out.push_back(c);
            ++p;
        }
    }
    return out;
}

// Keeps sizes within 4..200, which also bounds the size of the cached bitmaps. Measuring and
// drawing both go through it, so they agree on odd sizes.
int32_t clampSize(int32_t pixelSize) { return pixelSize < 4 ? 4 : pixelSize > 200 ? 200 : pixelSize; }

}  // namespace

namespace text {

bool available() { return FaceCache::instance().ok(); }

void metrics(int32_t pixelSize, int32_t& ascent, int32_t& descent) {
    FaceCache& face = FaceCache::instance();
    ascent = descent = 0;
    if (!face.ok()) return;
    std::lock_guard<std::mutex> lock(face.mutex);
    face.metrics(clampSize(pixelSize), ascent, descent);
}

int32_t stringWidth(const char* s, int32_t pixelSize) {
    FaceCache& face = FaceCache::instance();
    if (!face.ok() || !s) return 0;
    pixelSize = clampSize(pixelSize);
    std::lock_guard<std::mutex> lock(face.mutex);
    float x = 0.0f;
    int prev = 0;
    for (uint32_t c : decode(s)) {
        const Glyph& g = face.glyph(c, pixelSize);
        // Zero means there is no glyph before this one, so the first character gets no kerning.
        if (prev) x += face.kern(prev, g.glyphIndex, pixelSize);
        x += g.advance;
        prev = g.glyphIndex;
    }
    return int32_t(std::ceil(x));
}

void drawString(Surface& surface, const char* s, const CRect& r, int32_t pixelSize, const CColor& c,
                CHoriTxtAlign align, const CRect& clip) {
    FaceCache& face = FaceCache::instance();
    if (!face.ok() || !s || !*s || r.isEmpty()) return;
    pixelSize = clampSize(pixelSize);
    // Must come before the lock: stringWidth() takes the same mutex, and a std::mutex locked twice
    // by one thread would deadlock.
    int32_t width = stringWidth(s, pixelSize);
    std::lock_guard<std::mutex> lock(face.mutex);
    int32_t ascent, descent;
    face.metrics(pixelSize, ascent, descent);
    float x = float(r.left);
    if (align == kCenterText)
        x = r.left + (r.width() - width) / 2.0f;
    else if (align == kRightText)
        x = float(r.right - width);
    // Centres the ascent-plus-descent band. With height 20, ascent 11 and descent 3 the baseline
    // lies (20 - 14) / 2 + 11 = 14 pixels below the top.
    int32_t baseline = r.top + (r.height() - (ascent + descent)) / 2 + ascent;
    CRect area = r;
    area.bound(clip);
    int prev = 0;
    for (uint32_t ch : decode(s)) {
        const Glyph& metricsOnly = face.glyph(ch, pixelSize);
        if (prev) x += face.kern(prev, metricsOnly.glyphIndex, pixelSize);
        // Each glyph at its exact pen position: whole pixels plus a quarter
        // step, so narrow pairs ("rn") keep their gap instead of merging.
        float whole = std::floor(x);
        // Rounding can reach a full pixel: x = 7.9 gives 3.6, rounded to 4, which becomes whole
        // pixel 8 with step 0. Without that carry the step would be out of range for the cache
        // key.
        int32_t quarter = int32_t(std::lround((x - whole) * FaceCache::kSubpixels));
        if (quarter == FaceCache::kSubpixels) {
            whole += 1.0f;
            quarter = 0;
        }
        const Glyph& g = face.glyph(ch, pixelSize, quarter);
        if (!g.bitmap.empty())
            surface.blendMask(g.bitmap.data(), g.width, g.height, g.width, int32_t(whole) + g.xoff,
                              baseline + g.yoff, c, area);
        x += g.advance;
        prev = g.glyphIndex;
    }
}

}  // namespace text

namespace text {

std::string elide(const std::string& s, int32_t pixelSize, int32_t width) {
    if (stringWidth(s.c_str(), pixelSize) <= width) return s;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    const std::vector<uint32_t> points = decode(s.c_str());
    // Byte offsets of the code points, to cut between whole characters.
    std::vector<size_t> starts;
    size_t at = 0;
    for (uint32_t c : points) {
        starts.push_back(at);
        // Length of the code point in UTF-8, so "a", "é", "b" start at bytes 0, 1 and 3.
        at += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    size_t keep = points.size();
    while (keep > 0) {
        // Drops one more character per round, starting with the last: "abc" is tried as "ab", "a"
        // and then nothing, with the ellipsis added before measuring.
        --keep;
        std::string candidate = s.substr(0, std::min(starts[keep], s.size()));
        while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
        candidate += kEllipsis;
        if (stringWidth(candidate.c_str(), pixelSize) <= width) return candidate;
    }
    return kEllipsis;
}

}  // namespace text

// Pixel height for a font constant; values not listed get the normal 12. The native text entry
// field uses it as well.
int32_t fontPixelSize(CFont font) {
    switch (font) {
        case kSystemFont: return 12;
        case kNormalFontVeryBig: return 18;
        case kNormalFontBig: return 14;
        case kNormalFont: return 12;
        case kNormalFontSmall: return 11;
        case kNormalFontSmaller: return 10;
        case kNormalFontVerySmall: return 9;
        case kSymbolFont: return 12;
        default: return 12;
    }
}
