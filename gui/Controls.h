#pragma once
// The standard controls.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/CView.h"
#include "gui/FrameBackend.h"

class CBitmap;
class CDrawContext;

/// A popup menu request in a menu button's look: `paper` behind `ink`, a
/// frame in `edge` (in the ink where the edge would not show), the entry
/// under the mouse inverted; entries at `fontSize` pixels.
PopupMenuRequest popupRequestInColours(const CColor& ink, const CColor& paper, const CColor& edge, int32_t fontSize);

/// Shows a value as text over a background (bitmap, or filled colour and a
/// frame). Styles: kNoTextStyle (no text), kNoDrawStyle (draws nothing),
/// kNoFrame, k3DIn / k3DOut (bevelled frame), kShadowText.
class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;

    virtual void setFont(CFont font) { font_ = font; setDirty(); }
    CFont getFont() const { return font_; }
    virtual void setFontColor(const CColor& c) { fontColor_ = c; setDirty(); }
    CColor getFontColor() const { return fontColor_; }
    virtual void setBackColor(const CColor& c) { backColor_ = c; setDirty(); }
    CColor getBackColor() const { return backColor_; }
    virtual void setFrameColor(const CColor& c) { frameColor_ = c; setDirty(); }
    CColor getFrameColor() const { return frameColor_; }
    virtual void setShadowColor(const CColor& c) { shadowColor_ = c; setDirty(); }
    CColor getShadowColor() const { return shadowColor_; }
    virtual void setHoriAlign(CHoriTxtAlign align) { horiAlign_ = align; setDirty(); }
    CHoriTxtAlign getHoriAlign() const { return horiAlign_; }
    virtual void setStyle(int32_t style) { style_ = style; setDirty(); }
    int32_t getStyle() const { return style_; }
    /// Text transparency: no fill behind the text.
    virtual void setTextTransparency(bool state) { textTransparent_ = state; setDirty(); }
    bool getTextTransparency() const { return textTransparent_; }
    /// Converts the value to the shown text (default: "%.3f").
    using StringConvert = void (*)(float value, char* text);
    void setStringConvert(StringConvert convert) { stringConvert_ = convert; setDirty(); }

protected:
    /// Draws the background: bitmap if any, else (unless transparent) the
    /// back colour and the frame.
    void drawBackground(CDrawContext* context);
    /// Draws `text` in the display's font, colour and alignment, inside
    /// textArea(), shortened with an ellipsis when it does not fit.
    void drawText(CDrawContext* context, const char* text);
    /// Where the text goes: the whole rectangle.
    virtual CRect textArea() const { return size_; }
    /// A text too wide for textArea() is first drawn smaller (down to
    /// kSmallestShrunkText pixels) before it is shortened.
    virtual bool shrinksText() const { return false; }
    static constexpr int32_t kSmallestShrunkText = 10;

    CFont font_ = kNormalFontSmall;
    CColor fontColor_ = kWhiteCColor;
    CColor backColor_ = kBlackCColor;
    CColor frameColor_ = kBlackCColor;
    CColor shadowColor_ = kBlackCColor;
    CHoriTxtAlign horiAlign_ = kCenterText;
    int32_t style_ = 0;
    bool textTransparent_ = false;
    StringConvert stringConvert_ = nullptr;
};

/// An editable text field. A click starts in-place editing (the platform's
/// edit control where there is one, else typed keys); Enter commits (the
/// listener is told), Escape restores the text, a click elsewhere commits.
class CTextEdit : public CParamDisplay {
public:
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
              CBitmap* background = nullptr, int32_t style = 0);
    ~CTextEdit() override;

    virtual void setText(const char* text);
    /// Copies the text (up to 255 characters and a NUL) into `text`.
    virtual void getText(char* text) const;
    const std::string& text() const { return text_; }

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    int32_t onKeyDown(CKeyCode& key) override;
    void takeFocus(CDrawContext* context = nullptr) override;
    void looseFocus(CDrawContext* context = nullptr) override;

    bool isEditing() const { return editing_; }
    /// The text being typed while editing.
    const std::string& editText() const { return editBuffer_; }
    /// Ends editing: commit keeps the typed text and tells the listener.
    void endEditing(bool commit);
    /// Used by a native edit control: the text typed so far.
    void setEditText(const std::string& s) { editBuffer_ = s; }

    static constexpr size_t kMaxText = 255;

protected:
    std::string text_;
    std::string editBuffer_;
    size_t caret_ = 0;
    bool editing_ = false;
    bool native_ = false;
    bool selectAll_ = false;  ///< the first typed key replaces the whole text
};

/// A menu button: shows its current entry (unless kNoTextStyle) and opens a
/// popup menu on a left click; the pick becomes the current entry and the
/// listener is told. kCheckStyle marks the current entry in the popup.
class COptionMenu : public CParamDisplay {
public:
    COptionMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, int32_t style = 0);
    ~COptionMenu() override;

    /// Adds at `index` (-1 = at the end). False when the text is null.
    virtual bool addEntry(const char* text, int32_t index = -1);
    virtual bool addSeparator();
    virtual bool removeEntry(int32_t index);
    virtual bool removeAllEntry();
    int32_t getNbEntries() const { return int32_t(entries_.size()); }
    /// Copies entry `index` into `text` (at most 255 characters and a NUL).
    bool getEntry(int32_t index, char* text) const;
    std::string getEntry(int32_t index) const;
    /// The current entry index (-1 with no entries); copies its text when asked.
    int32_t getCurrent(char* text = nullptr, bool countSeparator = true) const;
    virtual bool setCurrent(int32_t index, bool countSeparator = true);
    /// Explicit check marks (shown in the popup in addition to kCheckStyle's).
    virtual bool checkEntry(int32_t index, bool checked);
    virtual bool checkEntryAlone(int32_t index);
    bool isCheckEntry(int32_t index) const;
    void setNbItemsPerColumn(int32_t n) { itemsPerColumn_ = n < 0 ? 0 : n; }
    int32_t getNbItemsPerColumn() const { return itemsPerColumn_; }
    /// The index picked in the last popup (-1 when dismissed).
    int32_t getLastResult() const { return lastResult_; }

    void setValue(float value) override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    /// Opens the popup at the menu's rectangle (bottom left) and waits for the
    /// pick; a pick sets the current entry and tells the listener.
    void takeFocus(CDrawContext* context = nullptr) override;
    void looseFocus(CDrawContext* context = nullptr) override;
    /// Opens the popup with its top left at `where`; true when an entry was picked.
    bool popup(CDrawContext* context, const CPoint& where);

protected:
    /// Over a background bitmap the right end holds the menu's arrow: the
    /// text keeps clear of two thirds of the menu's height there.
    CRect textArea() const override;
    /// A menu's entry ("stereo") is read whole rather than shortened.
    bool shrinksText() const override { return true; }

protected:
    std::vector<std::string> entries_;
    std::vector<bool> checked_;
    int32_t current_ = -1;
    int32_t itemsPerColumn_ = 0;
    int32_t lastResult_ = -1;
    CBitmap* bgWhenClick_ = nullptr;
    bool open_ = false;
};

/// A knob: a vertical drag moves the value (200 pixels for the full range,
/// 2000 with Shift), the wheel steps it by the wheel increment (a tenth of it
/// with Shift), Control+click sets the default.
class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    void onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) override;
    void onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    int32_t onKeyDown(CKeyCode& key) override;

    /// Pixels of vertical travel for the full range (normal drag).
    void setDragRange(int32_t pixels) { dragRange_ = pixels < 1 ? 1 : pixels; }
    int32_t getDragRange() const { return dragRange_; }
    bool isDragging() const { return dragging_; }
    /// Without a bitmap the knob is a dial: `pointer` for its outline and
    /// pointer, `fill` inside.
    void setColors(const CColor& pointer, const CColor& fill) {
        pointerColor_ = pointer;
        fillColor_ = fill;
        setDirty();
    }

protected:
    CColor pointerColor_ = kWhiteCColor;
    CColor fillColor_ = kTransparentCColor;
    int32_t dragRange_ = 200;
    bool dragging_ = false;
    CPoint lastPoint_;
    float dragValue_ = 0.0f;
};

/// A knob drawn from a vertical film strip of `subPixmaps` images of
/// `heightOfOneImage` pixels; frame index = round(value * (subPixmaps - 1)).
class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint(0, 0));
    ~CAnimKnob() override;

    void draw(CDrawContext* context) override;
    int32_t getNumSubPixmaps() const { return subPixmaps_; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage_; }
    /// The film-strip image shown for the current value.
    int32_t currentImage() const;

protected:
    int32_t subPixmaps_ = 1;
    CCoord heightOfOneImage_ = 0;
    CPoint offset_;
};

/// A slider: a handle bitmap moving over a background bitmap between two
/// positions (frame coordinates of the handle's top or left). A press on the
/// handle drags it; a press beside it jumps there first. Shift drags finely,
/// the wheel steps, Control+click sets the default.
class CSlider : public CControl {
public:
    CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
            CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    void onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) override;
    void onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    int32_t onKeyDown(CKeyCode& key) override;

    virtual void setHandle(CBitmap* handle);
    CBitmap* getHandle() const { return handle_; }
    void setOffsetHandle(const CPoint& p) { offsetHandle_ = p; setDirty(); }
    int32_t getStyle() const { return style_; }
    bool isVertical() const { return vertical_; }
    /// Frame coordinate of the handle's top (vertical) or left (horizontal).
    int32_t handlePosition() const;
    bool isDragging() const { return dragging_; }

protected:
    float valueAt(int32_t pos) const;

    CBitmap* handle_ = nullptr;
    CPoint offset_;
    CPoint offsetHandle_;
    int32_t minPos_ = 0;
    int32_t maxPos_ = 0;
    int32_t style_ = 0;
    bool vertical_ = true;
    bool dragging_ = false;
    int32_t grab_ = 0;  ///< mouse minus handle position at the press
    float dragValue_ = 0.0f;
    CPoint lastPoint_;
};

/// Vertical slider; kBottom (default) puts 0 at the bottom, kTop at the top.
class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                    int32_t style = kBottom);
};

/// Horizontal slider; kLeft (default) puts 0 at the left, kRight at the right.
class CHorizontalSlider : public CSlider {
public:
    CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos,
                      int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                      int32_t style = kLeft);
};

/// A push button: value 1 while pressed (listener told), 0 on release
/// (listener told again). Images stacked: released on top, pressed below.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, CCoord heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint(0, 0));
    ~CKickButton() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    void onMouseMoved(CDrawContext* context, CPoint& where, int32_t buttons) override;
    void onMouseUp(CDrawContext* context, CPoint& where, int32_t buttons) override;

protected:
    CCoord heightOfOneImage_ = 0;
    CPoint offset_;
    bool tracking_ = false;
};

/// A toggle: a left click flips the value between 0 and 1 and tells the
/// listener. The bitmap holds off (top) and on (below), each the view's height.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 int32_t style = 0);
    ~COnOffButton() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

protected:
    int32_t style_ = 0;
};

/// A clickable area that shows a picture in a larger rectangle (`toDisplay`)
/// as a modal view; a click on the picture hides it again. Value 1 while shown.
class CSplashScreen : public CControl {
public:
    CSplashScreen(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                  const CRect& toDisplay, const CPoint& offset = CPoint(0, 0));
    ~CSplashScreen() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    /// Escape hides the picture while it is shown.
    int32_t onKeyDown(CKeyCode& key) override;
    void unSplash();
    const CRect& getDisplayRect() const { return toDisplay_; }

protected:
    CRect toDisplay_;
    CRect keepSize_;
    CPoint offset_;
};
