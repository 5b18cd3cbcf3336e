#pragma once
// The views of the player's strip, drawn with our own toolkit and free of
// any window system: labels and buttons, menu buttons with a caption, the
// level meter, the on-screen wheels and the piano.
#include <functional>
#include <string>

#include "gui/vstgui.h"

class ComputerKeyboard;

namespace strip {
constexpr CColor kBack{28, 30, 34, 255};
constexpr CColor kPanel{44, 47, 53, 255};
constexpr CColor kEdge{70, 74, 82, 255};
constexpr CColor kText{220, 222, 226, 255};
constexpr CColor kDim{150, 154, 162, 255};
constexpr CColor kFault{255, 110, 96, 255};
constexpr CColor kLit{255, 170, 60, 255};
}  // namespace strip

/// Text in a rectangle, ending in an ellipsis where it does not fit; with an
/// action it is a button.
class Label : public CView {
public:
    Label(const CRect& r, std::string text, CHoriTxtAlign align = kLeftText);
    void setText(const std::string& text);
    void setColor(const CColor& c);
    void setFill(const CColor& c) { fill_ = c; }
    void setAction(std::function<void()> action);
    /// The text as drawn: shortened to the width there is.
    std::string shownText() const;
    void draw(CDrawContext* c) override;
    void mouse(CDrawContext*, CPoint&, int32_t buttons) override;

private:
    CRect textRect() const;

    std::string text_;
    CHoriTxtAlign align_;
    CColor color_ = strip::kText;
    CColor fill_ = strip::kBack;
    std::function<void()> action_;
    bool boxed_ = false;
};

/// A menu button that shows a caption of its own instead of its current
/// entry, shortened with an ellipsis where it does not fit.
class CaptionMenu : public COptionMenu {
public:
    CaptionMenu(const CRect& r, CControlListener* listener, int32_t tag);
    void setCaption(const std::string& caption);
    std::string shownCaption() const;
    void draw(CDrawContext* c) override;

private:
    std::string caption_;
};

/// Peak levels of two channels on a decibel scale, with a clip light for
/// each that stays lit, once a sample reached full scale, until a click on
/// the meter puts it out.
class LevelMeter : public CView {
public:
    /// The scale's marks; those with a label are numbered.
    struct Mark {
        float db;
        bool labelled;
    };
    static constexpr Mark kMarks[] = {{0, true},   {-3, false},  {-6, false},  {-10, true},
                                      {-20, true}, {-30, false}, {-40, true}, {-60, false}};

    explicit LevelMeter(const CRect& r);
    /// The highest absolute samples since the last call, left and right.
    void setPeaks(float left, float right);
    bool clipped(int channel) const { return clip_[channel]; }
    /// Where `db` lies on the scale, 0 (bottom, -70 dB and below) to 1 (0 dB
    /// and above): the deflection of IEC 60268-18 meters, finer towards the top.
    static float deflection(float db);
    /// An absolute sample value in dB (-200 for silence).
    static float toDb(float peak);

    void draw(CDrawContext* c) override;
    /// A click puts out both clip lights.
    void mouse(CDrawContext*, CPoint&, int32_t buttons) override;

private:
    CRect barRect(int channel) const;
    CRect clipRect(int channel) const;

    float shown_[2] = {0, 0};
    bool clip_[2] = {false, false};
};

/// An on-screen wheel: dragged up and down from where it was pressed over
/// its height for the whole range. The pitch wheel runs from -1 to 1 and
/// springs back to the middle on release; the mod wheel runs from 0 to 1 and
/// stays where it is left (the mouse wheel steps it too, a double click
/// returns it to 0). Every change goes to the action.
class WheelView : public CView {
public:
    enum class Kind { pitch, modulation };
    WheelView(const CRect& r, Kind kind, std::string caption, std::function<void(float)> action);
    float value() const { return value_; }
    void setValue(float value);

    void draw(CDrawContext* c) override;
    void mouse(CDrawContext*, CPoint& where, int32_t buttons) override;
    void onMouseMoved(CDrawContext*, CPoint& where, int32_t buttons) override;
    void onMouseUp(CDrawContext*, CPoint&, int32_t) override;
    bool onWheel(CDrawContext*, const CPoint&, float distance) override;

private:
    CRect slotRect() const;
    float lowest() const { return kind_ == Kind::pitch ? -1.0f : 0.0f; }

    Kind kind_;
    std::string caption_;
    std::function<void(float)> action_;
    float value_ = 0.0f;
    float pressValue_ = 0.0f;
    CCoord pressY_ = 0;
    bool dragging_ = false;
};

/// Three octaves of keys from the computer keyboard's base note, each with
/// the computer keys that play it (both rows' where they overlap); the mouse
/// plays them too, and a drag glides over every key it crosses.
class PianoView : public CView {
public:
    static constexpr int kKeys = 36;
    PianoView(const CRect& r, ComputerKeyboard& keyboard);

    void draw(CDrawContext* c) override;
    void mouse(CDrawContext*, CPoint& where, int32_t buttons) override;
    void onMouseMoved(CDrawContext*, CPoint& where, int32_t buttons) override;
    void onMouseUp(CDrawContext*, CPoint&, int32_t) override;

    /// The note under `p`, or -1.
    int noteAt(const CPoint& p) const;

private:
    static bool isBlack(int i);
    static int whiteIndex(int i);
    CRect keyRect(int i) const;
    void press(int note);

    ComputerKeyboard& keyboard_;
    int mouseNote_ = -1;
    CPoint last_;
};
