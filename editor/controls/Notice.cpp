/*
 * Shows a message in a box over the dimmed editor. The constructor does the whole layout: it
 * chooses a width, wraps the text to it and takes the height from the number of lines, so draw
 * only paints what is stored. Mouse presses and the closing keys all end in dismiss, which gives
 * up the modal state and leaves the frame.
 */
#include "editor/controls/Notice.h"

#include <algorithm>

namespace {

constexpr int32_t kTextSize = 12;
constexpr int32_t kLineHeight = 16;
constexpr int32_t kPadding = 12;

/// Words of `text` in lines no wider than `width` pixels.
std::vector<std::string> wrap(const std::string& text, int32_t width) {
    std::vector<std::string> lines;
    std::string line, word;
    // Adds the pending word to the line, or starts a new line with it if the joined text would be
    // too wide. An empty line takes any word, so an overlong one stays whole. Runs of spaces
    // shrink to one, because an empty word is skipped.
    auto flushWord = [&] {
        if (word.empty()) return;
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && text::stringWidth(candidate.c_str(), kTextSize) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            flushWord();
            // A newline closes the line even when it is empty, so two in a row leave a blank row.
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            }
        } else {
            word += c;
        }
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

NoticeBox::NoticeBox(const CRect& editorArea, const std::string& text, const CColor& ink, const CColor& paper,
                     const CColor& edge)
    : CView(editorArea), text_(text), ink_(ink), paper_(paper), edge_(edge) {
    // An editor 300 wide gives a box of 276 and text of up to 252; the box stays between 60 and
    // 320.
    const int32_t width = std::max<int32_t>(60, std::min<int32_t>(320, editorArea.width() - 2 * kPadding));
    lines_ = wrap(text, width - 2 * kPadding);
    const int32_t height = int32_t(lines_.size()) * kLineHeight + 2 * kPadding;
    const int32_t left = editorArea.left + (editorArea.width() - width) / 2;
    // A box taller than the editor starts at its top edge, so the first lines stay in view.
    const int32_t top = editorArea.top + std::max<int32_t>(0, (editorArea.height() - height) / 2);
    box_ = CRect(left, top, left + width, top + height);
}

void NoticeBox::draw(CDrawContext* context) {
    if (!context) return;
    // The editor behind the box is dimmed, so the box reads as a message.
    context->setFillColor(CColor{0, 0, 0, 110});
    context->fillRect(size_);
    context->setFillColor(paper_);
    context->fillRect(box_);
    context->setFrameColor(edge_);
    context->setLineWidth(1);
    context->drawRect(box_);
    context->setFont(kNormalFont, kTextSize);
    context->setFontColor(ink_);
    CRect line(box_.left + kPadding, box_.top + kPadding, box_.right - kPadding, box_.top + kPadding + kLineHeight);
    for (const std::string& l : lines_) {
        context->drawString(l.c_str(), line, false, kCenterText);
        line.offset(0, kLineHeight);
    }
    setDirty(false);
}

void NoticeBox::mouse(CDrawContext*, CPoint&, int32_t) { dismiss(); }

int32_t NoticeBox::onKeyDown(CKeyCode& key) {
    if (key.virt == kKeyEscape || key.virt == kKeyReturn || key.virt == kKeyEnter || key.virt == kKeySpace) {
        dismiss();
        return 1;
    }
    return 1;  // the notice keeps the keys while it is shown
}

void NoticeBox::dismiss() {
    CFrame* f = getFrame();
    if (!f) return;
    // Modal state is given up only if this notice holds it, and before the removal, so the frame
    // is not left pointing at a view that is gone.
    if (f->getModalView() == this) f->setModalView(nullptr);
    f->removeView(this, true);
}
