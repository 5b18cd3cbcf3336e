// libFuzzer target: text typed for a parameter (the editor's value field, a
// host's parameter list) through the parameter's reader. The first byte picks
// the parameter, the rest is the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t id = data[0] % param::kParameterCount;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    float target = 0.0f;
    const Parameter p(*param::find(id), &target);
    const float sentinel = -12345.0f;
    const float got = p.valueFromHostText(text, sentinel);
    if (got == sentinel) return 0;  // refused
    // A value taken is finite and inside the range, whole for an integer
    // parameter, and what it shows reads back as itself.
    if (!std::isfinite(got) || got < p.minValue() || got > p.maxValue()) __builtin_trap();
    if (p.isInteger() && got != std::floor(got)) __builtin_trap();
    const float again = p.valueFromHostText(p.hostTextFor(got), sentinel);
    if (again == sentinel) __builtin_trap();
    if (p.isInteger() && again != got) __builtin_trap();
    return 0;
}
