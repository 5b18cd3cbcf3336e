#include "platform/FaultGuard.h"

namespace platform {

// Placeholder until the per-OS translators land: runs the body untranslated.
void runWithFaultTranslation(void (*body)(void*), void* context) { body(context); }

}  // namespace platform
