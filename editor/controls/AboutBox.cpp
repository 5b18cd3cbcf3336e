/*
 * Paints the about box: nothing while the value is zero, otherwise the splash picture first and
 * the text lines over it, closed by the fixed credit line.
 */
#include "editor/controls/AboutBox.h"

AboutBox::AboutBox(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* picture,
                   const CRect& toDisplay, const CPoint& offset, const CPoint& textOrigin)
    : CSplashScreen(size, listener, tag, picture, toDisplay, offset), textOrigin_(textOrigin) {}

void AboutBox::draw(CDrawContext* context) {
    if (value_ == 0.0f) {
        setDirty(false);
        return;
    }
    CSplashScreen::draw(context);
    if (!background_) {
        context->setFillColor(CColor{240, 240, 240, 255});
        context->fillRect(size_);
    }
    const CCoord step = textOrigin_.v;
    CRect line(toDisplay_.left + textOrigin_.h, toDisplay_.top + textOrigin_.v, 0, 0);
    line.setWidth(size_.width());
    line.setHeight(100);
    context->setFont(kNormalFontSmall);
    context->setFontColor(kBlackCColor);
    for (const std::string& text : lines_) {
        context->drawString(text.c_str(), line, false, kCenterText);
        line.offset(0, step);
    }
    // The loop has already stepped past the last line, so this second step leaves one empty row:
    // with a step of 20 and lines at 20 and 40, the credit goes to 80.
    line.offset(0, step);
    context->drawString(kCreditLine, line, false, kCenterText);
    setDirty(false);
}
