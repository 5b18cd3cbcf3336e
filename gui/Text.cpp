// Anti-aliased text with the embedded TrueType face (stb_truetype), glyphs
// cached per pixel size.
#include <cmath>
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

extern const uint8_t kEmbeddedFontData[];
extern const size_t kEmbeddedFontSize;

namespace {

struct Glyph {
    int32_t width = 0, height = 0, xoff = 0, yoff = 0;
    float advance = 0.0f;
    int glyphIndex = 0;
    std::vector<uint8_t> bitmap;
};

class FaceCache {
public:
    static FaceCache& instance() {
        static FaceCache cache;
        return cache;
    }
    bool ok() const { return ok_; }
    std::mutex mutex;

    float scale(int32_t pixelSize) { return stbtt_ScaleForPixelHeight(&info_, float(pixelSize)); }

    const Glyph& glyph(uint32_t codepoint, int32_t pixelSize) {
        uint64_t key = (uint64_t(uint32_t(pixelSize)) << 32) | codepoint;
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        float s = scale(pixelSize);
        g.glyphIndex = stbtt_FindGlyphIndex(&info_, int(codepoint));
        if (g.glyphIndex == 0 && codepoint != '?') g.glyphIndex = stbtt_FindGlyphIndex(&info_, '?');
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info_, g.glyphIndex, &adv, &lsb);
        g.advance = adv * s;
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&info_, g.glyphIndex, s, s, &x0, &y0, &x1, &y1);
        g.width = x1 - x0;
        g.height = y1 - y0;
        g.xoff = x0;
        g.yoff = y0;
        if (g.width > 0 && g.height > 0) {
            g.bitmap.assign(size_t(g.width) * size_t(g.height), 0);
            stbtt_MakeGlyphBitmap(&info_, g.bitmap.data(), g.width, g.height, g.width, s, s, g.glyphIndex);
        }
        return glyphs_.emplace(key, std::move(g)).first->second;
    }

    float kern(int a, int b, int32_t pixelSize) {
        return stbtt_GetGlyphKernAdvance(&info_, a, b) * scale(pixelSize);
    }

    void metrics(int32_t pixelSize, int32_t& ascent, int32_t& descent) {
        int a, d, gap;
        stbtt_GetFontVMetrics(&info_, &a, &d, &gap);
        float s = scale(pixelSize);
        ascent = int32_t(std::lround(a * s));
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
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c >= 0xF5) extra = 0;
        bool good = extra > 0;
        for (int i = 1; good && i <= extra; ++i) good = (p[i] & 0xC0) == 0x80;
        if (good) {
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
    int32_t width = stringWidth(s, pixelSize);
    std::lock_guard<std::mutex> lock(face.mutex);
    int32_t ascent, descent;
    face.metrics(pixelSize, ascent, descent);
    float x = float(r.left);
    if (align == kCenterText)
        x = r.left + (r.width() - width) / 2.0f;
    else if (align == kRightText)
        x = float(r.right - width);
    int32_t baseline = r.top + (r.height() - (ascent + descent)) / 2 + ascent;
    CRect area = r;
    area.bound(clip);
    int prev = 0;
    for (uint32_t ch : decode(s)) {
        const Glyph& g = face.glyph(ch, pixelSize);
        if (prev) x += face.kern(prev, g.glyphIndex, pixelSize);
        if (!g.bitmap.empty())
            surface.blendMask(g.bitmap.data(), g.width, g.height, g.width, int32_t(std::lround(x)) + g.xoff,
                              baseline + g.yoff, c, area);
        x += g.advance;
        prev = g.glyphIndex;
    }
}

}  // namespace text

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
