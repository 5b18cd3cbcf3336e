#pragma once
// Controls bound to a parameter. In MIDI-learn mode a press on them does not
// move them: the left button arms their parameter for the next controller,
// the right button forgets the parameter's controller bindings.
#include <cstdint>

#include "gui/vstgui.h"

class VSTPellinBase;

namespace midilearn {
/// The learn-mode press of a parameter control. False when learn mode is off
/// (the press is then the control's ordinary one); true when the press was
/// consumed by learning (left: learn, right: forget, other buttons: nothing).
bool handleLearnClick(VSTPellinBase* plugin, CControl* control, CDrawContext* context, int32_t buttons);
}  // namespace midilearn

class ParameterKnob : public CAnimKnob {
public:
    ParameterKnob(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                  int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

protected:
    VSTPellinBase* plugin_;
};

class ParameterVSlider : public CVerticalSlider {
public:
    ParameterVSlider(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                     int32_t minPos, int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

protected:
    VSTPellinBase* plugin_;
};

class ParameterHSlider : public CHorizontalSlider {
public:
    ParameterHSlider(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                     int32_t minPos, int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                     int32_t style);
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

protected:
    VSTPellinBase* plugin_;
};

/// An option menu; while `learning` is on it takes part in MIDI learn.
class ParameterMenu : public COptionMenu {
public:
    ParameterMenu(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                  CBitmap* background, CBitmap* bgWhenClick, int32_t style);
    virtual void setLearning(bool state) { learning_ = state; }
    bool isLearning() const { return learning_; }
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

protected:
    VSTPellinBase* plugin_;
    bool learning_ = true;
};

/// A text field. As the program name field (tag kTagProgramName) it does not
/// react to learn clicks.
class ParameterTextEdit : public CTextEdit {
public:
    ParameterTextEdit(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                      const char* text, CBitmap* background, int32_t style);
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

protected:
    VSTPellinBase* plugin_;
};
