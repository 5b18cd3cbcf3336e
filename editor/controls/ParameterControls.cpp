/*
 * Turns clicks on a control into MIDI-learn commands while the host is in learn mode, and builds
 * the parameter controls on the LearnableControl wrapper. handleLearnClick() sends the control's
 * tag to the host, and drawArmedMark() draws a double frame. The constructors pass their arguments
 * on to the wrapper; the text edit also decides whether it takes part in learning.
 */
#include "editor/controls/ParameterControls.h"

#include "engine/GuiDescription.h"
#include "plugin/EditorHost.h"

namespace midilearn {

// Returns false outside learn mode, so the caller can treat the click as usual; true means the
// click is used up, even if neither the left nor the right button was down. A buttons value of -1
// is read from the context, or taken as no button without one.
bool handleLearnClick(EditorHost* host, CControl* control, CDrawContext* context, int32_t buttons) {
    if (!host || !host->learnState().learning) return false;
    if (buttons == -1) buttons = context ? context->getMouseButtons() : 0;
    if (buttons & kLButton) host->command(EditorCommand::learnParameter, control->getTag());
    else if (buttons & kRButton) host->command(EditorCommand::forgetParameter, control->getTag());
    else return true;
    // The mark follows at the editor's next idle; show it at once.
    control->setDirty(true);
    return true;
}

void drawArmedMark(CDrawContext* context, const CRect& r, const CColor& colour) {
    context->setFrameColor(colour);
    context->setLineWidth(1);
    context->drawRect(r);
    // A rectangle from 10 to 50 gets a second frame from 11 to 49, which makes the mark two pixels
    // thick.
    CRect inner = r;
    inner.inset(1, 1);
    context->drawRect(inner);
}

}  // namespace midilearn

ParameterKnob::ParameterKnob(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                             int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                             const CPoint& offset)
    : LearnableControl<CAnimKnob>(host, size, listener, tag, subPixmaps, heightOfOneImage, background, offset) {}

ParameterVSlider::ParameterVSlider(EditorHost* host, const CRect& size, CControlListener* listener,
                                   int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
                                   CBitmap* background, const CPoint& offset)
    : LearnableControl<CVerticalSlider>(host, size, listener, tag, minPos, maxPos, handle, background, offset,
                                        kBottom) {}

ParameterHSlider::ParameterHSlider(EditorHost* host, const CRect& size, CControlListener* listener,
                                   int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
                                   CBitmap* background, const CPoint& offset, int32_t style)
    : LearnableControl<CHorizontalSlider>(host, size, listener, tag, minPos, maxPos, handle, background, offset,
                                          style) {}

ParameterMenu::ParameterMenu(EditorHost* host, const CRect& size, CControlListener* listener, int32_t tag,
                             CBitmap* background, CBitmap* bgWhenClick, int32_t style)
    : LearnableControl<COptionMenu>(host, size, listener, tag, background, bgWhenClick, style) {}

ParameterTextEdit::ParameterTextEdit(EditorHost* host, const CRect& size, CControlListener* listener,
                                     int32_t tag, const char* text, CBitmap* background, int32_t style)
    : LearnableControl<CTextEdit>(host, size, listener, tag, text, background, style) {
    // The program name field stays out of learning; a field with another tag takes part.
    learning_ = tag != kTagProgramName;
}
