#pragma once
// Drawing state over a Surface: colours, font, line width, pen position and a
// clip rectangle. Coordinates are frame pixels. Everything drawn is recorded
// in the frame's damage, which the window backend presents.
#include <cstdint>

#include "gui/GuiTypes.h"

class CFrame;
class Surface;

class CDrawContext {
public:
    CDrawContext(CFrame* frame, Surface* surface);
    virtual ~CDrawContext();

    CFrame* getFrame() const { return frame_; }
    Surface* getSurface() const { return surface_; }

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
    CCoord getStringWidth(const char* text) const;

    /// Mouse position (frame pixels) and buttons as the backend last saw them.
    void getMouseLocation(CPoint& where) const;
    int32_t getMouseButtons() const;

private:
    void damage(const CRect& r);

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
};
