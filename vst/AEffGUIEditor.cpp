#include "vst/AEffGUIEditor.h"

#include "vst/AudioEffect.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : effect(owner) {
    if (effect) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
    // An editor deleted by someone other than its plug-in unregisters itself.
    if (effect && effect->getEditor() == this) effect->setEditor(nullptr);
}

bool AEffGUIEditor::getRect(ERect** rectOut) {
    if (!rectOut) return false;
    *rectOut = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr) {
    systemWindow = ptr;
    return true;
}

void AEffGUIEditor::close() { systemWindow = nullptr; }

void AEffGUIEditor::idle() {
    // Taken in one step: a request made while update() runs is kept for the next idle.
    if (updateFlag.exchange(false, std::memory_order_acq_rel)) update();
}
