// libFuzzer target: skin text parsing into SkinResources, with the input
// also offered as the bytes of the one bitmap record the text can name and
// of its 2x image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SkinPackage package;
    SkinBitmapRecord record;
    record.name = "back";
    record.data.assign(data, data + size);
    package.bitmaps.push_back(record);
    record.name = "back@2x";
    package.bitmaps.push_back(record);
    SkinResources resources;
    parseSkinText(reinterpret_cast<const char*>(data), size, package, resources);
    for (const auto& kv : resources.bitmaps) {
        CBitmap* b = kv.second;
        if (!b || (b->getWidth() == 0) != (b->getHeight() == 0)) __builtin_trap();
        if (b->hasHighResolution() && (!b->isLoaded() || b->highResolutionView().width != 2 * b->getWidth()))
            __builtin_trap();
    }
    SkinResources copy;
    copy.assign(resources);
    resources.clear();
    return 0;
}
