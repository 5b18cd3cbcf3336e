// libFuzzer target: the in-memory BMP decoder.
#include <cstddef>
#include <cstdint>

#include "skins/BmpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodedBmp img;
    if (decodeBmp(data, size, img)) {
        // Every decoded image is exactly width x height pixels within the limits.
        if (img.pixels.size() != size_t(img.width) * size_t(img.height) || img.width <= 0 || img.height <= 0 ||
            int64_t(img.width) * img.height > kMaxBmpPixels)
            __builtin_trap();
    } else if (!img.pixels.empty()) {
        __builtin_trap();
    }
    return 0;
}
