// libFuzzer target: Scala scale and keyboard-mapping texts, and the stored
// form a program text carries, through the keyboard tuning's readers. The
// first byte chooses what the rest is: a scale, a mapping, both (split at the
// first zero byte), or a stored form. A refused text changes nothing; a
// taken one gives finite distances (or NaN for keys left out) and reads back
// from its stored form as the same tuning.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/KeyboardTuning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    KeyboardTuning tuning;
    std::string error;
    bool taken = false;
    switch (data[0] % 4) {
        case 0: taken = tuning.parseScale(text, error); break;
        case 1: taken = tuning.parseMapping(text, error); break;
        case 2: {
            const size_t zero = text.find('\0');
            const std::string scale = text.substr(0, zero);
            const std::string mapping = zero == std::string::npos ? std::string() : text.substr(zero + 1);
            taken = tuning.parse(scale, mapping, error);
            break;
        }
        default: taken = tuning.decode(text, error); break;
    }
    if (!taken) {
        if (error.empty() || !(tuning == KeyboardTuning())) __builtin_trap();
        return 0;
    }
    for (int key = 0; key < KeyboardTuning::kKeys; ++key) {
        const float cents = tuning.offsetCents(key);
        if (std::isinf(cents) || (!std::isnan(cents) && std::fabs(cents) > 12000.0f)) __builtin_trap();
    }
    const std::string stored = tuning.encode();
    if (stored.find(';') != std::string::npos) __builtin_trap();
    KeyboardTuning back;
    if (!back.decode(stored, error) || !(back == tuning)) __builtin_trap();
    return 0;
}
