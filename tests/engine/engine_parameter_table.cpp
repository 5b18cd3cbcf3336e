// The instrument's parameter table: identities, keys and names that hosts,
// files and tools rely on, and the texts hosts type and show.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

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
        {param::kTremoloSync, "1/8x", 1.0f},  // no name: its leading number, as typed numbers go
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
