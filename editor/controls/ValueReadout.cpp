/*
 * Shows a small text box next to the control it serves. showFor ties it to a control and an editor
 * area, and setText changes the text while it is tied; both use resizeToText, which measures the
 * text, asks place for a rectangle and moves the view there. hide unties it, and from then on
 * setText and draw do nothing until the next showFor.
 */
#include "editor/controls/ValueReadout.h"

#include <algorithm>

namespace {
constexpr int32_t kTextSize = 11;
constexpr int32_t kHeight = 17;
constexpr int32_t kGap = 3;
}  // namespace

ValueReadout::ValueReadout() : CView(CRect()) {
    // The box can lie over other controls, so it must not take their clicks.
    setMouseEnabled(false);
    setVisible(false);
}

void ValueReadout::setColours(const CColor& ink, const CColor& paper, const CColor& edge) {
    ink_ = ink;
    // The paper is forced opaque, so the editor does not show through behind the text.
    paper_ = CColor{paper.red, paper.green, paper.blue, 255};
    edge_ = edge;
    setDirty(true);
}

CRect ValueReadout::place(const CRect& target, int32_t width, int32_t height, const CRect& area) {
    const int32_t cx = (target.left + target.right) / 2;
    // The area's left edge is applied last, so a box wider than the area starts there and runs
    // over on the right.
    auto fitH = [&](int32_t left) { return std::max(area.left, std::min(left, area.right - width)); };
    auto fitV = [&](int32_t top) { return std::max(area.top, std::min(top, area.bottom - height)); };
    // Above the target is tried first, then below, then right, with left as the last resort. For a
    // target from (100, 50) to (140, 90), a 60 by 17 box and an area starting at (0, 0) and 400
    // wide, the top is 50 - 3 - 17 = 30 and the box spans (90, 30) to (150, 47).
    if (target.top - kGap - height >= area.top) {
        const int32_t left = fitH(cx - width / 2);
        return CRect(left, target.top - kGap - height, left + width, target.top - kGap);
    }
    if (target.bottom + kGap + height <= area.bottom) {
        const int32_t left = fitH(cx - width / 2);
        return CRect(left, target.bottom + kGap, left + width, target.bottom + kGap + height);
    }
    const int32_t top = fitV((target.top + target.bottom) / 2 - height / 2);
    if (target.right + kGap + width <= area.right)
        return CRect(target.right + kGap, top, target.right + kGap + width, top + height);
    const int32_t left = std::max(area.left, target.left - kGap - width);
    return CRect(left, top, left + width, top + height);
}

void ValueReadout::showFor(CControl* control, const std::string& text, const CRect& editorArea) {
    // Coming back from hidden counts as a move, so the position is worked out again even for the
    // same control and text.
    const bool moved = control != control_ || !isVisible();
    control_ = control;
    area_ = editorArea;
    if (moved || text != text_) {
        text_ = text;
        resizeToText();
    }
    if (!isVisible()) setVisible(true);
}

void ValueReadout::setText(const std::string& text) {
    if (!control_ || text == text_) return;
    text_ = text;
    resizeToText();
}

void ValueReadout::resizeToText() {
    if (!control_) return;
    const int32_t width = text::stringWidth(text_.c_str(), kTextSize) + 10;
    const CRect r = place(control_->getViewSize(), width, kHeight, area_);
    // The old rectangle is invalidated before the move and the new one after it; otherwise the box
    // would leave its old image behind.
    if (CFrame* f = getFrame()) f->invalidRect(size_);
    setViewSize(r);
    setMouseableArea(r);
    if (CFrame* f = getFrame()) f->invalidRect(size_);
    setDirty(true);
}

void ValueReadout::hide() {
    if (!isVisible() && !control_) return;
    control_ = nullptr;
    setVisible(false);
}

void ValueReadout::draw(CDrawContext* context) {
    if (!context || !control_) return;
    context->setFillColor(paper_);
    context->fillRect(size_);
    context->setFrameColor(edge_);
    context->setLineWidth(1);
    context->drawRect(size_);
    context->setFont(kNormalFontSmall, kTextSize);
    context->setFontColor(ink_);
    context->drawString(text_.c_str(), size_, false, kCenterText);
    setDirty(false);
}
