#pragma once
// The look and geometry of a popup menu drawn by the toolkit itself (the X11
// backend's menus, and menu previews drawn off screen): entries in columns,
// a check mark in the left margin, the highlighted entry inverted.
#include "gui/FrameBackend.h"
#include "gui/Surface.h"

struct PopupMenuLayout {
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t itemHeight = 16;
    int32_t columnWidth = 80;
    int32_t fontSize = 12;
    int32_t textIndent = 16;  ///< the check mark's margin
    int32_t checkSize = 4;
    int32_t lineWidth = 1;

    int32_t width() const { return columns * columnWidth + 2; }
    int32_t height() const { return rows * itemHeight + 4; }
    /// Rectangle of entry i in menu pixels.
    CRect item(int32_t i) const;
    /// The entry under (x, y) in menu pixels, or -1.
    int32_t hit(int32_t x, int32_t y, int32_t count) const;
};

/// Columns of request.itemsPerColumn entries (one column when 0).
PopupMenuLayout layoutPopupMenu(const PopupMenuRequest& request);
/// Draws the whole menu into `s` (sized layout.width() x layout.height()).
void drawPopupMenu(Surface& s, const PopupMenuRequest& request, const PopupMenuLayout& layout, int32_t highlight);
