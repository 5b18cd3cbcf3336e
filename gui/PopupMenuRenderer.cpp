/*
 * Turns a popup menu request into a grid of equal cells, maps entry indices to rectangles and
 * points back to indices, and paints the result. The layout is computed once from the request;
 * drawing and hit testing must then share it, or a click lands on another entry than the one seen.
 * Entries fill a column downwards before the next column starts.
 */
#include "gui/PopupMenuRenderer.h"

#include <algorithm>
#include <cmath>

CRect PopupMenuLayout::item(int32_t i) const {
    // Column by column: with 10 rows, entry 23 sits in column 2, row 3. The offsets 1 and 2 keep
    // cells off the frame.
    int32_t c = i / rows, r = i % rows;
    return CRect(1 + c * columnWidth, 2 + r * itemHeight, 1 + (c + 1) * columnWidth, 2 + (r + 1) * itemHeight);
}

int32_t PopupMenuLayout::hit(int32_t x, int32_t y, int32_t count) const {
    // Needed before dividing: (0 - 1) / columnWidth truncates to 0 and would count the border as
    // column 0.
    if (x < 1 || y < 2) return -1;
    int32_t c = (x - 1) / columnWidth, r = (y - 2) / itemHeight;
    if (c >= columns || r >= rows) return -1;
    int32_t i = c * rows + r;
    // The last column may be part empty: with 23 entries in 10 rows, column 2, row 5 gives 25, so
    // -1.
    return i < count ? i : -1;
}

PopupMenuLayout layoutPopupMenu(const PopupMenuRequest& request) {
    PopupMenuLayout layout;
    // At least one row even for an empty menu, so item() never divides by zero.
    const int32_t count = std::max<int32_t>(1, int32_t(request.entries.size()));
    int32_t perColumn = request.itemsPerColumn > 0 ? request.itemsPerColumn : count;
    layout.rows = std::min(count, perColumn);
    // Rounds up: 23 entries at 10 per column give (23 + 9) / 10 = 3 columns.
    layout.columns = (count + perColumn - 1) / perColumn;
    // Sizes in window pixels: the request's font size is zoomed already, the
    // margins follow the same scale.
    const double scale = std::isfinite(request.scale) && request.scale > 0.0 ? request.scale : 1.0;
    auto scaled = [&](int32_t v) { return std::max<int32_t>(1, int32_t(std::lround(v * scale))); };
    layout.fontSize = std::max<int32_t>(scaled(9), request.fontSize + scaled(1));
    layout.itemHeight = layout.fontSize + scaled(7);
    layout.textIndent = scaled(16);
    layout.checkSize = scaled(4);
    layout.lineWidth = scaled(2);
    int32_t widest = scaled(40);
    for (const std::string& e : request.entries) widest = std::max(widest, text::stringWidth(e.c_str(), layout.fontSize));
    layout.columnWidth = widest + scaled(28);
    return layout;
}

void drawPopupMenu(Surface& s, const PopupMenuRequest& req, const PopupMenuLayout& layout, int32_t highlight) {
    const CColor bg = req.background, frame = req.frame, ink = req.text, hi = req.highlight;
    // Rules between columns and separators: the text colour, faint.
    const CColor rule{ink.red, ink.green, ink.blue, 70};
    s.fillRect(s.bounds(), bg, s.bounds());
    s.frameRect(s.bounds(), frame, 1, s.bounds());
    for (int32_t c = 1; c < layout.columns; ++c) {
        int32_t x = 1 + c * layout.columnWidth;
        s.fillRect(CRect(x, 3, x + 1, s.height() - 3), rule, s.bounds());
    }
    for (int32_t i = 0; i < int32_t(req.entries.size()); ++i) {
        CRect r = layout.item(i);
        const std::string& text = req.entries[size_t(i)];
        // Handled before the highlight, so a separator is never lit even when its index is passed.
        if (text == "-") {
            int32_t y = (r.top + r.bottom) / 2;
            s.fillRect(CRect(r.left + 4, y, r.right - 4, y + 1), rule, s.bounds());
            continue;
        }
        bool lit = i == highlight;
        if (lit) s.fillRect(r, hi, s.bounds());
        CColor c = lit ? req.highlightText : ink;
        // The checked list may be shorter than the entries; those beyond it count as unchecked.
        if (i < int32_t(req.checked.size()) && req.checked[size_t(i)]) {
            const int32_t k = layout.checkSize;
            int32_t cx = r.left + layout.textIndent / 2, cy = (r.top + r.bottom) / 2;
            s.drawLine(CPoint(cx - k, cy), CPoint(cx - k / 4, cy + 3 * k / 4), c, layout.lineWidth, s.bounds());
            s.drawLine(CPoint(cx - k / 4, cy + 3 * k / 4), CPoint(cx + k, cy - 3 * k / 4), c, layout.lineWidth,
                       s.bounds());
        }
        text::drawString(s, text.c_str(), CRect(r.left + layout.textIndent, r.top, r.right - 4, r.bottom),
                         layout.fontSize, c, kLeftText, s.bounds());
    }
}
