/*
 * Turns drawing calls in frame pixels into scaled and clipped calls on the surface, each followed
 * by a damage record for the frame to present. Rectangles are scaled edge by edge, not by origin
 * and size, so two that share an edge in frame pixels still share it at every zoom. The clip is
 * kept in frame pixels and converted at each call. Without a surface nothing is drawn, and without
 * a frame no damage is recorded.
 */
#include "gui/CDrawContext.h"

#include <cmath>

#include "gui/CBitmap.h"
#include "gui/CFrame.h"
#include "gui/Surface.h"

CDrawContext::CDrawContext(CFrame* frame, Surface* surface) : frame_(frame), surface_(surface) {
    resetClipRect();
    fontSize_ = fontPixelSize(font_);
}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setScale(double scale) {
    scale_ = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    // The frame bounds depend on the scale, so the old clip would no longer fit. A caller
    // therefore sets its own clip after the scale.
    resetClipRect();
}

CCoord CDrawContext::toSurface(CCoord v) const {
    if (scale_ == 1.0) return v;
    // Rounds halves up, below zero too: at scale 1.5, 3 gives floor(5.0) = 5 and -1 gives
    // floor(-1.0) = -1. CFrame::fromWindow inverts exactly this rounding, so the two must change
    // together.
    return CCoord(std::floor(double(v) * scale_ + 0.5));
}

CRect CDrawContext::toSurface(const CRect& r) const {
    return CRect(toSurface(r.left), toSurface(r.top), toSurface(r.right), toSurface(r.bottom));
}

CRect CDrawContext::surfaceClip() const {
    CRect c = toSurface(clip_);
    // frameBounds() rounds up, so the scaled clip can reach past the surface: a width of 101 at
    // scale 2 gives 51 frame pixels, which map back to 102.
    if (surface_) c.bound(surface_->bounds());
    return c;
}

CCoord CDrawContext::surfaceFontSize() const { return std::max<CCoord>(1, toSurface(fontSize_)); }

CCoord CDrawContext::surfaceLineWidth() const { return std::max<CCoord>(1, toSurface(lineWidth_)); }

CPoint CDrawContext::linePoint(const CPoint& p, CCoord width) const {
    // Surface::drawLine centres a square of the width on the point: shift it
    // so the square starts where the frame pixel does.
    return CPoint(toSurface(p.h) + (width - 1) / 2, toSurface(p.v) + (width - 1) / 2);
}

void CDrawContext::setFont(CFont font, CCoord size, int32_t style) {
    font_ = font;
    fontSize_ = size > 0 ? size : fontPixelSize(font);
}

CRect CDrawContext::frameBounds() const {
    if (!surface_) return CRect();
    // The frame pixels the surface covers.
    return CRect(0, 0, CCoord(std::ceil(surface_->width() / scale_)), CCoord(std::ceil(surface_->height() / scale_)));
}

void CDrawContext::setClipRect(const CRect& clip) {
    clip_ = clip;
    clip_.bound(frameBounds());
}

void CDrawContext::resetClipRect() { clip_ = frameBounds(); }

void CDrawContext::damage(const CRect& r) {
    if (!frame_) return;
    CRect d = toSurface(r);
    // Limited to the clip, so pixels the call could not touch are not presented.
    d.bound(surfaceClip());
    frame_->addDamage(d);
}

void CDrawContext::lineTo(const CPoint& p) {
    drawLine(pen_, p);
    pen_ = p;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
    if (!surface_) return;
    const CCoord width = surfaceLineWidth();
    surface_->drawLine(linePoint(from, width), linePoint(to, width), frameColor_, width, surfaceClip());
    // The line is as wide as a square centred on its points, so the damage grows by the width on
    // each side; the 1 is there because right and bottom edges are exclusive.
    CCoord w = lineWidth_;
    damage(CRect(std::min(from.h, to.h) - w, std::min(from.v, to.v) - w, std::max(from.h, to.h) + w + 1,
                 std::max(from.v, to.v) + w + 1));
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& c) {
    if (!surface_) return;
    const CRect r(p.h, p.v, p.h + 1, p.v + 1);
    surface_->fillRect(toSurface(r), c, surfaceClip());
    damage(r);
}

void CDrawContext::drawRect(const CRect& r) {
    if (!surface_) return;
    surface_->frameRect(toSurface(r), frameColor_, surfaceLineWidth(), surfaceClip());
    damage(r);
}

void CDrawContext::fillRect(const CRect& r) {
    if (!surface_) return;
    surface_->fillRect(toSurface(r), fillColor_, surfaceClip());
    damage(r);
}

void CDrawContext::drawEllipse(const CRect& r) {
    if (!surface_) return;
    surface_->frameEllipse(toSurface(r), frameColor_, surfaceClip());
    damage(r);
}

void CDrawContext::fillEllipse(const CRect& r) {
    if (!surface_) return;
    surface_->fillEllipse(toSurface(r), fillColor_, surfaceClip());
    damage(r);
}

void CDrawContext::drawString(const char* str, const CRect& r, bool opaque, CHoriTxtAlign align) {
    if (!surface_ || !str) return;
    const CRect s = toSurface(r);
    const CRect clip = surfaceClip();
    if (opaque) surface_->fillRect(s, fillColor_, clip);
    // Glyphs rendered at the scaled size, not enlarged: sharp at every zoom.
    text::drawString(*surface_, str, s, surfaceFontSize(), fontColor_, align, clip);
    damage(r);
}

CCoord CDrawContext::getStringWidth(const char* str) const {
    const int32_t width = text::stringWidth(str, surfaceFontSize());
    // Rounded up so the text fits the width returned: 31 surface pixels at scale 1.5 give
    // ceil(20.67) = 21. elide() rounds its room down for the same reason.
    return scale_ == 1.0 ? width : CCoord(std::ceil(width / scale_));
}

std::string CDrawContext::elide(const std::string& text, CCoord width) const {
    return text::elide(text, surfaceFontSize(), CCoord(std::floor(width * scale_)));
}

void CDrawContext::drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& offset, uint8_t alpha) {
    if (!surface_ || !bitmap.isLoaded() || offset.h < 0 || offset.v < 0) return;
    // The destination, limited to where the image reaches.
    CRect d = dest;
    // The image's left edge falls at dest.left - offset.h. With dest from 10 to 60, offset 80 and
    // an image 100 wide, the image spans -70 to 30, so 10 to 30 is drawn.
    d.bound(CRect(dest.left - offset.h, dest.top - offset.v, dest.left - offset.h + bitmap.getWidth(),
                  dest.top - offset.v + bitmap.getHeight()));
    if (d.isEmpty()) return;
    const CRect target = toSurface(d);
    const CRect clip = surfaceClip();
    // Above 100% the 2x image where the bitmap has one, drawn down to the
    // zoom; else the 1x image, drawn up with filtering.
    const bool fine = scale_ > 1.0 && bitmap.hasHighResolution();
    const int32_t k = fine ? 2 : 1;
    const PixelView image = fine ? bitmap.highResolutionView() : bitmap.view();
    // In the same example the source runs from 80 to 100, or from 160 to 200 in the 2x image.
    const CRect source(k * (d.left - dest.left + offset.h), k * (d.top - dest.top + offset.v),
                       k * (d.right - dest.left + offset.h), k * (d.bottom - dest.top + offset.v));
    // Equal sizes need no resampling: the 1x image at scale 1 and the 2x image at scale 2 are
    // copied pixel for pixel.
    if (source.width() == target.width() && source.height() == target.height())
        surface_->blit(image, source.left, source.top, target, clip, alpha);
    else
        surface_->blitScaled(image, source, target, clip, alpha);
    damage(d);
}

void CDrawContext::getMouseLocation(CPoint& where) const {
    if (frame_)
        frame_->getCurrentMouseLocation(where);
    else
        where = CPoint();
}

int32_t CDrawContext::getMouseButtons() const { return frame_ ? frame_->getCurrentMouseButtons() : 0; }
