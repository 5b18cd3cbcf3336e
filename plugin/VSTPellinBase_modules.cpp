// Copy, Paste and Undo of one module's settings.
#include "plugin/GuardedCall.h"
#include "plugin/VSTPellinBase.h"

// The editor has installed the fault translator before it calls these.
void VSTPellinBase::copyModule(int32_t) {
    guardedCall(enabled, "VSTPellinBase::copyModule", [] {}, FaultTranslation::inherit);
}

void VSTPellinBase::pasteModule(int32_t) {
    guardedCall(enabled, "VSTPellinBase::pasteModule", [] {}, FaultTranslation::inherit);
}

void VSTPellinBase::undoModule(int32_t) {
    guardedCall(enabled, "VSTPellinBase::undoModule", [] {}, FaultTranslation::inherit);
}
