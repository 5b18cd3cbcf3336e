/*
 * Software drawing on a row-major buffer of 32-bit pixels, alpha in the top byte, then red, green
 * and blue. Shapes, copies and masks are first cut to the caller's clip and the surface bounds,
 * and only then are pixels indexed without further checks. Opaque fills and copies store pixels
 * directly, while translucent or partly covered ones go through blendPixel(). Frames and lines are
 * built from fillRect() and so inherit its clipping. The finished buffer can be saved as a PNG.
 */
#include "gui/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// The result may be empty; callers test isEmpty() before they index pixels, since an empty
// rectangle can lie outside the buffer.
CRect clipped(const CRect& r, const CRect& clip, const CRect& bounds) {
    CRect c = r;
    c.bound(clip);
    c.bound(bounds);
    return c;
}

// Divides by 255 without a division, rounding down, exact for products of two bytes: 65025 gives
// (65025 + 1 + 254) >> 8 = 255, and 254 gives 0.
inline uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

}  // namespace

Surface::Surface(int32_t width, int32_t height, uint32_t fill) { resize(width, height, fill); }

// Discards the old contents: every pixel becomes `fill`, even when the size stays the same.
// Negative sizes become 0, which leaves an empty buffer that the drawing calls skip because
// bounds() is then empty.
void Surface::resize(int32_t width, int32_t height, uint32_t fill) {
    width_ = std::max<int32_t>(0, width);
    height_ = std::max<int32_t>(0, height);
    pixels_.assign(size_t(width_) * size_t(height_), fill);
}

uint32_t Surface::pixel(int32_t x, int32_t y) const {
    // Outside the surface reads as 0, fully transparent black.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

// Source-over blending of a straight-alpha colour with extra coverage 0..255.
void Surface::blendPixel(uint32_t& dst, uint32_t argb, uint32_t coverage) {
    // Colour alpha and coverage multiply: alpha 128 at coverage 127 gives 16256 / 255 = 63. Only
    // 255 with 255 reaches the opaque shortcut below.
    uint32_t a = div255((argb >> 24) * coverage);
    if (a == 0) return;
    if (a >= 255) {
        dst = argb | 0xFF000000u;
        return;
    }
    uint32_t inv = 255 - a;
    uint32_t dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF, da = dst >> 24;
    uint32_t sr = (argb >> 16) & 0xFF, sg = (argb >> 8) & 0xFF, sb = argb & 0xFF;
    // The weights a and inv add up to 255, so each sum stays within 255 * 255, the range div255()
    // is exact for. For the same reason outA cannot exceed 255 and spill out of its byte.
    uint32_t r = div255(sr * a + dr * inv);
    uint32_t g = div255(sg * a + dg * inv);
    uint32_t b = div255(sb * a + db * inv);
    uint32_t outA = a + div255(da * inv);
    dst = (outA << 24) | (r << 16) | (g << 8) | b;
}

void Surface::fillRect(const CRect& r, const CColor& c, const CRect& clip) {
    CRect d = clipped(r, clip, bounds());
    if (d.isEmpty()) return;
    uint32_t argb = packColor(c);
    for (int32_t y = d.top; y < d.bottom; ++y) {
        uint32_t* row = &pixels_[size_t(y) * size_t(width_)];
        // An opaque colour replaces what is there, so the row is filled without reading it.
        if (c.unused == 255) {
            std::fill(row + d.left, row + d.right, argb);
        } else {
            for (int32_t x = d.left; x < d.right; ++x) blendPixel(row[x], argb, 255);
        }
    }
}

void Surface::frameRect(const CRect& r, const CColor& c, int32_t lineWidth, const CRect& clip) {
    if (r.isEmpty()) return;
    int32_t w = std::max<int32_t>(1, lineWidth);
    // Keeps a thick line from growing far past the middle: a 10 x 4 rectangle allows at most 4 / 2
    // + 1 = 3 pixels.
    w = std::min<int32_t>(w, std::min(r.width(), r.height()) / 2 + 1);
    fillRect(CRect(r.left, r.top, r.right, std::min(r.bottom, r.top + w)), c, clip);
    fillRect(CRect(r.left, std::max(r.top, r.bottom - w), r.right, r.bottom), c, clip);
    // The side strips start below the top strip and end above the bottom one, so a translucent
    // colour is not blended twice in the corners. When the line is too thick for that, they come
    // out empty and fillRect() ignores them.
    fillRect(CRect(r.left, r.top + w, std::min(r.right, r.left + w), r.bottom - w), c, clip);
    fillRect(CRect(std::max(r.left, r.right - w), r.top + w, r.right, r.bottom - w), c, clip);
}

void Surface::drawLine(CPoint from, CPoint to, const CColor& c, int32_t lineWidth, const CRect& clip) {
    // Bresenham over the pixel centres, each point a square of the line width.
    int32_t w = std::max<int32_t>(1, lineWidth);
    // An odd width is centred on the point (3 reaches one pixel to each side); an even one extends
    // further right and down (2 covers the point and the next pixel).
    int32_t half = (w - 1) / 2;
    // dy is kept negative, so err = dx + dy balances the two axes. 64-bit values keep the
    // differences of far apart coordinates from overflowing.
    int64_t dx = std::llabs(int64_t(to.h) - from.h), dy = -std::llabs(int64_t(to.v) - from.v);
    int32_t sx = from.h < to.h ? 1 : -1, sy = from.v < to.v ? 1 : -1;
    int64_t err = dx + dy;
    CPoint p = from;
    // Bound the walk: a line far outside the surface is still finite.
    for (int64_t guard = 0; guard <= dx - dy + 1; ++guard) {
        fillRect(CRect(p.h - half, p.v - half, p.h - half + w, p.v - half + w), c, clip);
        if (p == to) break;
        // Both tests use the same e2, taken before err changes, so one pass can step on both axes.
        // From (0,0) to (4,3) the points are (0,0), (1,1), (2,2), (3,2), (4,3).
        int64_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; p.h += sx; }
        if (e2 <= dx) { err += dx; p.v += sy; }
    }
}

void Surface::fillEllipse(const CRect& r, const CColor& c, const CRect& clip) {
    CRect d = clipped(r, clip, bounds());
    if (d.isEmpty()) return;
    // Centre and radii come from the unclipped rectangle, so clipping cuts the ellipse instead of
    // squeezing it. The radii are above zero here, because an empty `r` has already returned.
    double cx = (r.left + r.right) * 0.5, cy = (r.top + r.bottom) * 0.5;
    double rx = r.width() * 0.5, ry = r.height() * 0.5;
    uint32_t argb = packColor(c);
    for (int32_t y = d.top; y < d.bottom; ++y) {
        for (int32_t x = d.left; x < d.right; ++x) {
            // 4x4 supersampling for a smooth edge.
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    double px = (x + (sx + 0.5) / 4 - cx) / rx, py = (y + (sy + 0.5) / 4 - cy) / ry;
                    inside += (px * px + py * py <= 1.0);
                }
            // Of the 16 samples, 8 inside give coverage 127 and all 16 give 255.
            if (inside) blendPixel(pixels_[size_t(y) * size_t(width_) + size_t(x)], argb, uint32_t(inside * 255 / 16));
        }
    }
}

void Surface::frameEllipse(const CRect& r, const CColor& c, const CRect& clip) {
    CRect d = clipped(r, clip, bounds());
    if (d.isEmpty()) return;
    double cx = (r.left + r.right) * 0.5, cy = (r.top + r.bottom) * 0.5;
    double rx = r.width() * 0.5, ry = r.height() * 0.5;
    uint32_t argb = packColor(c);
    for (int32_t y = d.top; y < d.bottom; ++y) {
        for (int32_t x = d.left; x < d.right; ++x) {
            int inOuter = 0, inInner = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    double ox = x + (sx + 0.5) / 4 - cx, oy = y + (sy + 0.5) / 4 - cy;
                    double po = (ox / rx) * (ox / rx) + (oy / ry) * (oy / ry);
                    // The inner ellipse has both radii one pixel shorter, which leaves a ring
                    // about one pixel wide. With a radius of 1 or less there is no inner ellipse:
                    // 2.0 counts as outside, and the shape is drawn filled.
                    double irx = std::max(0.0, rx - 1), iry = std::max(0.0, ry - 1);
                    double pi = irx > 0 && iry > 0 ? (ox / irx) * (ox / irx) + (oy / iry) * (oy / iry) : 2.0;
                    inOuter += po <= 1.0;
                    inInner += pi <= 1.0;
                }
            // Samples in the ring: 16 in the outer and 10 in the inner ellipse leave 6, coverage
            // 95.
            int cov = inOuter - inInner;
            if (cov > 0) blendPixel(pixels_[size_t(y) * size_t(width_) + size_t(x)], argb, uint32_t(cov * 255 / 16));
        }
    }
}

// Copies unscaled, with source pixel (srcX, srcY) landing on the top left of `dest`. Parts of
// `dest` that the source does not reach stay untouched. `alpha` fades the whole image, and the
// stride counts pixels, not bytes.
void Surface::blit(const PixelView& src, int32_t srcX, int32_t srcY, const CRect& dest, const CRect& clip,
                   uint8_t alpha) {
    if (!src.pixels || src.width <= 0 || src.height <= 0) return;
    // The source rectangle limits the destination too.
    CRect srcArea(dest.left - srcX, dest.top - srcY, dest.left - srcX + src.width, dest.top - srcY + src.height);
    // srcArea is the whole source laid out in surface coordinates: dest.left 100, srcX 20 and
    // width 64 give columns 80 to 144. Cutting to it keeps the reads below inside the source, also
    // for a negative srcX.
    CRect d = clipped(dest, clip, bounds());
    d.bound(srcArea);
    if (d.isEmpty()) return;
    for (int32_t y = d.top; y < d.bottom; ++y) {
        const uint32_t* s = src.pixels + size_t(y - dest.top + srcY) * size_t(src.stride);
        uint32_t* row = &pixels_[size_t(y) * size_t(width_)];
        for (int32_t x = d.left; x < d.right; ++x) {
            uint32_t p = s[x - dest.left + srcX];
            if (alpha == 255 && (p >> 24) == 255)
                row[x] = p;
            else
                blendPixel(row[x], p, alpha);
        }
    }
}

namespace {

/// The source pixels (relative to the source rectangle) one destination
/// pixel reads along one axis, and their weights (summing to 1).
struct Taps {
    int32_t first = 0;
    int32_t count = 0;
    float weight[8] = {};
};

// One entry per destination pixel along one axis; blitScaled() calls it for columns and for rows
// and multiplies the weights. When either length is not positive, the entries keep a count of 0.
std::vector<Taps> axisTaps(int32_t sourceLength, int32_t destLength) {
    std::vector<Taps> taps(size_t(std::max(0, destLength)));
    if (sourceLength <= 0 || destLength <= 0) return taps;
    const double ratio = double(sourceLength) / double(destLength);
    for (int32_t i = 0; i < destLength; ++i) {
        Taps& t = taps[size_t(i)];
        if (ratio > 1.0) {
            // Drawn down: the average of the source span the pixel covers
            // (at most 7 source pixels, i.e. drawn down up to 6 times).
            const double a = i * ratio, b = std::min<double>(sourceLength, (i + 1) * ratio);
            t.first = int32_t(std::floor(a));
            const int32_t last = std::min<int32_t>(sourceLength - 1, int32_t(std::ceil(b)) - 1);
            // Limited to the size of the weight array; in a stronger reduction the end of the span
            // is left out, and dividing by the sum below still brings the weights to 1.
            t.count = std::min<int32_t>(8, last - t.first + 1);
            double sum = 0.0;
            for (int32_t k = 0; k < t.count; ++k) {
                // Each weight is the overlap of a source pixel with the span. From 10 to 4 pixels,
                // i = 1 covers 2.5 to 5: pixels 2, 3, 4 overlap by 0.5, 1, 1 and weigh 0.2, 0.4,
                // 0.4.
                const double lo = std::max<double>(a, t.first + k), hi = std::min<double>(b, t.first + k + 1);
                t.weight[k] = float(std::max(0.0, hi - lo));
                sum += t.weight[k];
            }
            for (int32_t k = 0; k < t.count; ++k) t.weight[k] = sum > 0.0 ? float(t.weight[k] / sum) : 0.0f;
        } else {
            // Drawn up: bilinear between the two nearest source centres.
            double c = (i + 0.5) * ratio - 0.5;
            // Near the ends the centre falls outside the source and is held at the edge pixel.
            // From 4 to 8 pixels, i = 0 gives -0.25, so 0, while i = 3 gives 1.25: pixel 1 weighs
            // 0.75 and pixel 2 weighs 0.25.
            c = std::max(0.0, std::min<double>(c, sourceLength - 1));
            t.first = int32_t(std::floor(c));
            const float f = float(c - t.first);
            if (f > 0.0f && t.first + 1 < sourceLength) {
                t.count = 2;
                t.weight[0] = 1.0f - f;
                t.weight[1] = f;
            } else {
                t.count = 1;
                t.weight[0] = 1.0f;
            }
        }
    }
    return taps;
}

}  // namespace

void Surface::blitScaled(const PixelView& src, const CRect& source, const CRect& dest, const CRect& clip,
                         uint8_t alpha) {
    if (!src.pixels || src.width <= 0 || src.height <= 0) return;
    CRect from = source;
    from.bound(CRect(0, 0, src.width, src.height));
    // Unlike blit(), a source rectangle reaching outside the image draws nothing: trimming it
    // would change the scale.
    if (from != source || from.isEmpty() || dest.isEmpty()) return;
    CRect d = clipped(dest, clip, bounds());
    if (d.isEmpty()) return;
    // Computed for the full destination rather than the clipped part, so redrawing a small area
    // gives the same pixels as drawing it all.
    const std::vector<Taps> xs = axisTaps(source.width(), dest.width());
    const std::vector<Taps> ys = axisTaps(source.height(), dest.height());
    for (int32_t y = d.top; y < d.bottom; ++y) {
        const Taps& ty = ys[size_t(y - dest.top)];
        uint32_t* row = &pixels_[size_t(y) * size_t(width_)];
        for (int32_t x = d.left; x < d.right; ++x) {
            const Taps& tx = xs[size_t(x - dest.left)];
            // Weighted by alpha, so transparent pixels lend no colour.
            float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
            for (int32_t j = 0; j < ty.count; ++j) {
                const uint32_t* s = src.pixels + size_t(source.top + ty.first + j) * size_t(src.stride) +
                                    size_t(source.left + tx.first);
                for (int32_t i = 0; i < tx.count; ++i) {
                    const uint32_t p = s[i];
                    const float w = ty.weight[j] * tx.weight[i] * float(p >> 24);
                    a += w;
                    r += w * float((p >> 16) & 0xFF);
                    g += w * float((p >> 8) & 0xFF);
                    b += w * float(p & 0xFF);
                }
            }
            // Would round to alpha 0; leaving here also avoids dividing by zero below.
            if (a < 0.5f) continue;
            const uint32_t outA = uint32_t(std::min(255.0f, a + 0.5f));
            // Dividing by `a` undoes the alpha weighting: opaque red and a transparent pixel in
            // equal parts give a = 127.5, so full red at alpha 128.
            const uint32_t p = (outA << 24) | (uint32_t(r / a + 0.5f) << 16) | (uint32_t(g / a + 0.5f) << 8) |
                               uint32_t(b / a + 0.5f);
            if (alpha == 255 && outA == 255)
                row[x] = p;
            else
                blendPixel(row[x], p, alpha);
        }
    }
}

// Paints one colour through a mask of coverage bytes whose top left lies at (x, y). The stride
// counts bytes. Clipping to the mask's own rectangle keeps the reads inside it when it hangs over
// an edge.
void Surface::blendMask(const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, int32_t maskStride, int32_t x,
                        int32_t y, const CColor& c, const CRect& clip) {
    CRect d = clipped(CRect(x, y, x + maskWidth, y + maskHeight), clip, bounds());
    if (d.isEmpty()) return;
    uint32_t argb = packColor(c);
    for (int32_t py = d.top; py < d.bottom; ++py) {
        const uint8_t* m = mask + size_t(py - y) * size_t(maskStride);
        uint32_t* row = &pixels_[size_t(py) * size_t(width_)];
        for (int32_t px = d.left; px < d.right; ++px) {
            uint8_t cov = m[px - x];
            if (cov) blendPixel(row[px], argb, cov);
        }
    }
}

bool Surface::writePng(const std::string& path) const { return writePng(path, bounds()); }

// Saves the part of `area` inside the surface; false when nothing is left of it, the path is empty
// or writing fails.
bool Surface::writePng(const std::string& path, const CRect& area) const {
    CRect a = area;
    a.bound(bounds());
    if (a.isEmpty() || path.empty()) return false;
    std::vector<uint8_t> rgba(size_t(a.width()) * size_t(a.height()) * 4);
    size_t i = 0;
    for (int32_t y = a.top; y < a.bottom; ++y)
        for (int32_t x = a.left; x < a.right; ++x) {
            uint32_t p = pixels_[size_t(y) * size_t(width_) + size_t(x)];
            // PNG wants the bytes as red, green, blue, alpha with straight alpha, so the channels
            // are only reordered.
            rgba[i++] = uint8_t(p >> 16);
            rgba[i++] = uint8_t(p >> 8);
            rgba[i++] = uint8_t(p);
            rgba[i++] = uint8_t(p >> 24);
        }
    return stbi_write_png(path.c_str(), a.width(), a.height(), 4, rgba.data(), a.width() * 4) != 0;
}
