// libFuzzer target: chunk text from a host through setChunk (first byte picks
// program or bank), then getChunk, on a plug-in with the instrument engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool preset = (data[0] & 1) != 0;
    // An exact copy, so a read past the host's bytes is caught.
    std::vector<char> bytes(data + 1, data + size);
    FuzzPlugin& p = fuzzPlugin();
    p.setChunk(bytes.empty() ? nullptr : bytes.data(), static_cast<VstInt32>(bytes.size()), preset);
    for (const float v : p.programs[static_cast<size_t>(p.getProgram())].values) {
        if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();  // stored values stay normalised
    }
    void* out = nullptr;
    p.getChunk(&out, true);
    return 0;
}
