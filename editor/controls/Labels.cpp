/*
 * Draws fixed texts and a menu that looks like one. TextLabel's drawLabel() paints background and
 * centred text, and the title adds its line after that, while PanelCover skips both and only fills
 * its rectangle. LabelledMenu holds a separate TextLabel for its looks and passes font and size
 * changes on to it.
 */
#include "editor/controls/Labels.h"

#include "editor/controls/ParameterControls.h"

TextLabel::TextLabel(const CRect& size, const char* text, const CColor& textColor, CBitmap* background)
    : CParamDisplay(size, background, kNoTextStyle), textColor_(textColor) {
    setTransparency(true);
    setTextTransparency(true);
    setFont(kNormalFontVerySmall);
    setText(text);
}

void TextLabel::setText(const char* text) {
    text_.assign(text ? text : "");
    // A 300-character text keeps its first 255 characters.
    if (text_.size() > kMaxText) text_.resize(kMaxText);
    setDirty();
}

void TextLabel::drawLabel(CDrawContext* context) {
    drawBackground(context);
    context->setFont(font_);
    context->setFontColor(textColor_);
    context->drawString(text_.c_str(), size_, false, kCenterText);
}

void TextLabel::draw(CDrawContext* context) {
    drawLabel(context);
    setDirty(false);
}

PanelCover::PanelCover(const CRect& size, const CColor& fill) : TextLabel(size, "", fill), fill_(fill) {
    setMouseEnabled(false);
}

void PanelCover::draw(CDrawContext* context) {
    context->setFillColor(fill_);
    context->fillRect(size_);
    setDirty(false);
}

TitleLabel::TitleLabel(const CRect& size, const char* text, const CColor& textColor, CBitmap* background)
    : TextLabel(size, text, textColor, background) {}

void TitleLabel::draw(CDrawContext* context) {
    drawLabel(context);
    context->setFrameColor(textColor_);
    context->setLineWidth(1);
    // Stops one pixel short at each side: a label from 10 to 110 gets a line from 11 to 109.
    context->drawLine(CPoint(size_.left + 1, size_.bottom), CPoint(size_.right - 1, size_.bottom));
    setDirty(false);
}

LabelledMenu::LabelledMenu(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                           const char* text, const CColor& textColor, CBitmap* background, int32_t style)
    : LearnableControl<COptionMenu>(host, size, listener, tag, nullptr, nullptr,
                                    style | kNoTextStyle | kNoDrawStyle),
      label_(new TextLabel(size, text, textColor, background)) {
    label_->setStyle(kNoTextStyle);
    label_->setTextColor(textColor);
}

// Gives up the reference held since construction; the label is not added to a view here.
LabelledMenu::~LabelledMenu() { label_->forget(); }

void LabelledMenu::draw(CDrawContext* context) {
    COptionMenu::draw(context);
    label_->draw(context);
    setDirty(false);
}

void LabelledMenu::setFont(CFont font) {
    COptionMenu::setFont(font);
    label_->setFont(font);
}

// The label draws in its own rectangle, so it must move with the menu or the caption would stay
// behind.
void LabelledMenu::setViewSize(const CRect& r, bool invalidate) {
    COptionMenu::setViewSize(r, invalidate);
    label_->setViewSize(r, invalidate);
}
