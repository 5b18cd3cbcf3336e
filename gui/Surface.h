#pragma once
// The one software renderer: an ARGB pixel surface with clipped primitives.
// Pixels are packed 0xAARRGGBB (little-endian memory order B, G, R, A, which
// is what a 32-bit Windows DIB and a 24-bit X11 TrueColor image both expect).
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiTypes.h"

inline uint32_t packColor(const CColor& c) {
    return (uint32_t(c.unused) << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}
inline CColor unpackColor(uint32_t p) {
    return CColor{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
}

/// A read-only view of ARGB pixels (a bitmap's or a surface's).
struct PixelView {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  ///< pixels per row
};

class Surface {
public:
    Surface() = default;
    Surface(int32_t width, int32_t height, uint32_t fill = 0xFF000000u);

    void resize(int32_t width, int32_t height, uint32_t fill = 0xFF000000u);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    CRect bounds() const { return CRect(0, 0, width_, height_); }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }
    PixelView view() const { return PixelView{pixels_.data(), width_, height_, width_}; }

    /// The pixel at (x, y), 0 outside the surface.
    uint32_t pixel(int32_t x, int32_t y) const;
    CColor color(int32_t x, int32_t y) const { return unpackColor(pixel(x, y)); }

    // Primitives. Every one is clipped to `clip` and to the surface. Colours
    // with a fourth byte below 255 are blended over what is there.
    void fillRect(const CRect& r, const CColor& c, const CRect& clip);
    void frameRect(const CRect& r, const CColor& c, int32_t lineWidth, const CRect& clip);
    void drawLine(CPoint from, CPoint to, const CColor& c, int32_t lineWidth, const CRect& clip);
    void fillEllipse(const CRect& r, const CColor& c, const CRect& clip);
    void frameEllipse(const CRect& r, const CColor& c, const CRect& clip);
    /// Copies the source rectangle (srcX, srcY, dest size) of `src` to `dest`,
    /// alpha-blending every pixel by its own alpha times `alpha` (0..255).
    void blit(const PixelView& src, int32_t srcX, int32_t srcY, const CRect& dest, const CRect& clip,
              uint8_t alpha = 255);
    /// Resamples the rectangle `source` of `src` into `dest`: an area average
    /// where it is drawn down, bilinear where it is drawn up, never reading
    /// outside `source` (a strip's neighbouring frame stays out). Blended as
    /// blit() does.
    void blitScaled(const PixelView& src, const CRect& source, const CRect& dest, const CRect& clip,
                    uint8_t alpha = 255);
    /// Blends a coverage mask (one byte per pixel) in colour `c` at (x, y).
    void blendMask(const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, int32_t maskStride, int32_t x,
                   int32_t y, const CColor& c, const CRect& clip);

    /// Writes the surface (or the rectangle `area` of it) as an RGBA PNG file.
    bool writePng(const std::string& path) const;
    bool writePng(const std::string& path, const CRect& area) const;

private:
    void blendPixel(uint32_t& dst, uint32_t argb, uint32_t coverage);

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

/// Text drawing with the embedded sans-serif face (anti-aliased, UTF-8 with a
/// Latin-1 fallback for bytes that are not UTF-8).
namespace text {
/// Width in pixels of `s` at `pixelSize`.
int32_t stringWidth(const char* s, int32_t pixelSize);
/// Draws `s` inside `r` (vertically centred, horizontally by `align`), clipped
/// to `r` and `clip`.
void drawString(Surface& surface, const char* s, const CRect& r, int32_t pixelSize, const CColor& c,
                CHoriTxtAlign align, const CRect& clip);
/// Ascent and descent (positive) of the face at `pixelSize`.
void metrics(int32_t pixelSize, int32_t& ascent, int32_t& descent);
/// True when the embedded face could be loaded.
bool available();
/// `s` if it fits in `width` pixels, else as much of it as fits followed by
/// an ellipsis (only the ellipsis when nothing else fits).
std::string elide(const std::string& s, int32_t pixelSize, int32_t width);
}  // namespace text
