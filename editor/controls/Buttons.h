#pragma once
// The program step buttons, the captioned on/off button and the page tab.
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

/// The header's tab that shows another page in place of the main page: a
/// click tells the listener, which shows the tab's page. Without a bitmap it
/// is drawn as an outlined caption.
class PageTab : public CaptionOnOffButton {
public:
    PageTab(const CRect& size, CControlListener* listener, CBitmap* background, const char* caption, int32_t page);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    int32_t getPage() const { return page_; }
    void setFrameColor(const CColor& c) { frameColor_ = c; setDirty(); }

private:
    int32_t page_;
    CColor frameColor_ = kBlackCColor;
};
