#pragma once
#include <array>
#include <cstddef>
#include <string>

/// A microtuning of the keyboard: a Scala scale (.scl) with its keyboard
/// mapping (.kbm), held as the distance of every MIDI key from equal
/// temperament in cents. The texts are outside input (files a user picks, or
/// program texts): a text that cannot be read is refused with a message and
/// changes nothing. Equal temperament (no scale) has every distance 0 exactly,
/// as has every key of a scale that reproduces it.
class KeyboardTuning {
public:
    static constexpr int kKeys = 128;
    /// The longest scale or mapping text read.
    static constexpr size_t kMaxTextBytes = 64u << 10;

    /// Equal temperament.
    KeyboardTuning();

    /// The scale and the mapping (empty: the standard mapping, its middle C
    /// at 261.63 Hz). False, with `error` set and the tuning unchanged, where
    /// either is refused.
    bool parse(const std::string& scale, const std::string& mapping, std::string& error);
    /// A new scale under the mapping held (or the standard one).
    bool parseScale(const std::string& scale, std::string& error) { return parse(scale, mapping_, error); }
    /// A new mapping for the scale held (equal temperament: its twelve tones).
    bool parseMapping(const std::string& mapping, std::string& error);

    bool isEqualTemperament() const { return scale_.empty() && mapping_.empty(); }
    const std::string& scaleText() const { return scale_; }
    const std::string& mappingText() const { return mapping_; }
    /// The scale's description (or its name), the mapping's name after it;
    /// "12-TET" for equal temperament.
    const std::string& name() const { return name_; }
    /// Cents from equal temperament of `key` (0..127); NaN for a key the
    /// mapping leaves unplayed.
    float offsetCents(int key) const { return key >= 0 && key < kKeys ? offsets_[static_cast<size_t>(key)] : 0.0f; }

    /// The stored form, one item of a program text: "" for equal temperament,
    /// else both texts percent-encoded (no ";" in it) and joined by "|".
    std::string encode() const;
    /// Reads a stored form; false (tuning unchanged) where it is refused.
    bool decode(const std::string& stored, std::string& error);
    /// The longest stored form encode() writes.
    static constexpr size_t kMaxStoredBytes = 2 * 3 * kMaxTextBytes + 1;

    bool operator==(const KeyboardTuning& o) const { return scale_ == o.scale_ && mapping_ == o.mapping_; }

private:
    std::string scale_;
    std::string mapping_;
    std::string name_;
    std::array<float, kKeys> offsets_{};
};
