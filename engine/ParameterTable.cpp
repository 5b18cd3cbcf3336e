/*
 * Holds the fixed description of every instrument parameter in one compile-time table and answers
 * questions about it. A row's position equals its identity, which static assertions enforce, so
 * find() and info() index the table directly while idForName() searches its texts.
 * ParameterInfo::valueName() turns a real value into a row's menu or switch text. A second small
 * table says how many of the leading rows each program text version covers and whether it carries
 * tuning. All of it is constant data, so the lookups need no setup and no order of calls.
 */
#include "engine/ParameterTable.h"

#include <cmath>

namespace param {

// A name's position is the value it stands for: 20 reads "1/4", and both sync rows run from 0 to
// 30 to match. The bound is written out, so a list one string short would still compile and leave
// a null pointer at its end.
const char* const kSyncNames[31] = {
    "off",  "16/1.", "16/1",  "16/1T", "8/1.", "8/1",  "8/T",  "4/1.",  "4/1",  "4/1T", "2/1.",
    "2/1",  "2/1T",  "1/1.",  "1/1",   "1/1T", "1/2.", "1/2",  "1/2T",  "1/4.", "1/4",  "1/4T",
    "1/8.", "1/8",   "1/8T",  "1/16.", "1/16", "1/16T", "1/32.", "1/32", "1/32T",
};

namespace {

// In these lists too the position is the value, so reordering one changes what stored values read
// as.
const char* const kOffOn[] = {"off", "on"};
const char* const kMonoStereo[] = {"mono", "stereo"};
// Indexed by the value of VeloCurve, not by ParameterCurve, whose order differs: 1 reads "exp"
// here, while kCurveLog is 1 there.
const char* const kCurveNames[] = {"lin", "exp", "log"};
const char* const kWaveNames[] = {"tri", "sine"};

// Takes the array by reference, so the length comes from its type; a plain pointer does not
// compile here instead of giving a wrong count.
template <size_t N>
constexpr int32_t countOf(const char* const (&)[N]) {
    return static_cast<int32_t>(N);
}

using O = ParameterOwner;
constexpr ParameterCurve kLin = kCurveLinear, kLog = kCurveLog, kExp = kCurveExp;

// Fills the last two fields of a row, the list and its length, from one argument, so that the two
// cannot disagree. A row without names gets null and 0, and valueName() tests the count before it
// touches the pointer.
#define TOLVANE_NAMES(list) list, countOf(list)
#define TOLVANE_NO_NAMES nullptr, 0

// id, key, name, short name, long name, module, owner, unit, host unit,
// min, max, integer, curve, default (normalised), value names.
constexpr ParameterInfo kTable[] = {
    {kVoices, "Voices", "Voices", "Voices", "Voices", "Global", O::kEngine, "", "", 1, 16, true, kLin, 1.0f,
     TOLVANE_NO_NAMES},
    {kGain, "Gain", "Gain", "Gain", "Gain", "Global", O::kEngine, "dB", "dB", -40, 6, false, kLog, 0.6f,
     TOLVANE_NO_NAMES},
    {kVeloDepth, "VeloDepth", "VeloDepth", "VeloDepth", "Velocity Depth", "Global", O::kEngine, "", "", 0, 1,
     false, kLog, 0.4f, TOLVANE_NO_NAMES},
    {kVeloCurve, "VeloCurve", "VeloCurve", "VeloCurve", "Velocity Curve", "Global", O::kEngine, "", "", 0, 2,
     true, kLin, 2.0f, TOLVANE_NAMES(kCurveNames)},
    {kCoarse, "Coarse", "Coarse", "Coarse", "Coarse Tune", "Voice", O::kVoice, "", "semi", -24, 24, true, kLin,
     0.5f, TOLVANE_NO_NAMES},
    {kFineTune, "FineTune", "FineTune", "FineTune", "Fine Tune", "Voice", O::kVoice, "cent", "cent", -100, 100,
     true, kLin, 0.5f, TOLVANE_NO_NAMES},
    {kFDecay, "FDecay", "FDecay", "FDecay", "Fundamental Decay", "Voice", O::kVoice, "s", "s", 0.05f, 5, false,
     kLin, 0.8f, TOLVANE_NO_NAMES},
    {kHDecay, "HDecay", "HDecay", "HDecay", "Harmonics Decay", "Voice", O::kVoice, "s", "s", 0.001f, 1, false,
     kLin, 0.125f, TOLVANE_NO_NAMES},
    {kFGain, "FGain", "FGain", "FGain", "Fundamental Gain", "Voice", O::kVoice, "", "", 0, 4, false, kLog, 0.5f,
     TOLVANE_NO_NAMES},
    {kHGain, "HGain", "HGain", "HGain", "Harmonics Gain", "Voice", O::kVoice, "", "", 0, 0.05f, false, kLog, 0.1f,
     TOLVANE_NO_NAMES},
    {kDrive, "Drive", "Drive", "Drive", "Drive", "Voice", O::kVoice, "", "", 0.25f, 1.5f, false, kLog, 1.0f,
     TOLVANE_NO_NAMES},
    {kSym, "Sym", "Sym", "Sym", "Drive Symmetry", "Voice", O::kVoice, "", "", 0, 1, false, kLin, 0.3f,
     TOLVANE_NO_NAMES},
    {kDetune, "Detune", "Detune", "Detune", "Detune", "Voice", O::kVoice, "cent", "cent", 0, 50, false, kLin, 0.0f,
     TOLVANE_NO_NAMES},
    {kRelease, "Release", "Release", "Release", "Release", "Voice", O::kVoice, "", "", 0, 1, false, kExp, 0.2f,
     TOLVANE_NO_NAMES},
    {kTime, "Time", "Time", "Time", "Envelope Time", "Voice", O::kVoice, "", "", 0, 1, false, kExp, 0.3f,
     TOLVANE_NO_NAMES},
    {kLevel, "Level", "Level", "Level", "Envelope Level", "Voice", O::kVoice, "", "", 0.001f, 1, false, kLog, 0.4f,
     TOLVANE_NO_NAMES},
    {kBw, "Bw", "Bw", "Bw", "Bandwidth", "Voice", O::kVoice, "", "", 0, 1, false, kExp, 1.0f, TOLVANE_NO_NAMES},
    {kTremoloDepth, "TremoloDepth", "TremoloDepth", "TremoloDepth", "Tremolo Depth", "Tremolo", O::kTremolo, "",
     "", 0, 1, false, kLin, 0.0f, TOLVANE_NO_NAMES},
    {kTremoloMono, "TremoloMono", "TremoloMono", "TremoloMono", "Tremolo Stereo", "Tremolo", O::kTremolo, "", "",
     0, 1, true, kLin, 0.0f, TOLVANE_NAMES(kMonoStereo)},
    {kTremoloOnOff, "TremoloOnOff", "TremoloOnOff", "TremoloOnOff", "Tremolo On", "Tremolo", O::kTremolo, "", "",
     0, 1, true, kLin, 0.0f, TOLVANE_NAMES(kOffOn)},
    {kTremoloWheelDepth, "TremoloWheelDepth", "TremoloWheelDepth", "TremoloWheelDepth", "Tremolo Wheel Depth",
     "Tremolo", O::kTremolo, "", "", 0, 1, false, kLin, 0.0f, TOLVANE_NO_NAMES},
    {kTremoloSpeed, "TremoloSpeed", "Speed", "TrmSpeed", "Tremolo Speed", "Tremolo/LFO", O::kTremoloLfo, "", "", 0,
     1, false, kExp, 0.2f, TOLVANE_NO_NAMES},
    {kTremoloSync, "TremoloSync", "Sync", "TrmSync", "Tremolo Sync", "Tremolo/LFO", O::kTremoloLfo, "", "", 0, 30,
     true, kLin, 0.0f, TOLVANE_NAMES(kSyncNames)},
    {kTremoloWave, "TremoloWave", "Wave", "TrmWave", "Tremolo Wave", "Tremolo/LFO", O::kTremoloLfo, "", "", 0, 1,
     true, kLin, 0.0f, TOLVANE_NAMES(kWaveNames)},
    {kTremoloWheelSpeed, "TremoloWheelSpeed", "WheelSpeed", "TrmWhSpd", "Tremolo Wheel Speed", "Tremolo/LFO",
     O::kTremoloLfo, "", "", 0, 1, false, kExp, 0.0f, TOLVANE_NO_NAMES},
    {kFilterOnOff, "FilterOnOff", "OnOff", "FilterOnOff", "Filter On", "Filter", O::kFilter, "", "", 0, 1, true,
     kLin, 0.0f, TOLVANE_NAMES(kOffOn)},
    {kCutoff, "FilterCutoff", "Cutoff", "Cutoff", "Filter Cutoff", "Filter", O::kFilter, "Hz", "Hz", 40, 4000, false,
     kExp, 0.5f, TOLVANE_NO_NAMES},
    {kQ, "FilterQ", "Q", "Q", "Filter Resonance", "Filter", O::kFilter, "", "", 1, 10, false, kLin, 0.5f,
     TOLVANE_NO_NAMES},
    {kLfoDepth, "FilterLfoDepth", "LfoDepth", "LfoDepth", "Filter LFO Depth", "Filter", O::kFilter, "", "Hz", 0, 1000,
     false, kExp, 0.5f, TOLVANE_NO_NAMES},
    {kWheelLfoDepth, "FilterWheelLfoDepth", "WheelLfoDepth", "WheelLfoDepth", "Filter Wheel LFO Depth", "Filter",
     O::kFilter, "", "Hz", 0, 1000, false, kExp, 0.0f, TOLVANE_NO_NAMES},
    {kWheelCutoff, "FilterWheelCutoff", "WheelCutoff", "WheelCutoff", "Filter Wheel Cutoff", "Filter", O::kFilter, "",
     "Hz", -1000, 1000, false, kExp, 0.0f, TOLVANE_NO_NAMES},
    {kFilterSpeed, "FilterSpeed", "Speed", "FltSpeed", "Filter Speed", "Filter/LFO", O::kFilterLfo, "", "", 0, 1,
     false, kExp, 0.2f, TOLVANE_NO_NAMES},
    {kFilterSync, "FilterSync", "Sync", "FltSync", "Filter Sync", "Filter/LFO", O::kFilterLfo, "", "", 0, 30, true,
     kLin, 0.0f, TOLVANE_NAMES(kSyncNames)},
    {kFilterWave, "FilterWave", "Wave", "FltWave", "Filter Wave", "Filter/LFO", O::kFilterLfo, "", "", 0, 1, true,
     kLin, 0.0f, TOLVANE_NAMES(kWaveNames)},
    {kFilterWheelSpeed, "FilterWheelSpeed", "WheelSpeed", "FltWhSpd", "Filter Wheel Speed", "Filter/LFO",
     O::kFilterLfo, "", "", 0, 1, false, kExp, 0.0f, TOLVANE_NO_NAMES},
    {kLpGain, "LpGain", "LpGain", "LpGain", "Bass Gain", "Equaliser", O::kEqualiser, "dB", "dB", -15, 15, false,
     kLin, 0.5f, TOLVANE_NO_NAMES},
    {kHpGain, "HpGain", "HpGain", "HpGain", "Treble Gain", "Equaliser", O::kEqualiser, "dB", "dB", -15, 15, false,
     kLin, 1.0f, TOLVANE_NO_NAMES},
    // Rows of release 1.1: at their defaults a program sounds as in 1.0.
    {kFKeyDecay, "FKeyDecay", "FKeyDecay", "FKeyDcy", "Fundamental Key Decay", "Voice", O::kVoice, "/oct", "/oct", 0,
     2, false, kLin, 0.0f, TOLVANE_NO_NAMES},
    {kHKeyDecay, "HKeyDecay", "HKeyDecay", "HKeyDcy", "Harmonics Key Decay", "Voice", O::kVoice, "/oct", "/oct", 0,
     2, false, kLin, 0.0f, TOLVANE_NO_NAMES},
    {kDarken, "Darken", "Darken", "Darken", "Tone Darkening", "Voice", O::kVoice, "", "", 0, 1, false, kLin, 0.0f,
     TOLVANE_NO_NAMES},
    {kDarkTime, "DarkTime", "DarkTime", "DarkTime", "Darkening Time", "Voice", O::kVoice, "s", "s", 0.05f, 5, false,
     kLin, 0.09090909f, TOLVANE_NO_NAMES},
    {kVeloRange, "VeloRange", "VeloRange", "VeloRng", "Velocity Range", "Global", O::kVoice, "dB", "dB", 0, 40, false,
     kLin, 0.0f, TOLVANE_NO_NAMES},
    {kSpread, "Spread", "Spread", "Spread", "Key Spread", "Voice", O::kVoice, "", "", 0, 1, false, kLin, 0.0f,
     TOLVANE_NO_NAMES},
    // The pitch wheel's range either way.
    {kBendRange, "BendRange", "BendRange", "BendRng", "Pitch Bend Range", "Global", O::kEngine, "semi", "semi", 0, 24,
     true, kLin, 2.0f / 24.0f, TOLVANE_NO_NAMES},
    // The pool of voices: at 16 Voices chooses 1..16 as before; above 16 it
    // plays this many and Voices no longer limits.
    {kPolyphony, "Polyphony", "Polyphony", "Polyphny", "Polyphony", "Global", O::kEngine, "", "", 16, 64, true, kLin,
     0.0f, TOLVANE_NO_NAMES},
    // The key's release velocity scales the release time by 4^(-amount x),
    // x = (velocity - 64) / 63 clamped to -1..1.
    {kReleaseVelocity, "ReleaseVelocity", "ReleaseVelo", "RelVelo", "Release Velocity", "Voice", O::kVoice, "", "",
     -1, 1, false, kLin, 0.5f, TOLVANE_NO_NAMES},
    // Key pressure (channel or polyphonic) as a second mod wheel.
    {kPressureTremoloDepth, "PressureTremoloDepth", "Pressure", "PrsTrmDp", "Pressure Tremolo Depth", "Tremolo",
     O::kTremolo, "", "", 0, 1, false, kLin, 0.0f, TOLVANE_NO_NAMES},
    {kPressureCutoff, "PressureCutoff", "Pressure", "PrsCutof", "Pressure Cutoff", "Filter", O::kFilter, "Hz",
     "Hz", -1000, 1000, false, kLin, 0.5f, TOLVANE_NO_NAMES},
    // Full pressure multiplies the note's Drive by 1 + PressureDrive.
    {kPressureDrive, "PressureDrive", "PressureDrive", "PrsDrive", "Pressure Drive", "Voice", O::kVoice, "", "", 0, 1,
     false, kLin, 0.0f, TOLVANE_NO_NAMES},
    // MIDI Polyphonic Expression: channel 1 is the zone's master channel, each
    // other channel carries one note's bend, pressure and controller 74.
    {kMpe, "Mpe", "Mpe", "MPE", "MPE Mode", "Global", O::kEngine, "", "", 0, 1, true, kLin, 0.0f,
     TOLVANE_NAMES(kOffOn)},
    {kMpeBendRange, "MpeBendRange", "MpeBend", "MPEBend", "MPE Note Bend Range", "Global", O::kEngine, "semi", "semi",
     0, 96, true, kLin, 0.5f, TOLVANE_NO_NAMES},
};

#undef TOLVANE_NAMES
#undef TOLVANE_NO_NAMES

// The array takes its size from its rows, so a row left out or added without an identity shows
// only in this comparison.
static_assert(sizeof kTable / sizeof kTable[0] == static_cast<size_t>(kCount),
              "one row per identity, in identity order");

// Catches what the count cannot: two swapped rows keep the total but would make find() and info()
// answer the wrong parameter. It is constexpr so that the check below runs while compiling.
constexpr bool rowsInOrder() {
    for (int32_t i = 0; i < kCount; ++i)
        if (kTable[i].id != i) return false;
    return true;
}
static_assert(rowsInOrder(), "a row's position is its identity");

// Folds only A to Z, so name matching does not depend on the process locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal over the whole length, ignoring ASCII case. The loop ends at the terminator of a, and a
// shorter b fails inside it.
bool sameName(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0'; ++i)
        if (i >= b.size() || lower(a[i]) != lower(b[i])) return false;
    // A longer b is refused here: "Gain" against "Gain2" leaves i at 4 and the size at 5.
    return i == b.size();
}

// Oldest first; the last is written.
constexpr ProgramTextVersion kProgramTextVersions[] = {
    {"1.0", 37, false},
    {"1.1", 51, true},
};
constexpr size_t kVersionCount = sizeof kProgramTextVersions / sizeof kProgramTextVersions[0];
// Raising the last count in place would satisfy this too, but parametersInProgramText() would then
// claim the new row for texts already written under that version. Appending an entry keeps the
// older answers as they are.
static_assert(kProgramTextVersions[kVersionCount - 1].parameterCount == kCount,
              "a row was appended: append a program text version that holds it");

}  // namespace

// The version must match exactly. "1.0" answers false and "1.1" true; a version not listed is
// treated like the newest one.
bool tuningInProgramText(const std::string& version) {
    for (const ProgramTextVersion& v : kProgramTextVersions)
        if (version == v.text) return v.tuning;
    return kProgramTextVersions[kVersionCount - 1].tuning;
}

const ProgramTextVersion& currentProgramTextVersion() { return kProgramTextVersions[kVersionCount - 1]; }

// The answer is a count of leading identities: "1.0" gives 37, which is rows 0 to 36, ending with
// HpGain. New rows therefore go at the end of the table, since one inserted earlier would shift
// the identities that older versions count. An unlisted version gets all rows.
int32_t parametersInProgramText(const std::string& version) {
    for (const ProgramTextVersion& v : kProgramTextVersions)
        if (version == v.text) return v.parameterCount;
    return kCount;
}

// Accepts any number and answers null outside the table. The pointer refers to static data, so it
// stays valid and nobody frees it.
const ParameterInfo* find(int32_t id) { return id >= 0 && id < kCount ? &kTable[id] : nullptr; }

// Unlike find(), this does not check the range: the caller must pass the identity of a row, below
// kCount.
const ParameterInfo& info(Id id) { return kTable[id]; }

int32_t idForName(const std::string& name) {
    if (name.empty()) return -1;
    // Keys are tried over the whole table first, so a key wins even over an equal short or long
    // name in an earlier row.
    for (const ParameterInfo& row : kTable)
        if (sameName(row.key, name)) return row.id;
    // Here "cutoff" finds the row whose key is "FilterCutoff". The plain name field is left out
    // because rows share it: "Speed" belongs to both the tremolo and the filter row, so it answers
    // -1, while "TrmSpeed" finds one.
    for (const ParameterInfo& row : kTable)
        if (sameName(row.shortName, name) || sameName(row.longName, name)) return row.id;
    return -1;
}

}  // namespace param

const char* ParameterInfo::valueName(float real) const {
    // Only whole values have names: 1.5 gives null. The equality is written negated so that NaN,
    // which equals nothing, is turned away too.
    if (valueNameCount <= 0 || !(real == std::floor(real))) return nullptr;
    // Counted from the minimum, so the first name belongs to the lowest value. For VeloCurve, 2
    // gives "log" and 3 gives null.
    const float k = real - minValue;
    // The limit is the number of names, not maxValue, so a named row needs one name per step of
    // its range. Infinities pass the test above and stop here, before the conversion to an
    // integer.
    if (!(k >= 0.0f) || k >= static_cast<float>(valueNameCount)) return nullptr;
    return valueNames[static_cast<int32_t>(k)];
}
