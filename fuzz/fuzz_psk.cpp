// libFuzzer target: the packed skin reader, then the skin text it yields, as
// loadSkin does. Inputs that start like a gzip stream go through a file and
// zlib's gzip reader; all others are read as uncompressed bytes in memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

namespace {

bool readThroughGzipFile(const uint8_t* data, size_t size, SkinPackage& package) {
    static const std::string path = "/tmp/fuzz_psk_" + std::to_string(getpid()) + ".psk";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    bool ok = package.readPackedSkin(path);
    std::remove(path.c_str());
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SkinPackage package;
    const bool gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    if (!(gzip ? readThroughGzipFile(data, size, package) : package.readPackedData(data, size))) return 0;
    if (package.text.size() > SkinPackage::kMaxTextSize || package.bitmaps.size() > SkinPackage::kMaxBitmaps)
        __builtin_trap();
    for (const SkinBitmapRecord& r : package.bitmaps)
        if (r.name.size() > SkinPackage::kMaxName || r.data.size() > SkinPackage::kMaxBitmapSize) __builtin_trap();
    SkinResources resources;
    parseSkinText(package.text.data(), package.text.size(), package, resources);
    return 0;
}
