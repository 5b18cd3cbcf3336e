// libFuzzer target: the packed skin reader over uncompressed bytes, then
// the skin text it yields, as loadSkin does.
#include <cstddef>
#include <cstdint>

#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SkinPackage package;
    if (!package.readPackedData(data, size)) return 0;
    if (package.text.size() > SkinPackage::kMaxTextSize) __builtin_trap();
    for (const SkinBitmapRecord& r : package.bitmaps)
        if (r.name.size() > SkinPackage::kMaxName || r.data.size() > SkinPackage::kMaxBitmapSize) __builtin_trap();
    SkinResources resources;
    parseSkinText(package.text.data(), package.text.size(), package, resources);
    return 0;
}
