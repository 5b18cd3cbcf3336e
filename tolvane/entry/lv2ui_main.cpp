// The LV2 user interface library's entry: the one exported symbol, lv2ui_descriptor.
#include <lv2/ui/ui.h>

#include "tolvane/TolvaneLv2Ui.h"

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? lv2uientry::descriptor(TolvaneLv2Ui::product()) : nullptr;
}
