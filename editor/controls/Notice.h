#pragma once
// A short message shown over the editor (a missing dialog program, say): a
// box in the centre of the window that a click anywhere or Escape, Return or
// Space dismisses. While it is shown it is the frame's modal view.
#include <string>
#include <vector>

#include "gui/vstgui.h"

class NoticeBox : public CView {
public:
    /// Covers `editorArea` (so any click dismisses it); the box is centred in it.
    NoticeBox(const CRect& editorArea, const std::string& text, const CColor& ink, const CColor& paper,
              const CColor& edge);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    int32_t onKeyDown(CKeyCode& key) override;

    const std::string& getText() const { return text_; }
    /// The box itself, inside the covered area.
    const CRect& boxRect() const { return box_; }
    /// Removes the notice from its frame (released after the running event).
    void dismiss();

private:
    std::string text_;
    std::vector<std::string> lines_;
    CRect box_;
    CColor ink_, paper_, edge_;
};
