// libFuzzer target: fxp and fxb file images through the header readers and,
// when a header passes, the chunk they hold through a plug-in with the
// instrument engine.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t id = TolvanePlugin::kUniqueId;
    std::string chunk;
    if (programfile::readProgramFile(data, size, id, chunk) == programfile::ReadStatus::ok) {
        std::istringstream stream(chunk);
        fuzzPlugin().readChunk(stream, static_cast<int32_t>(chunk.size()), true);
    }
    chunk.clear();
    if (programfile::readBankFile(data, size, id, chunk) == programfile::ReadStatus::ok) {
        fuzzPlugin().setChunk(&chunk[0], static_cast<VstInt32>(chunk.size()), false);
    }
    return 0;
}
