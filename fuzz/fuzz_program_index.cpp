// libFuzzer target: the factory programs' category index (factory.index).
#include <cstddef>
#include <cstdint>

#include "plugin/ProgramIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input has no terminator, so the size is the parser's only bound.
    const auto entries = programindex::parse(reinterpret_cast<const char*>(data), size);
    if (entries.size() > programindex::kMaxEntries) __builtin_trap();
    for (const ProgramIndexEntry& e : entries) {
        if (e.category.empty() || e.name.empty()) __builtin_trap();
        // A tab in a category or a line break in a name traps, which the fuzzer reports as a
        // crash.
        if (e.category.find('\t') != std::string::npos || e.name.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
