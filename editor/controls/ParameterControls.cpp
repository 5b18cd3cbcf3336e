#include "editor/controls/ParameterControls.h"

#include "engine/GuiDescription.h"
#include "plugin/VSTPellinBase.h"

namespace midilearn {

bool handleLearnClick(VSTPellinBase* plugin, CControl* control, CDrawContext* context, int32_t buttons) {
    if (!plugin || !plugin->isMidiLearn()) return false;
    if (buttons == -1) buttons = context ? context->getMouseButtons() : 0;
    if (buttons & kLButton) plugin->learnParameter(control->getTag());
    else if (buttons & kRButton) plugin->forgetParameter(control->getTag());
    return true;
}

}  // namespace midilearn

ParameterKnob::ParameterKnob(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                             int32_t subPixmaps, CCoord heightOfOneImage, CBitmap* background,
                             const CPoint& offset)
    : CAnimKnob(size, listener, tag, subPixmaps, heightOfOneImage, background, offset), plugin_(plugin) {}

void ParameterKnob::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!midilearn::handleLearnClick(plugin_, this, context, buttons)) CAnimKnob::mouse(context, where, buttons);
}

ParameterVSlider::ParameterVSlider(VSTPellinBase* plugin, const CRect& size, CControlListener* listener,
                                   int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
                                   CBitmap* background, const CPoint& offset)
    : CVerticalSlider(size, listener, tag, minPos, maxPos, handle, background, offset, kBottom), plugin_(plugin) {}

void ParameterVSlider::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!midilearn::handleLearnClick(plugin_, this, context, buttons))
        CVerticalSlider::mouse(context, where, buttons);
}

ParameterHSlider::ParameterHSlider(VSTPellinBase* plugin, const CRect& size, CControlListener* listener,
                                   int32_t tag, int32_t minPos, int32_t maxPos, CBitmap* handle,
                                   CBitmap* background, const CPoint& offset, int32_t style)
    : CHorizontalSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style), plugin_(plugin) {}

void ParameterHSlider::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (!midilearn::handleLearnClick(plugin_, this, context, buttons))
        CHorizontalSlider::mouse(context, where, buttons);
}

ParameterMenu::ParameterMenu(VSTPellinBase* plugin, const CRect& size, CControlListener* listener, int32_t tag,
                             CBitmap* background, CBitmap* bgWhenClick, int32_t style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style), plugin_(plugin) {}

void ParameterMenu::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (learning_ && midilearn::handleLearnClick(plugin_, this, context, buttons)) return;
    COptionMenu::mouse(context, where, buttons);
}

ParameterTextEdit::ParameterTextEdit(VSTPellinBase* plugin, const CRect& size, CControlListener* listener,
                                     int32_t tag, const char* text, CBitmap* background, int32_t style)
    : CTextEdit(size, listener, tag, text, background, style), plugin_(plugin) {}

void ParameterTextEdit::mouse(CDrawContext* context, CPoint& where, int32_t buttons) {
    if (getTag() != kTagProgramName && midilearn::handleLearnClick(plugin_, this, context, buttons)) return;
    CTextEdit::mouse(context, where, buttons);
}
