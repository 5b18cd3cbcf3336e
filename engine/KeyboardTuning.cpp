// Built as C++20: the Scala library (third_party/tuning-library) needs it.
#include "engine/KeyboardTuning.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <Tunings.h>

namespace {

constexpr char kEqualName[] = "12-TET";
// Distances this small are rounding of equal temperament itself.
constexpr double kExactlyEqualCents = 1e-6;
// A key further than this from its equal-tempered pitch (ten octaves) is
// taken as a broken scale.
constexpr double kFarthestCents = 12000.0;

// Besides bytes outside printable ASCII, this covers the marks with a role in stored text: '%'
// opens an escape, '|' parts the two texts, and ';' must not occur in an item of a program text.
bool encoded(unsigned char c) { return c < 0x20 || c > 0x7e || c == ';' || c == '%' || c == '|'; }

// A line feed (0x0A) becomes "%0A". One byte grows to three at most, which is where the factor 3
// in kMaxStoredBytes comes from.
std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a byte above 0x7f would be negative and c >> 4 would index outside
        // kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (!encoded(c)) {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes the half-open range [from, to) of the text. After false, `out` may hold the part decoded
// so far, so callers must drop it.
bool percentDecode(const std::string& text, size_t from, size_t to, std::string& out) {
    out.clear();
    for (size_t i = from; i < to; ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the range, not merely inside the text: otherwise a '%' at
        // the end of the scale would take the bar and the mapping's first character as its digits.
        if (i + 2 >= to) return false;
        const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // "%3B" gives 3 * 16 + 11 = 59, the semicolon.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// A mapping's name: the file name its first comment gives, as Scala files
// begin ("! name.kbm"), else a plain word.
std::string mappingName(const std::string& mapping) {
    // Without a line break `end` is npos, and substr then takes the whole text as the first line.
    const size_t end = mapping.find_first_of("\r\n");
    std::string first = mapping.substr(0, end);
    if (first.size() > 1 && first[0] == '!') {
        first = first.substr(1);
        const size_t start = first.find_first_not_of(" \t");
        first = start == std::string::npos ? std::string() : first.substr(start);
        while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.pop_back();
        if (!first.empty()) return first;
    }
    return "keyboard mapping";
}

// Tests the scale's text rather than `s`, because for an empty text `s` is the library's
// twelve-tone scale with a description of its own.
std::string describe(const std::string& scale, const Tunings::Scale& s, const std::string& mapping) {
    std::string name = scale.empty() ? kEqualName : (!s.description.empty() ? s.description : s.name);
    if (name.empty()) name = std::to_string(s.count) + "-tone scale";
    if (!mapping.empty()) name += " / " + mappingName(mapping);
    if (name.size() > 120) name.resize(120);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return name;
}

// The Scala library trusts a mapping's numbers (its arithmetic on them can
// overflow, and a key mapped to a far degree unrolls the scale that many
// times over): they are checked first, against what a keyboard mapping can
// mean. Its notes are MIDI keys; its size and octave at most a few thousand
// steps; a key at most a few octaves of the scale up.
constexpr int kLargestMapping = 4096;
// For a twelve-tone scale the highest degree let through is 16 * 12 = 192.
constexpr int kFarthestOctaves = 16;

bool plausible(const Tunings::KeyboardMapping& k, const Tunings::Scale& s, std::string& error) {
    auto key = [](int n) { return n >= 0 && n <= 127; };
    if (!key(k.firstMidi) || !key(k.lastMidi) || !key(k.middleNote) || !key(k.tuningConstantNote)) {
        error = "The keyboard mapping names a key outside 0..127.";
        return false;
    }
    if (k.count < 0 || k.count > kLargestMapping || k.octaveDegrees < 0 || k.octaveDegrees > kLargestMapping) {
        error = "The keyboard mapping's size is out of range.";
        return false;
    }
    // Written as !(x > 0.0) so that NaN is refused too; x <= 0.0 would let it pass.
    if (!(k.tuningFrequency > 0.0) || !std::isfinite(k.tuningFrequency) || !(k.tuningPitch > 0.0) ||
        !std::isfinite(k.tuningPitch)) {
        error = "The keyboard mapping's reference frequency is not a frequency.";
        return false;
    }
    const long farthest = static_cast<long>(kFarthestOctaves) * std::max(1, s.count);
    for (int degree : k.keys) {
        // -1 passes because it marks a key that the mapping leaves unplayed.
        if (degree < -1 || degree > farthest) {
            error = "The keyboard mapping sends a key to scale degree " + std::to_string(degree) + ", out of range.";
            return false;
        }
    }
    return true;
}

}  // namespace

KeyboardTuning::KeyboardTuning() : name_(kEqualName) { offsets_.fill(0.0f); }

// Works in locals until all 128 keys have passed, so a refusal or an exception from the library
// leaves the tuning held before.
bool KeyboardTuning::parse(const std::string& scale, const std::string& mapping, std::string& error) {
    if (scale.size() > kMaxTextBytes || mapping.size() > kMaxTextBytes) {
        error = "The file is too large for a scale or keyboard mapping.";
        return false;
    }
    // Equal temperament skips the library, so its offsets are exact zeros and both texts stay
    // empty, as isEqualTemperament() expects.
    if (scale.empty() && mapping.empty()) {
        *this = KeyboardTuning();
        return true;
    }
    try {
        // Either text may be empty alone: a mapping without a scale is applied to twelve equal
        // tones.
        const Tunings::Scale s = scale.empty() ? Tunings::evenTemperament12NoteScale() : Tunings::parseSCLData(scale);
        const Tunings::KeyboardMapping k = mapping.empty() ? Tunings::KeyboardMapping() : Tunings::parseKBMData(mapping);
        if (!plausible(k, s, error)) return false;
        const Tunings::Tuning t(s, k);
        std::array<float, kKeys> offsets{};
        for (int key = 0; key < kKeys; ++key) {
            // NaN rather than 0 marks an unplayed key, since 0 already means a key at its
            // equal-tempered pitch.
            if (!t.isMidiNoteMapped(key)) {
                offsets[static_cast<size_t>(key)] = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            const double cents = t.retuningFromEqualInCentsForMidiNote(key);
            if (!std::isfinite(cents) || std::fabs(cents) > kFarthestCents) {
                error = "The scale puts key " + std::to_string(key) + " out of the audible range.";
                return false;
            }
            // A rounding residue such as 5e-7 cents is stored as exactly 0.
            offsets[static_cast<size_t>(key)] = std::fabs(cents) < kExactlyEqualCents ? 0.0f : static_cast<float>(cents);
        }
        // `scale` or `mapping` may refer to this object's own member, as parseMapping and
        // parseScale pass it. Assigning a string to itself keeps its text, so describe() still
        // reads the right one.
        scale_ = scale;
        mapping_ = mapping;
        name_ = describe(scale, s, mapping);
        offsets_ = offsets;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "The scale or keyboard mapping cannot be read.";
    }
    // An exception may carry an empty text; a failure must still give the caller a message.
    if (error.empty()) error = "The scale or keyboard mapping cannot be read.";
    return false;
}

bool KeyboardTuning::parseMapping(const std::string& mapping, std::string& error) {
    return parse(scale_, mapping, error);
}

// The bar is written even when one text is empty, so a scale alone ends in "|" and a mapping alone
// starts with it. Bars inside the texts become "%7C", which leaves the first raw bar as the
// separator.
std::string KeyboardTuning::encode() const {
    if (isEqualTemperament()) return std::string();
    return percentEncode(scale_) + "|" + percentEncode(mapping_);
}

bool KeyboardTuning::decode(const std::string& stored, std::string& error) {
    // The limit is 2 * 3 * 65536 + 1 = 393217 bytes, checked before anything is decoded.
    if (stored.size() > kMaxStoredBytes) {
        error = "The stored tuning is too long.";
        return false;
    }
    if (stored.empty()) {
        *this = KeyboardTuning();
        return true;
    }
    const size_t bar = stored.find('|');
    std::string scale, mapping;
    // The npos test has to come first: as the end of the range, npos would send percentDecode past
    // the end of the text.
    if (bar == std::string::npos || !percentDecode(stored, 0, bar, scale) ||
        !percentDecode(stored, bar + 1, stored.size(), mapping)) {
        error = "The stored tuning is damaged.";
        return false;
    }
    // parse() applies its own size limit and checks to the decoded texts; a lone "|" gives two
    // empty ones and so equal temperament.
    return parse(scale, mapping, error);
}
