#pragma once
// Drawing state over a Surface: colours, font, line width, pen position and a
// clip rectangle. Coordinates are the frame's (logical) pixels; the context
// maps them to the surface's pixels by its scale, the editor's zoom, so views
// draw the same at every size: rectangles by their edges, lines and frames
// with a scaled width, text from the font at the scaled size and bitmaps
// resampled (from their 2x image where they have one). Everything drawn is
// recorded in the frame's damage (surface pixels), which the window backend
// presents.
#include <cstdint>
#include <string>

#include "gui/GuiTypes.h"

class CBitmap;
class CFrame;
class Surface;

class CDrawContext {
public:
    CDrawContext(CFrame* frame, Surface* surface);
    virtual ~CDrawContext();

    CFrame* getFrame() const { return frame_; }
    Surface* getSurface() const { return surface_; }

    /// Surface pixels per frame pixel (1 at 100%, 2 at 200%).
    void setScale(double scale);
    double getScale() const { return scale_; }
    /// A frame coordinate, rectangle or font size in surface pixels.
    CCoord toSurface(CCoord v) const;
    CRect toSurface(const CRect& r) const;

    void setFillColor(const CColor& c) { fillColor_ = c; }
    CColor getFillColor() const { return fillColor_; }
    void setFrameColor(const CColor& c) { frameColor_ = c; }
    CColor getFrameColor() const { return frameColor_; }
    void setFontColor(const CColor& c) { fontColor_ = c; }
    CColor getFontColor() const { return fontColor_; }
    /// size 0 takes the font's standard pixel size.
    void setFont(CFont font, CCoord size = 0, int32_t style = 0);
    CFont getFont() const { return font_; }
    CCoord getFontSize() const { return fontSize_; }
    void setLineWidth(CCoord width) { lineWidth_ = width < 1 ? 1 : width; }
    CCoord getLineWidth() const { return lineWidth_; }

    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const { clip = clip_; return clip; }
    void resetClipRect();

    void moveTo(const CPoint& p) { pen_ = p; }
    void lineTo(const CPoint& p);
    CPoint getPenPosition() const { return pen_; }
    void drawLine(const CPoint& from, const CPoint& to);
    void drawPoint(const CPoint& p, const CColor& c);
    /// The outline of `r` in the frame colour (inside the rectangle).
    void drawRect(const CRect& r);
    /// `r` filled with the fill colour.
    void fillRect(const CRect& r);
    void drawEllipse(const CRect& r);
    void fillEllipse(const CRect& r);

    /// Text in the font colour inside `r`, vertically centred; `opaque` fills
    /// `r` with the fill colour first.
    void drawString(const char* text, const CRect& r, bool opaque = false, CHoriTxtAlign align = kCenterText);
    /// Width in frame pixels of `text` in the current font.
    CCoord getStringWidth(const char* text) const;
    /// `text` as it fits in `width` frame pixels in the current font (ended
    /// by an ellipsis when it does not).
    std::string elide(const std::string& text, CCoord width) const;
    /// Draws the part of `bitmap` that starts at `offset` (frame pixels of
    /// its 1x image) into `dest`, its alpha times `alpha`.
    void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& offset, uint8_t alpha = 255);

    /// Mouse position (frame pixels) and buttons as the backend last saw them.
    void getMouseLocation(CPoint& where) const;
    int32_t getMouseButtons() const;

private:
    void damage(const CRect& r);
    CRect frameBounds() const;
    /// The clip rectangle in surface pixels.
    CRect surfaceClip() const;
    /// The surface pixel that a line through frame pixel `p` starts from.
    CPoint linePoint(const CPoint& p, CCoord width) const;
    CCoord surfaceFontSize() const;
    CCoord surfaceLineWidth() const;

    CFrame* frame_ = nullptr;
    Surface* surface_ = nullptr;
    CColor fillColor_ = kWhiteCColor;
    CColor frameColor_ = kBlackCColor;
    CColor fontColor_ = kBlackCColor;
    CFont font_ = kNormalFont;
    CCoord fontSize_ = 12;
    CCoord lineWidth_ = 1;
    CRect clip_;
    CPoint pen_;
    double scale_ = 1.0;
};
