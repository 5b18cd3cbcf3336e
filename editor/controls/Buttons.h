#pragma once
// The program step buttons and the captioned on/off button.
#include <cstdint>
#include <string>

#include "gui/vstgui.h"

/// A push button for the previous / next program: value 1 while pressed.
class StepButton : public CKickButton {
public:
    StepButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
               CBitmap* background, const CPoint& offset = CPoint(0, 0));
};

/// An on/off button that prints a caption over its two-state bitmap (upper
/// half off, lower half on). The caption is drawn with the font and colour
/// set through setFont / setFontColor.
class CaptionOnOffButton : public COnOffButton {
public:
    CaptionOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                       const char* caption);

    void draw(CDrawContext* context) override;
    void setCaption(const char* caption);
    const std::string& getCaption() const { return caption_; }
    void setFont(CFont font) { font_ = font; setDirty(); }
    CFont getFont() const { return font_; }
    void setFontColor(const CColor& c) { fontColor_ = c; setDirty(); }
    CColor getFontColor() const { return fontColor_; }

protected:
    std::string caption_;
    CFont font_ = kNormalFontSmall;
    CColor fontColor_ = kBlackCColor;
};
