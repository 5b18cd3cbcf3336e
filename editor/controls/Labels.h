#pragma once
// Fixed texts: a label, a title with a line under it, and a menu that looks
// like a label (the file menu).
#include <cstdint>
#include <string>

#include "editor/controls/ParameterControls.h"
#include "gui/vstgui.h"

class EditorHost;

/// Draws a fixed text (at most 255 characters), centred horizontally, over its
/// background bitmap if it has one; nothing is filled behind the text.
class TextLabel : public CParamDisplay {
public:
    static constexpr size_t kMaxText = 255;

    TextLabel(const CRect& size, const char* text, const CColor& textColor, CBitmap* background = nullptr);

    void draw(CDrawContext* context) override;
    void setText(const char* text);
    const std::string& getText() const { return text_; }
    void setTextColor(const CColor& c) { textColor_ = c; setDirty(); }
    CColor getTextColor() const { return textColor_; }

protected:
    void drawLabel(CDrawContext* context);

    std::string text_;
    CColor textColor_;
};

/// A label with a one-pixel line in its text colour under it.
class TitleLabel : public TextLabel {
public:
    TitleLabel(const CRect& size, const char* text, const CColor& textColor, CBitmap* background = nullptr);
    void draw(CDrawContext* context) override;
};

/// A rectangle filled with one colour; it takes no clicks.
class PanelCover : public TextLabel {
public:
    PanelCover(const CRect& size, const CColor& fill);
    void draw(CDrawContext* context) override;
    CColor getFill() const { return fill_; }

private:
    CColor fill_;
};

/// An option menu drawn as a label: the menu itself draws nothing, its inner
/// label shows the caption over the background bitmap. While `learning` is on
/// it takes part in MIDI learn.
class LabelledMenu : public LearnableControl<COptionMenu> {
public:
    LabelledMenu(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                 const char* text, const CColor& textColor, CBitmap* background, int32_t style);
    ~LabelledMenu() override;

    void draw(CDrawContext* context) override;
    void setFont(CFont font) override;
    void setViewSize(const CRect& r, bool invalidate = true) override;
    TextLabel* getLabel() const { return label_; }

protected:
    TextLabel* label_;
};
