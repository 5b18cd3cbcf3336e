/*
 * Keeps one ARGB image, and optionally a second at exactly twice its size, for a draw context to
 * paint. All three draw calls end in the virtual drawAlphaBlend, so an override of that one
 * changes the other two. setImage has to come before setHighResolutionImage, which checks against
 * the 1x size, and a new 1x image drops the old 2x one.
 */
#include "gui/CBitmap.h"

#include "gui/CDrawContext.h"

CBitmap::CBitmap(int32_t resourceId) : resourceId_(resourceId) {}

CBitmap::CBitmap(CCoord width, CCoord height) {
    // The product is taken in 64 bits so it cannot overflow; above 2^26 pixels (8192 x 8192 just
    // passes) the bitmap stays empty.
    if (width > 0 && height > 0 && int64_t(width) * height <= (int64_t(1) << 26))
        setImage(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), 0u));
}

CBitmap::~CBitmap() = default;

void CBitmap::setImage(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
        clearImage();
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    fine_.clear();
}

bool CBitmap::setHighResolutionImage(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
    fine_.clear();
    if (pixels_.empty() || width != 2 * width_ || height != 2 * height_ ||
        pixels.size() != size_t(width) * size_t(height))
        return false;
    fine_ = std::move(pixels);
    return true;
}

void CBitmap::clearImage() {
    width_ = height_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
    fine_.clear();
    fine_.shrink_to_fit();
}

uint32_t CBitmap::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    drawAlphaBlend(context, dest, offset, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    drawAlphaBlend(context, dest, offset, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& dest, const CPoint& offset, uint8_t alpha) {
    if (context) context->drawBitmap(*this, dest, offset, alpha);
}
