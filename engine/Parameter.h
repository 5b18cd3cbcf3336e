#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ParameterInfo;

/// How a normalised 0..1 value maps onto a parameter's real range.
enum ParameterCurve : int32_t { kCurveLinear = 0, kCurveLog = 1, kCurveExp = 2 };

/// One automatable value. The record does not hold the value: it points at the
/// float field that the signal processing reads, and converts between the
/// host's normalised value, the real value and text.
///
/// The conversions that leave the target alone (valueFor, normalizedFor,
/// valueFromText, displayTextFor, exactText) read only fields fixed at
/// construction, so any thread may call them; the operations on the target
/// belong to the thread that owns the field.
class Parameter {
public:
    /// Note the argument order: the maximum comes before the minimum. The
    /// default (normalised) is applied to the target at once.
    Parameter(std::string name, std::string unit, int32_t index, float* target, float maxValue,
              float minValue, bool isInteger, ParameterCurve curve, float defaultValue);
    /// The record of a row of the instrument's table: its identity is the index.
    Parameter(const ParameterInfo& info, float* target);

    void setNormalized(float v);
    float getNormalized() const;
    /// Locale-independent: the decimal point is always ".".
    void setFromText(const std::string& text);
    /// Fixed point with 2 decimals, none for integers; "-0" reads "0".
    std::string displayText() const;
    /// Stores a real value, clamped into the range (and rounded if integer).
    void assign(float real);
    /// The real value as a program stores it: exact (exactText).
    std::string storedText() const { return exactText(*target_); }

    // The same conversions without touching the target, for values that are
    // stored elsewhere (programs that are not playing).
    /// The real value the normalised `v` gives (clamped, rounded as stored).
    float valueFor(float v) const;
    /// The normalised value of the real value `real`.
    float normalizedFor(float real) const;
    /// A normalised value (next to normalizedFor's) that valueFor maps onto
    /// exactly `real` where one exists: a stored value plays what was saved.
    float normalizedGiving(float real) const;
    /// The real value `text` gives, or `current` when the text is refused.
    float valueFromText(const std::string& text, float current) const;
    /// The display text of the real value `real`.
    std::string displayTextFor(float real) const;
    /// The shortest decimal text that reads back as exactly `real` ("-0" reads
    /// "0"); setFromText reads it, and texts with fewer digits, alike.
    static std::string exactText(float real);

    // What hosts show and type: a switch or menu answers its value's name.
    // Program texts and the editor's readout keep the plain texts above.
    std::string hostTextFor(float real) const;
    /// The real value of text a user typed (in the editor or a host's
    /// parameter list), or `current` when it is refused. Strict: the whole
    /// text must be a value name (without case: "on", "1/8T") or a number
    /// with an optional "k" (thousands) and one of the parameter's units
    /// ("800", "1.2k", "1.2 kHz", "-3 dB", "350 ms", "25%" for an amount
    /// within -1..1, where a bare number beyond 1 up to 100 is such a share
    /// too); a number beyond the float range ("1e40") is refused, one beyond
    /// the parameter's range is clamped as assign() does.
    float valueFromHostText(const std::string& text, float current) const;

    /// The table row the record was made from; null for a record made from
    /// its fields alone.
    const ParameterInfo* info() const { return info_; }

    const std::string& name() const { return name_; }
    const std::string& unit() const { return unit_; }
    int32_t index() const { return index_; }
    float* target() const { return target_; }
    float value() const { return *target_; }
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    float defaultValue() const { return defaultValue_; }
    bool isInteger() const { return isInteger_; }
    ParameterCurve curve() const { return static_cast<ParameterCurve>(curve_); }

private:
    float clampAndRound(float t) const;

    bool isInteger_;
    int32_t index_;
    float* target_;
    float minValue_;
    float maxValue_;
    float scale_;
    float defaultValue_;
    std::string name_;
    std::string unit_;
    int32_t curve_;
    const ParameterInfo* info_ = nullptr;
};

/// The parameters of one owner (the engine, a voice, a module), each under
/// its own index, in the order they were added. Indexes need not be
/// consecutive: an owner binds the identities of the table that it holds.
class ParameterSet {
public:
    void clear() { records_.clear(); }
    /// Appends the record of table row `id`, pointing at `target`, which
    /// takes the row's default at once; answers the id.
    int32_t bind(int32_t id, float* target);
    /// Appends a record (its index must not be in the set yet).
    void add(const Parameter& record) { records_.push_back(record); }

    /// Lowest and highest index held; -1 while empty.
    int32_t firstIndex() const;
    int32_t lastIndex() const;
    bool owns(int32_t index) const { return offsetOf(index) >= 0; }
    /// The record's position in the set; -1 when the index is not held.
    int32_t offsetOf(int32_t index) const;
    Parameter* find(int32_t index);
    const Parameter* find(int32_t index) const;

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    Parameter& operator[](size_t i) { return records_[i]; }
    const Parameter& operator[](size_t i) const { return records_[i]; }
    std::vector<Parameter>::iterator begin() { return records_.begin(); }
    std::vector<Parameter>::iterator end() { return records_.end(); }
    std::vector<Parameter>::const_iterator begin() const { return records_.begin(); }
    std::vector<Parameter>::const_iterator end() const { return records_.end(); }

private:
    std::vector<Parameter> records_;
};
