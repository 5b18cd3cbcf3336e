#pragma once
// Controls bound to a parameter. In MIDI-learn mode the left button arms
// their parameter for the next controller (a knob or slider still drags), the
// right button forgets the parameter's controller bindings where no editor
// takes the right click for its control menu. The armed
// control carries an outline until a controller is bound to it.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "gui/vstgui.h"

class EditorHost;

namespace midilearn {
/// The learn-mode press of a parameter control. False when learn mode is off
/// (the press is then the control's ordinary one); true when the press was
/// consumed by learning (left: learn, right: forget, other buttons: nothing).
bool handleLearnClick(EditorHost* host, CControl* control, CDrawContext* context, int32_t buttons);
/// The armed control's outline: two pixels inside its rectangle.
void drawArmedMark(CDrawContext* context, const CRect& r, const CColor& colour);
}  // namespace midilearn

/// What the editor needs of any control that takes part in MIDI learn,
/// whatever its toolkit base.
class MidiLearnControl {
public:
    virtual ~MidiLearnControl() = default;
    virtual void setLearning(bool state) = 0;
    virtual bool isLearning() const = 0;
    /// Armed: the next controller that arrives is bound to this control.
    virtual void setArmed(bool armed, const CColor& colour) = 0;
    virtual bool isArmed() const = 0;
};

/// The MIDI-learn behaviour of a parameter control over the toolkit control
/// `Base`: the learn click while learning is on, and the armed mark.
template <class Base>
class LearnableControl : public Base, public MidiLearnControl {
public:
    template <class... Args>
    explicit LearnableControl(EditorHost* host, Args&&... args)
        : Base(std::forward<Args>(args)...), host_(host) {}

    void setLearning(bool state) override { learning_ = state; }
    bool isLearning() const override { return learning_; }
    void setArmed(bool armed, const CColor& colour) override {
        if (armed == armed_ && (!armed || colour == markColour_)) return;
        armed_ = armed;
        markColour_ = colour;
        this->setDirty(true);
    }
    bool isArmed() const override { return armed_; }

    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override {
        // In learn mode a press arms the control; a knob or slider drags as
        // well, so learning never stops the playing.
        if (learning_ && midilearn::handleLearnClick(host_, this, context, buttons) && !kDragsWhileLearning) return;
        Base::mouse(context, where, buttons);
    }
    void draw(CDrawContext* context) override {
        Base::draw(context);
        if (armed_ && context) midilearn::drawArmedMark(context, this->getViewSize(), markColour_);
    }

protected:
    static constexpr bool kDragsWhileLearning = std::is_base_of<CKnob, Base>::value || std::is_base_of<CSlider, Base>::value;
    EditorHost* host_;
    bool learning_ = true;
    bool armed_ = false;
    CColor markColour_ = kWhiteCColor;
};

class ParameterKnob : public LearnableControl<CAnimKnob> {
public:
    ParameterKnob(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                  int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
};

class ParameterVSlider : public LearnableControl<CVerticalSlider> {
public:
    ParameterVSlider(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                     int32_t minPos, int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset);
};

class ParameterHSlider : public LearnableControl<CHorizontalSlider> {
public:
    ParameterHSlider(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                     int32_t minPos, int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                     int32_t style);
};

/// An option menu; while learning is on it takes part in MIDI learn.
class ParameterMenu : public LearnableControl<COptionMenu> {
public:
    ParameterMenu(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                  CBitmap* background, CBitmap* bgWhenClick, int32_t style);
};

/// A text field. As the program name field (tag kTagProgramName) it does not
/// react to learn clicks.
class ParameterTextEdit : public LearnableControl<CTextEdit> {
public:
    ParameterTextEdit(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                      const char* text, CBitmap* background, int32_t style);
};
