// The instrument's parameter table: identities, keys and names that hosts,
// files and tools rely on, and the texts hosts type and show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "engine/ParameterFormat.h"
#include "engine/ParameterTable.h"

namespace {

bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST(ParameterTable, KeysAndNamesAreDistinctWhereHostsLookThemUp) {
    std::set<std::string> keys, shortNames, longNames;
    for (int32_t id = 0; id < param::kParameterCount; ++id) {
        const ParameterInfo* row = param::find(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->id, id);
        EXPECT_TRUE(isIdentifier(row->key)) << row->key;
        EXPECT_TRUE(keys.insert(lower(row->key)).second) << row->key;
        // Some VST 2 hosts keep 8 characters of a name.
        EXPECT_TRUE(shortNames.insert(lower(std::string(row->shortName).substr(0, 8))).second) << row->shortName;
        EXPECT_TRUE(longNames.insert(lower(row->longName)).second) << row->longName;
        EXPECT_NE(std::string(row->module), "") << row->key;
        // Every lookup name leads back to its own row, whatever the case.
        for (const char* name : {row->key, row->shortName, row->longName}) {
            EXPECT_EQ(param::idForName(name), id) << name;
            EXPECT_EQ(param::idForName(lower(name)), id) << name;
        }
        // A switch or menu names each of its values.
        if (row->valueNameCount > 0) {
            EXPECT_TRUE(row->isInteger) << row->key;
            EXPECT_EQ(row->valueNameCount, static_cast<int32_t>(row->maxValue - row->minValue) + 1) << row->key;
        }
    }
    for (const char* none : {"", "NoSuchKnob", "Cutoff2", "37"}) EXPECT_EQ(param::idForName(none), -1) << none;
    EXPECT_EQ(param::find(-1), nullptr);
    EXPECT_EQ(param::find(param::kParameterCount), nullptr);
}

TEST(ParameterTable, ProgramTextVersionsCountTheValuesTheyHold) {
    EXPECT_EQ(param::parametersInProgramText("1.0"), 37);
    EXPECT_EQ(param::currentProgramTextVersion().parameterCount, param::kParameterCount);
    EXPECT_EQ(param::parametersInProgramText(param::currentProgramTextVersion().text), param::kParameterCount);
    // Anything else in the version's place is read as a current text.
    for (const char* other : {"", "9.9", "Voices=16", "1.0 "})
        EXPECT_EQ(param::parametersInProgramText(other), param::kParameterCount) << other;
}

TEST(ParameterTable, HostTextsNameSwitchAndMenuValues) {
    struct Case {
        param::Id id;
        const char* typed;
        float expected;  // NaN: refused
    };
    const float refused = std::nanf("");
    const Case cases[] = {
        {param::kTremoloOnOff, "on", 1.0f},
        {param::kTremoloOnOff, "OFF", 0.0f},
        {param::kTremoloOnOff, "1", 1.0f},  // numbers still work
        {param::kTremoloMono, "stereo", 1.0f},
        {param::kVeloCurve, "exp", 1.0f},
        {param::kFilterWave, " sine ", 1.0f},
        {param::kFilterSync, "1/8", 23.0f},
        {param::kTremoloSync, "1/32T", 30.0f},
        {param::kTremoloSync, "1/8x", refused},  // not a name, and not a number either
        {param::kFilterOnOff, "maybe", refused},
        {param::kCutoff, "440 Hz", 440.0f},
        {param::kCutoff, "on", refused},  // names belong to switches and menus only
        {param::kGain, "-6", -6.0f},
    };
    for (const Case& c : cases) {
        float target = 0.0f;
        const Parameter p(param::info(c.id), &target);
        const float got = p.valueFromHostText(c.typed, refused);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.typed << " gave " << got;
            continue;
        }
        EXPECT_FLOAT_EQ(got, c.expected) << param::info(c.id).key << " " << c.typed;
        // What a host is shown reads back as the same value.
        EXPECT_FLOAT_EQ(p.valueFromHostText(p.hostTextFor(got), refused), got) << c.typed;
    }
    float sync = 0.0f;
    const Parameter syncRecord(param::info(param::kFilterSync), &sync);
    EXPECT_EQ(syncRecord.hostTextFor(15.0f), "1/1T");
    EXPECT_EQ(syncRecord.displayTextFor(15.0f), "15") << "the program text and the editor keep the number";
    float cutoff = 0.0f;
    const Parameter cutoffRecord(param::info(param::kCutoff), &cutoff);
    EXPECT_EQ(cutoffRecord.hostTextFor(1535.061f), "1535.06");
}

TEST(ParameterTable, TypedTextTakesUnitsAndShorthandsAndRefusesTheRest) {
    struct Case {
        param::Id id;
        const char* typed;
        float expected;  // NaN: refused, the value stays
    };
    const float refused = std::nanf("");
    const std::string tooLong(100, '1');
    const Case cases[] = {
        // Each unit, with and without it, with and without a space.
        {param::kCutoff, "800", 800.0f},
        {param::kCutoff, "800Hz", 800.0f},
        {param::kCutoff, "1.2k", 1200.0f},
        {param::kCutoff, "1.2 kHz", 1200.0f},
        {param::kCutoff, "1.2KHZ", 1200.0f},
        {param::kCutoff, "1.2 k Hz", 1200.0f},
        {param::kCutoff, "2e3", 2000.0f},
        {param::kCutoff, "1e6", 4000.0f},  // beyond the range: clamped
        {param::kGain, "-3 dB", -3.0f},
        {param::kGain, "+3.0dB", 3.0f},
        {param::kGain, "\xE2\x88\x92" "12 dB", -12.0f},  // the typographic minus
        {param::kGain, ".5", 0.5f},
        {param::kFDecay, "350 ms", 0.35f},
        {param::kFDecay, "1.5 s", 1.5f},
        {param::kFDecay, "2 sec", 2.0f},
        {param::kFineTune, "-20 cents", -20.0f},
        {param::kFineTune, "7 ct", 7.0f},
        {param::kCoarse, "-12 st", -12.0f},
        {param::kCoarse, "5 semi", 5.0f},
        {param::kCoarse, "2.5", 2.0f},  // integers round half to even
        {param::kLfoDepth, "250 Hz", 250.0f},  // the unit hosts show
        {param::kFKeyDecay, "0.5 /oct", 0.5f},
        {param::kSym, "25%", 0.25f},
        {param::kSym, "30", 0.3f},   // the share the readout shows, without its sign
        {param::kSym, "0.3", 0.3f},
        {param::kSym, "1", 1.0f},
        {param::kSym, "150", 1.0f},  // beyond a share: clamped
        {param::kTremoloDepth, "100 %", 1.0f},
        {param::kTremoloOnOff, "On", 1.0f},
        {param::kTremoloSync, "1/8T", 24.0f},
        {param::kTremoloSync, "1/8t", 24.0f},
        // Refusals.
        {param::kCutoff, "abc", refused},
        {param::kCutoff, "1e40", refused},
        {param::kGain, "-1e40 dB", refused},
        {param::kCutoff, "1e400", refused},
        {param::kCutoff, "inf", refused},
        {param::kCutoff, "nan", refused},
        {param::kCutoff, "", refused},
        {param::kCutoff, "   ", refused},
        {param::kCutoff, "800 dB", refused},  // another parameter's unit
        {param::kGain, "3 ms", refused},
        {param::kFDecay, "3 Hz", refused},
        {param::kCutoff, "80%", refused},  // a percentage only of an amount within -1..1
        {param::kQ, "50%", refused},
        {param::kCutoff, "12abc", refused},
        {param::kCutoff, "1.2.3", refused},
        {param::kCutoff, "--5", refused},
        {param::kCutoff, "1e", refused},
        {param::kCutoff, "0x10", refused},
        {param::kCutoff, "800\nHz", 800.0f},  // white space between number and unit
        {param::kCutoff, tooLong.c_str(), refused},
    };
    for (const Case& c : cases) {
        float target = 0.0f;
        const Parameter p(param::info(c.id), &target);
        const float got = p.valueFromHostText(c.typed, refused);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << param::info(c.id).key << " '" << c.typed << "' gave " << got;
        else
            EXPECT_FLOAT_EQ(got, c.expected) << param::info(c.id).key << " '" << c.typed << "'";
    }
    // What the editor's field and readout show read back, for every
    // parameter and its unit.
    for (int32_t id = 0; id < param::kParameterCount; ++id) {
        float target = 0.0f;
        Parameter p(*param::find(id), &target);
        for (float v : {0.0f, 0.37f, 1.0f}) {
            p.setNormalized(v);
            const float real = p.value();
            std::string shown = p.displayText();
            if (!p.unit().empty()) shown += " " + p.unit();
            for (const std::string& text : {shown, formatParameterValue(*p.info(), real)}) {
                const float back = p.valueFromHostText(text, refused);
                ASSERT_FALSE(std::isnan(back)) << p.name() << " '" << text << "'";
                EXPECT_NEAR(back, real, 0.006f * std::max(1.0f, std::fabs(real))) << p.name() << " '" << text << "'";
            }
        }
    }
}
