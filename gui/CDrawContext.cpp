/*
 * Holds the drawing state (pen, colours, line width, font, clip) and passes it with each shape to
 * the surface, then reports the shape's area, cut to the clip, to the frame as damage. Either
 * pointer may be null: without a surface nothing is drawn and the clip is empty, and without a
 * frame no damage is reported and the mouse reads as a default point with no buttons.
 */
#include "gui/CDrawContext.h"

#include "gui/CFrame.h"
#include "gui/Surface.h"

CDrawContext::CDrawContext(CFrame* frame, Surface* surface) : frame_(frame), surface_(surface) {
    resetClipRect();
    fontSize_ = fontPixelSize(font_);
}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setFont(CFont font, CCoord size, int32_t style) {
    font_ = font;
    // A size of 0 or less selects the font's own pixel size.
    fontSize_ = size > 0 ? size : fontPixelSize(font);
}

// Replaces the previous clip rather than narrowing it, and cuts the new one to the surface.
void CDrawContext::setClipRect(const CRect& clip) {
    clip_ = clip;
    if (surface_) clip_.bound(surface_->bounds());
}

void CDrawContext::resetClipRect() { clip_ = surface_ ? surface_->bounds() : CRect(); }

void CDrawContext::damage(const CRect& r) {
    if (!frame_) return;
    CRect d = r;
    d.bound(clip_);
    frame_->addDamage(d);
}

void CDrawContext::lineTo(const CPoint& p) {
    drawLine(pen_, p);
    // The pen moves even when there is no surface, so a chain of lineTo() calls keeps its
    // position.
    pen_ = p;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
    if (!surface_) return;
    surface_->drawLine(from, to, frameColor_, lineWidth_, clip_);
    // Grows the box by the line width on each side, plus one because right and bottom edges lie
    // outside a rectangle. A line of width 1 from (10, 20) to (30, 20) damages (9, 19, 32, 22).
    CCoord w = lineWidth_;
    damage(CRect(std::min(from.h, to.h) - w, std::min(from.v, to.v) - w, std::max(from.h, to.h) + w + 1,
                 std::max(from.v, to.v) + w + 1));
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& c) {
    if (!surface_) return;
    surface_->fillRect(CRect(p.h, p.v, p.h + 1, p.v + 1), c, clip_);
    damage(CRect(p.h, p.v, p.h + 1, p.v + 1));
}

void CDrawContext::drawRect(const CRect& r) {
    if (!surface_) return;
    surface_->frameRect(r, frameColor_, lineWidth_, clip_);
    damage(r);
}

void CDrawContext::fillRect(const CRect& r) {
    if (!surface_) return;
    surface_->fillRect(r, fillColor_, clip_);
    damage(r);
}

void CDrawContext::drawEllipse(const CRect& r) {
    if (!surface_) return;
    surface_->frameEllipse(r, frameColor_, clip_);
    damage(r);
}

void CDrawContext::fillEllipse(const CRect& r) {
    if (!surface_) return;
    surface_->fillEllipse(r, fillColor_, clip_);
    damage(r);
}

void CDrawContext::drawString(const char* str, const CRect& r, bool opaque, CHoriTxtAlign align) {
    if (!surface_ || !str) return;
    // The background goes first, or it would cover the text.
    if (opaque) surface_->fillRect(r, fillColor_, clip_);
    text::drawString(*surface_, str, r, fontSize_, fontColor_, align, clip_);
    damage(r);
}

CCoord CDrawContext::getStringWidth(const char* str) const { return text::stringWidth(str, fontSize_); }

void CDrawContext::getMouseLocation(CPoint& where) const {
    if (frame_)
        frame_->getCurrentMouseLocation(where);
    else
        where = CPoint();
}

int32_t CDrawContext::getMouseButtons() const { return frame_ ? frame_->getCurrentMouseButtons() : 0; }
