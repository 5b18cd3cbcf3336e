// The LV2 plug-in library's entry: the one exported symbol, lv2_descriptor.
#include <lv2/core/lv2.h>

#include "tolvane/TolvaneLv2.h"

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? lv2entry::descriptor(TolvaneLv2::product()) : nullptr;
}
