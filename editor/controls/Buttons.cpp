/*
 * Draws captioned two-state buttons and reports tab clicks to the listener. A changed caption,
 * font or colour marks the button dirty, and drawing clears that mark. PageTab adds an outline
 * when it has no bitmap, then lets the captioned button draw the rest.
 */
#include "editor/controls/Buttons.h"

#include "engine/GuiDescription.h"

StepButton::StepButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                       CBitmap* background, const CPoint& offset)
    : CKickButton(size, listener, tag, heightOfOneImage, background, offset) {}

CaptionOnOffButton::CaptionOnOffButton(const CRect& size, CControlListener* listener, int32_t tag,
                                       CBitmap* background, const char* caption)
    : COnOffButton(size, listener, tag, background) {
    setCaption(caption);
}

void CaptionOnOffButton::setCaption(const char* caption) {
    caption_.assign(caption ? caption : "");
    setDirty();
}

void CaptionOnOffButton::draw(CDrawContext* context) {
    if (background_) {
        // A 20-pixel-high button takes its picture from row 0 when off and from row 20 for any
        // other value.
        const CPoint offset(0, value_ == 0.0f ? 0 : size_.height());
        background_->draw(context, size_, offset);
    }
    context->setFont(font_);
    context->setFontColor(fontColor_);
    context->drawString(caption_.c_str(), size_, false, kCenterText);
    setDirty(false);
}

PageTab::PageTab(const CRect& size, CControlListener* listener, CBitmap* background, const char* caption,
                 int32_t page)
    : CaptionOnOffButton(size, listener, kTagNoAction, background, caption), page_(page) {}

void PageTab::draw(CDrawContext* context) {
    if (!background_) {
        context->setFrameColor(frameColor_);
        context->drawRect(size_);
    }
    CaptionOnOffButton::draw(context);
}

// Leaves value_ alone, so the click itself does not toggle the tab. With buttons at -1 and no
// context the click is ignored.
void PageTab::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (buttons == -1) buttons = context ? context->getMouseButtons() : 0;
    if (!(buttons & kLButton)) return;
    if (listener_) listener_->valueChanged(context, this);
}
