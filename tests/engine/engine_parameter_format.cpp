// The musician's texts of parameter values: every unit of the table, the
// boundaries where a format changes, signs and value names.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ParameterFormat.h"
#include "engine/ParameterTable.h"

TEST(ParameterFormat, EveryUnitInTheFormAPlayerReadsIt) {
    using namespace param;
    struct Case {
        Id id;
        float real;
        const char* expected;
    } cases[] = {
        {kCutoff, 1535.06f, "1.54 kHz"},   // was "1535.06 Hz"
        {kCutoff, 999.4f, "999 Hz"},       {kCutoff, 999.6f, "1.00 kHz"},
        {kCutoff, 377.54f, "378 Hz"},      {kCutoff, 40.0f, "40.0 Hz"},
        {kLfoDepth, 0.13f, "0.13 Hz"},     // the host's unit where the record has none
        {kWheelCutoff, -1000.0f, "-1.00 kHz"}, {kWheelCutoff, 250.0f, "+250 Hz"},
        {kWheelCutoff, 0.0f, "0.00 Hz"},   // no sign on zero
        {kGain, 3.0f, "+3.0 dB"},          {kGain, -8.81f, "-8.8 dB"},
        {kGain, 0.0f, "0.0 dB"},           {kLpGain, -0.04f, "0.0 dB"},  // rounds to zero: unsigned
        {kFDecay, 0.35f, "350 ms"},        {kFDecay, 1.5f, "1.50 s"},
        {kFDecay, 0.9994f, "999 ms"},      {kFDecay, 0.9996f, "1.00 s"},
        {kHDecay, 0.001f, "1.0 ms"},       {kFDecay, 5.0f, "5.00 s"},
        {kFineTune, 12.0f, "+12 cent"},    {kFineTune, 0.0f, "0 cent"},  {kFineTune, -100.0f, "-100 cent"},
        {kDetune, 12.5f, "12.5 cent"},     {kDetune, 0.5f, "0.50 cent"}, {kCoarse, -3.0f, "-3 semi"},
        {kVeloRange, 12.0f, "12.0 dB"},    // an amount: no sign
        {kFKeyDecay, 1.5f, "1.50/oct"},    {kDarkTime, 0.09f, "90 ms"},  {kSpread, 0.5f, "50%"},
        {kVoices, 16.0f, "16"},
        {kVeloDepth, 0.25f, "25%"},        {kRelease, 1.0f, "100%"},     {kTremoloDepth, 0.0f, "0%"},
        {kQ, 5.5f, "5.50"},                {kQ, 10.0f, "10.0"},          {kFGain, 2.0f, "2.00"},
        {kHGain, 0.0125f, "0.0125"},       {kHGain, 0.0f, "0"},          {kDrive, 0.25f, "0.25"},
        {kTremoloOnOff, 1.0f, "on"},       {kTremoloSync, 0.0f, nullptr},  // value names, checked below
    };
    for (const Case& c : cases) {
        const ParameterInfo& row = info(c.id);
        const std::string expected = c.expected ? c.expected : row.valueNames[0];
        EXPECT_EQ(formatParameterValue(row, c.real), expected) << row.key << " " << c.real;
    }
    // Every menu and switch value reads as its name; a value no name is
    // given for reads as a number.
    for (int32_t id = 0; id < kCount; ++id) {
        const ParameterInfo& row = *find(id);
        for (int32_t k = 0; k < row.valueNameCount; ++k)
            EXPECT_EQ(formatParameterValue(row, row.minValue + float(k)), row.valueNames[k]) << row.key << " " << k;
    }
    EXPECT_EQ(formatParameterValue(info(kGain), std::nanf("")), "0.0 dB");
}
