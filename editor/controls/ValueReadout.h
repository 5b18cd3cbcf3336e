#pragma once
// The small box that shows a knob's or slider's value ("-8.81 dB") while it
// is dragged or hovered: drawn in the skin's menu colours next to the control,
// inside the editor and never over the control itself. It takes no mouse.
#include <string>

#include "gui/vstgui.h"

class ValueReadout : public CView {
public:
    ValueReadout();

    /// Shows `text` beside `control`, placed inside `editorArea`.
    void showFor(CControl* control, const std::string& text, const CRect& editorArea);
    void setText(const std::string& text);
    void hide();
    void setColours(const CColor& ink, const CColor& paper, const CColor& edge);

    CControl* getControl() const { return control_; }
    const std::string& getText() const { return text_; }
    void draw(CDrawContext* context) override;

    /// Where a box of `width` x `height` goes for a control at `target`:
    /// above it, else below, else beside it, moved inside `area`.
    static CRect place(const CRect& target, int32_t width, int32_t height, const CRect& area);

private:
    void resizeToText();

    CControl* control_ = nullptr;
    std::string text_;
    CRect area_;
    CColor ink_ = kWhiteCColor, paper_ = kBlackCColor, edge_ = kWhiteCColor;
};
