#include "engine/Parameter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/ParameterTable.h"

namespace {

// Round half to even, independent of the floating-point environment.
float roundTiesToEven(float t) {
    const double d = static_cast<double>(t);
    const double fl = std::floor(d);
    const double diff = d - fl;
    double r;
    if (diff > 0.5) r = fl + 1.0;
    else if (diff < 0.5) r = fl;
    else r = (std::fmod(fl, 2.0) == 0.0) ? fl : fl + 1.0;
    return static_cast<float>(r);
}

bool isDigitOrPunct(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 33 && u <= 47) || (u >= 58 && u <= 64) ||
           (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

// The number at the start of the text, as strtod reads decimal numbers but
// without depending on the C locale: leading white space, a sign, digits with an
// optional "." and an optional exponent. No number gives 0.
double leadingNumber(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t start = i;
    double value = 0.0;
    auto res = std::from_chars(text.data() + start, text.data() + n, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflowing magnitudes become infinity (then clamped), underflows 0.
        const char* p = text.data() + start;
        bool big = false;
        for (const char* q = p; q < res.ptr; ++q) {
            if (*q == 'e' || *q == 'E') { big = q[1] != '-'; break; }
        }
        value = big ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc()) {
        return 0.0;
    }
    // from_chars also accepts "inf" and "nan"; strtod-style decimal reading in
    // program texts must not, so only digits and "." may start the number.
    if (start < n && !(text[start] == '.' || (text[start] >= '0' && text[start] <= '9'))) return 0.0;
    return negative ? -value : value;
}

}  // namespace

Parameter::Parameter(std::string name, std::string unit, int32_t index, float* target, float maxValue,
                     float minValue, bool isInteger, ParameterCurve curve, float defaultValue)
    : isInteger_(isInteger),
      index_(index),
      target_(target),
      minValue_(minValue),
      maxValue_(maxValue),
      scale_(1.0f / (maxValue - minValue)),
      defaultValue_(defaultValue),
      name_(std::move(name)),
      unit_(std::move(unit)),
      curve_(curve) {
    setNormalized(defaultValue_);
}

Parameter::Parameter(const ParameterInfo& info, float* target)
    : Parameter(info.name, info.unit, info.id, target, info.maxValue, info.minValue, info.isInteger, info.curve,
                info.defaultValue) {
    info_ = &info;
}

float Parameter::clampAndRound(float t) const {
    if (t < minValue_) t = minValue_;
    else if (t > maxValue_) t = maxValue_;
    else if (std::isnan(t)) t = minValue_;
    if (isInteger_) t = roundTiesToEven(t);
    return t;
}

float Parameter::valueFor(float v) const {
    // Mapped in double precision, then clamped, rounded and stored as a float.
    const double m = static_cast<double>(minValue_);
    const double range = static_cast<double>(maxValue_) - m;
    const double x = static_cast<double>(v);
    double t;
    switch (curve_) {
        case kCurveLog:
            // log10 of 0 or less gives -inf or NaN: both end at the minimum.
            t = m + range * (std::log10(1.0 + x) * 3.321928094887362);
            break;
        case kCurveExp:
            t = m + range * ((std::exp(x) - 1.0) * 0.5819767068693265);
            break;
        default:
            t = m + range * x;
            break;
    }
    if (std::isnan(t) || t < m) t = m;
    else if (t > static_cast<double>(maxValue_)) t = static_cast<double>(maxValue_);
    return clampAndRound(static_cast<float>(t));
}

void Parameter::setNormalized(float v) { *target_ = valueFor(v); }

float Parameter::normalizedFor(float real) const {
    const double x = static_cast<double>(real - minValue_) * scale_;
    switch (curve_) {
        case kCurveLog: return static_cast<float>(std::pow(10.0, x * 0.3010299956639812) - 1.0);
        case kCurveExp: return static_cast<float>(std::log(x * 1.7182818284590453 + 1.0));
        default: return static_cast<float>(x);
    }
}

float Parameter::getNormalized() const { return normalizedFor(*target_); }

float Parameter::normalizedGiving(float real) const {
    // The inverse mapping is exact only up to rounding: look among the
    // neighbouring floats for one that maps back onto exactly this value.
    const float first = normalizedFor(real);
    if (!std::isfinite(first) || valueFor(first) == real) return first;
    constexpr int kSteps = 16;
    float up = first, down = first;
    for (int k = 0; k < kSteps; ++k) {
        up = std::nextafter(up, 2.0f);
        if (valueFor(up) == real) return up;
        down = std::nextafter(down, -1.0f);
        if (valueFor(down) == real) return down;
    }
    return first;
}

float Parameter::valueFromText(const std::string& text, float current) const {
    double candidate;
    if (text.empty()) {
        candidate = minValue_ + (maxValue_ - minValue_) * defaultValue_;
    } else {
        candidate = leadingNumber(text);
    }
    if (candidate == 0.0) {
        for (char c : text) {
            if (!isDigitOrPunct(c)) return current;
        }
    }
    const float t = static_cast<float>(candidate);
    if (std::isnan(t)) return current;
    return clampAndRound(t);
}

void Parameter::setFromText(const std::string& text) { *target_ = valueFromText(text, *target_); }

std::string Parameter::exactText(float real) {
    // The shortest decimal that reads back as exactly this float (at most 9
    // significant digits), so a stored program gives back every value it held.
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof(buffer), real);
    std::string text = res.ec == std::errc() ? std::string(buffer, res.ptr) : std::string("0");
    if (text == "-0") text = "0";
    return text;
}

void Parameter::assign(float real) { *target_ = clampAndRound(real); }

std::string Parameter::displayText() const { return displayTextFor(*target_); }

std::string Parameter::displayTextFor(float real) const {
    char buffer[64];
    const double v = static_cast<double>(real);
    auto res = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, isInteger_ ? 0 : 2);
    std::string text = res.ec == std::errc() ? std::string(buffer, res.ptr) : std::string("0");
    if (text == "-0") text = "0";
    return text;
}

std::string Parameter::hostTextFor(float real) const {
    if (info_)
        if (const char* name = info_->valueName(real)) return name;
    return displayTextFor(real);
}

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(const char* name, const std::string& word) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i >= word.size() || lowerAscii(name[i]) != lowerAscii(word[i])) return false;
    return i == word.size() && i > 0;
}

/// What a unit written after the number multiplies it by, for a parameter
/// whose unit is `unit`; 0 when the parameter does not take that unit.
double unitFactor(const std::string& written, const char* unit, bool fraction) {
    if (written.empty()) return 1.0;
    struct Synonym {
        const char* unit;
        const char* written;
        double factor;
    };
    static const Synonym kSynonyms[] = {
        {"dB", "db", 1.0},     {"Hz", "hz", 1.0},       {"Hz", "khz", 1000.0}, {"s", "s", 1.0},
        {"s", "sec", 1.0},     {"s", "ms", 0.001},      {"cent", "cent", 1.0}, {"cent", "cents", 1.0},
        {"cent", "ct", 1.0},   {"semi", "semi", 1.0},   {"semi", "st", 1.0},   {"semi", "semitones", 1.0},
        {"semi", "semitone", 1.0}, {"/oct", "/oct", 1.0},   {"/oct", "/octave", 1.0},
    };
    if (unit && unit[0] != '\0') {
        for (const Synonym& s : kSynonyms)
            if (std::strcmp(s.unit, unit) == 0 && sameWord(s.written, written)) return s.factor;
    }
    // A unitless amount between -1 and 1 reads as a percentage too ("25%").
    if (fraction && written == "%") return 0.01;
    return 0.0;
}

}  // namespace

float Parameter::valueFromHostText(const std::string& text, float current) const {
    // Typed by a user or handed over by a host: read strictly. The whole text
    // must be a value name, or a number with an optional "k" and the
    // parameter's unit; anything else is refused and leaves `current`.
    constexpr size_t kLongestText = 64;
    if (text.size() > kLongestText) return current;
    std::string typed = text;
    // The typographic minus sign counts as "-".
    for (size_t at = typed.find("\xE2\x88\x92"); at != std::string::npos; at = typed.find("\xE2\x88\x92"))
        typed.replace(at, 3, "-");
    size_t b = 0, e = typed.size();
    while (b < e && isBlank(typed[b])) ++b;
    while (e > b && isBlank(typed[e - 1])) --e;
    const std::string word = typed.substr(b, e - b);
    if (word.empty()) return current;
    for (char c : word)
        if ((static_cast<unsigned char>(c) < 32 && !isBlank(c)) || static_cast<unsigned char>(c) > 126) return current;

    if (info_) {
        for (int32_t k = 0; k < info_->valueNameCount; ++k)
            if (sameWord(info_->valueNames[k], word)) return clampAndRound(minValue_ + static_cast<float>(k));
    }

    // The number: a sign, digits with an optional ".", an optional exponent.
    size_t i = 0;
    const size_t n = word.size();
    bool negative = false;
    if (i < n && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    const size_t digitsFrom = i;
    bool anyDigit = false;
    while (i < n && word[i] >= '0' && word[i] <= '9') ++i, anyDigit = true;
    if (i < n && word[i] == '.') {
        ++i;
        while (i < n && word[i] >= '0' && word[i] <= '9') ++i, anyDigit = true;
    }
    if (!anyDigit) return current;
    if (i + 1 < n && (word[i] == 'e' || word[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (word[j] == '+' || word[j] == '-')) ++j;
        if (j < n && word[j] >= '0' && word[j] <= '9') {
            while (j < n && word[j] >= '0' && word[j] <= '9') ++j;
            i = j;
        }
    }
    double number = 0.0;
    const auto read = std::from_chars(word.data() + digitsFrom, word.data() + i, number, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != word.data() + i) return current;
    if (negative) number = -number;

    // What follows: nothing, or a unit the parameter takes, after an
    // optional "k" (thousands).
    while (i < n && isBlank(word[i])) ++i;
    std::string rest = word.substr(i);
    const bool fraction = (!info_ || !info_->hostUnit || info_->hostUnit[0] == '\0') && unit_.empty() &&
                          !isInteger_ && minValue_ >= -1.0f && maxValue_ <= 1.0f;
    const char* unit = info_ && info_->hostUnit && info_->hostUnit[0] ? info_->hostUnit : unit_.c_str();
    double factor = unitFactor(rest, unit, fraction);
    if (factor == 0.0 && !rest.empty() && (rest[0] == 'k' || rest[0] == 'K')) {
        size_t after = 1;
        while (after < rest.size() && isBlank(rest[after])) ++after;
        const double inner = unitFactor(rest.substr(after), unit, false);
        if (inner == 1.0) factor = 1000.0;
    }
    if (factor == 0.0) return current;
    // An amount shown as a share ("25%") typed without its sign: a bare
    // number beyond 1 (up to 100) is the share.
    if (fraction && rest.empty() && std::fabs(number) > 1.0 && std::fabs(number) <= 100.0) factor = 0.01;
    const double value = number * factor;
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return current;
    return clampAndRound(static_cast<float>(value));
}

int32_t ParameterSet::bind(int32_t id, float* target) {
    records_.emplace_back(*param::find(id), target);
    return id;
}

int32_t ParameterSet::firstIndex() const {
    int32_t first = -1;
    for (const Parameter& p : records_)
        if (first < 0 || p.index() < first) first = p.index();
    return first;
}

int32_t ParameterSet::lastIndex() const {
    int32_t last = -1;
    for (const Parameter& p : records_) last = std::max(last, p.index());
    return last;
}

int32_t ParameterSet::offsetOf(int32_t index) const {
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].index() == index) return static_cast<int32_t>(i);
    return -1;
}

Parameter* ParameterSet::find(int32_t index) {
    const int32_t at = offsetOf(index);
    return at >= 0 ? &records_[static_cast<size_t>(at)] : nullptr;
}

const Parameter* ParameterSet::find(int32_t index) const {
    const int32_t at = offsetOf(index);
    return at >= 0 ? &records_[static_cast<size_t>(at)] : nullptr;
}
