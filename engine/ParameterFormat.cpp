#include "engine/ParameterFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

/// printf into a string, "-0" (and "-0.0"...) written without its sign.
std::string print(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    std::string text = buffer;
    if (text[0] == '-' || text[0] == '+') {
        bool zero = true;
        for (size_t i = 1; i < text.size() && text[i] != ' '; ++i)
            if (text[i] >= '1' && text[i] <= '9') zero = false;
        if (zero) text.erase(0, 1);
    }
    return text;
}

/// Three significant digits from 1 up ("%.0f" from 100, "%.1f" from 10).
const char* threeDigits(double v) {
    const double a = std::fabs(v);
    return a >= 99.95 ? "%.0f" : a >= 9.995 ? "%.1f" : "%.2f";
}

bool bipolar(const ParameterInfo& row) { return row.minValue < 0.0f && row.maxValue > 0.0f; }

std::string withUnit(const std::string& number, const char* unit) { return number + " " + unit; }

}  // namespace

std::string formatParameterValue(const ParameterInfo& row, float real) {
    if (const char* name = row.valueName(real)) return name;
    const double v = std::isfinite(real) ? double(real) : 0.0;
    const char* unit = row.hostUnit ? row.hostUnit : "";
    const bool sign = bipolar(row);
    if (std::strcmp(unit, "Hz") == 0) {
        if (std::fabs(v) >= 999.5) return withUnit(print(sign ? "%+.2f" : "%.2f", v / 1000.0), "kHz");
        std::string format = sign ? "%+" : "%";
        format += threeDigits(v) + 1;
        return withUnit(print(format.c_str(), v), "Hz");
    }
    // Levels that can cut carry their sign ("+3.0 dB"); amounts do not ("12.0 dB").
    if (std::strcmp(unit, "dB") == 0) return withUnit(print(row.minValue < 0.0f ? "%+.1f" : "%.1f", v), "dB");
    if (std::strcmp(unit, "s") == 0) {
        if (std::fabs(v) < 0.9995) return withUnit(print(std::fabs(v) < 0.00995 ? "%.1f" : "%.0f", v * 1000.0), "ms");
        return withUnit(print(std::fabs(v) >= 9.995 ? "%.1f" : "%.2f", v), "s");
    }
    if (*unit != '\0') {
        // Cents, semitones: whole numbers when the value is one. A rate's
        // unit ("/oct") follows its number without a space.
        std::string format = sign ? "%+" : "%";
        format += row.isInteger ? ".0f" : threeDigits(v) + 1;
        const std::string number = print(format.c_str(), v);
        return unit[0] == '/' ? number + unit : withUnit(number, unit);
    }
    if (row.isInteger) return print("%.0f", v);
    // A plain amount from 0 to 1 reads as a share of the whole.
    if (row.minValue == 0.0f && row.maxValue == 1.0f) return print("%.0f", v * 100.0) + "%";
    // Small amounts keep three significant digits ("0.0125").
    if (std::fabs(v) < 0.9995) return std::fabs(v) < 1e-4 ? std::string("0") : print("%.3g", v);
    return print(threeDigits(v), v);
}
