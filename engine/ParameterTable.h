#pragma once
// The instrument's parameters, one row each, written once. A row's position is
// its identity: the host index of every plug-in format, the position of its
// value in the program text, the tag of its control in the editor. The list
// only grows: a new parameter goes at its end, none is reordered or removed
// (a retired one keeps its row), so saved projects, programs and automation
// keep their meaning.
//
// Modules bind their value fields to identities (ParameterSet::bind); the
// engine finds a parameter's owner in its row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Parameter.h"

/// Who holds a parameter's value field. The tremolo and the filter each hold
/// an oscillator of their own.
enum class ParameterOwner : int32_t { kEngine, kVoice, kTremolo, kTremoloLfo, kFilter, kFilterLfo, kEqualiser };

/// One row of the table.
struct ParameterInfo {
    int32_t id;
    /// Stable ASCII key (a C identifier): files, tests, tools and hosts that
    /// key parameters by name (LV2 port symbols). Never changes.
    const char* key;
    /// The record's name: what the engine's own items write into the program
    /// text ("Voices=16;") and what the editor's controls are built from.
    const char* name;
    /// The name a VST 2 host lists; all differ within their first 8
    /// characters, where some hosts cut.
    const char* shortName;
    /// The name for formats that show long names.
    const char* longName;
    /// The module path, "/" between levels ("Tremolo/LFO").
    const char* module;
    ParameterOwner owner;
    /// The record's unit (the editor's readout appends it).
    const char* unit;
    /// The unit hosts show: every physical quantity has one.
    const char* hostUnit;
    float minValue;
    float maxValue;
    bool isInteger;
    ParameterCurve curve;
    /// Normalised.
    float defaultValue;
    /// Switches and menus: the names of the values minValue, minValue + 1, ...
    const char* const* valueNames;
    int32_t valueNameCount;

    /// The name of the whole-number real value, or null when it has none.
    const char* valueName(float real) const;
};

namespace param {

/// The identities, in table order. Append only.
enum Id : int32_t {
    kVoices,
    kGain,
    kVeloDepth,
    kVeloCurve,
    kCoarse,
    kFineTune,
    kFDecay,
    kHDecay,
    kFGain,
    kHGain,
    kDrive,
    kSym,
    kDetune,
    kRelease,
    kTime,
    kLevel,
    kBw,
    kTremoloDepth,
    kTremoloMono,
    kTremoloOnOff,
    kTremoloWheelDepth,
    kTremoloSpeed,
    kTremoloSync,
    kTremoloWave,
    kTremoloWheelSpeed,
    kFilterOnOff,
    kCutoff,
    kQ,
    kLfoDepth,
    kWheelLfoDepth,
    kWheelCutoff,
    kFilterSpeed,
    kFilterSync,
    kFilterWave,
    kFilterWheelSpeed,
    kLpGain,
    kHpGain,
    kFKeyDecay,
    kHKeyDecay,
    kDarken,
    kDarkTime,
    kVeloRange,
    kSpread,
    kBendRange,
    kPolyphony,
    kReleaseVelocity,
    kPressureTremoloDepth,
    kPressureCutoff,
    kPressureDrive,
    kMpe,
    kMpeBendRange,
    kCount
};

/// The largest pool of voices (Polyphony's maximum).
constexpr int32_t kMaxPolyphony = 64;

/// The number of parameters every format reports.
constexpr int32_t kParameterCount = kCount;
/// A program text starts with a version item that tells how many parameter
/// values follow it: a text saved before rows were appended holds fewer, and
/// the rows it lacks take their defaults (a bank chunk's programs follow each
/// other without a mark between them, so the count is what keeps them apart).
/// Appending a row means appending a version here.
struct ProgramTextVersion {
    const char* text;
    int32_t parameterCount;
    /// An item after the values holds the program's keyboard tuning
    /// ("Tuning=" and KeyboardTuning's stored form, empty for equal
    /// temperament).
    bool tuning;
};
/// The version the program text is written with (the newest).
const ProgramTextVersion& currentProgramTextVersion();
/// The number of values a program text of `version` holds; the table's count
/// for a version not listed (such a text is read as a current one).
int32_t parametersInProgramText(const std::string& version);
/// Whether a program text of `version` ends with the tuning item (as a
/// current one where the version is not listed).
bool tuningInProgramText(const std::string& version);

/// The four parameters of one low-frequency oscillator.
struct LfoIds {
    Id speed, sync, wave, wheelSpeed;
};
constexpr LfoIds kTremoloLfo{kTremoloSpeed, kTremoloSync, kTremoloWave, kTremoloWheelSpeed};
constexpr LfoIds kFilterLfo{kFilterSpeed, kFilterSync, kFilterWave, kFilterWheelSpeed};

/// The row of `id`; null outside the table.
const ParameterInfo* find(int32_t id);
/// The row of a valid id.
const ParameterInfo& info(Id id);
/// The id whose key, short name or long name is `name` (ASCII letters
/// compared without case); -1 when none is.
int32_t idForName(const std::string& name);

/// The 31 names of an oscillator's Sync values; name k is value k.
extern const char* const kSyncNames[31];

}  // namespace param
