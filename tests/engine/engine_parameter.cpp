/*
 * Checks how a parameter turns a normalised number or typed text into the real value of a variable
 * it points to, and how it turns that value back into a number or text. The table-driven tests
 * build a new fixture for each case, and its constructor applies the default, so no case sees what
 * another left behind. Because the variable is bound by pointer, tests can read results from it
 * directly, or write to it and see the displayed text follow. The last test covers looking
 * parameters up by index in a set.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "engine/Parameter.h"

namespace {

struct Range {
    const char* name;
    // The maximum comes first, here and in the Parameter constructor; both are floats, so swapping
    // them would still compile.
    float max, min;
    bool integer;
    ParameterCurve curve;
    // A normalised position, not a real value: Gain's 0.6 comes out as about -8.81.
    float def;
};

const Range kGain{"Gain", 6.0f, -40.0f, false, kCurveLog, 0.6f};
const Range kCutoff{"Cutoff", 4000.0f, 40.0f, false, kCurveExp, 0.5f};
const Range kVeloCurve{"VeloCurve", 2.0f, 0.0f, true, kCurveLinear, 2.0f};
const Range kVoices{"Voices", 16.0f, 1.0f, true, kCurveLinear, 1.0f};
const Range kSync{"Sync", 30.0f, 0.0f, true, kCurveLinear, 0.0f};
const Range kFineTune{"FineTune", 100.0f, -100.0f, true, kCurveLinear, 0.5f};
const Range kCoarse{"Coarse", 24.0f, -24.0f, true, kCurveLinear, 0.5f};
const Range kDetune{"Detune", 50.0f, 0.0f, false, kCurveLinear, 0.0f};

struct Fixture {
    // Must stay declared before p: members initialise in declaration order, and p's constructor
    // writes the default through the pointer. The other way round, this initialiser would reset it
    // to zero.
    float value = 0.0f;
    Parameter p;
    explicit Fixture(const Range& r) : p(r.name, "", 0, &value, r.max, r.min, r.integer, r.curve, r.def) {}
};

}  // namespace

// The expected figures follow from the curves. Log gives min + (max - min) * log2(1 + v), so Gain
// at 0.5 is -40 + 46 * 0.58496 = -13.0917. Exp gives min + (max - min) * (e^v - 1) / (e - 1), so
// Cutoff at 0.5 is 40 + 3960 * 0.37754 = 1535.06. Integers round, ties to even: Voices at 0.5 is
// 8.5, stored as 8. Inputs outside 0..1 end at the nearer limit, even -3 on the log curve.
TEST(Parameter, NormalisedToRealConversions) {
    struct Case {
        const Range* range;
        float v;
        float expected;
        float tolerance;
    } cases[] = {
        {&kGain, 0.0f, -40.0f, 0.0f},       {&kGain, 0.5f, -13.0917f, 1e-3f}, {&kGain, 0.6f, -8.8087f, 1e-3f},
        {&kGain, 1.0f, 6.0f, 1e-5f},        {&kCutoff, 0.5f, 1535.06f, 0.01f}, {&kCutoff, 0.25f, 694.57f, 0.01f},
        {&kVoices, 0.0f, 1.0f, 0.0f},       {&kVoices, 0.5f, 8.0f, 0.0f},      {&kVoices, 0.53f, 9.0f, 0.0f},
        {&kSync, 0.5f, 15.0f, 0.0f},        {&kSync, 0.51f, 15.0f, 0.0f},      {&kVeloCurve, 2.0f, 2.0f, 0.0f},
        {&kGain, -0.5f, -40.0f, 0.0f},      {&kGain, -3.0f, -40.0f, 0.0f},     {&kGain, 7.0f, 6.0f, 0.0f},
        {&kCutoff, 1.5f, 4000.0f, 0.0f},    {&kFineTune, 0.5f, 0.0f, 0.0f},    {&kCoarse, 0.75f, 12.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Fixture f(*c.range);
        f.p.setNormalized(c.v);
        EXPECT_NEAR(f.value, c.expected, c.tolerance) << c.range->name << " at " << c.v;
    }
}

TEST(Parameter, DefaultIsAppliedAtConstructionAndInverts) {
    Fixture veloCurve(kVeloCurve);  // 2.0 maps to 4, clamped to 2
    EXPECT_EQ(veloCurve.value, 2.0f);
    Fixture gain(kGain);
    EXPECT_NEAR(gain.value, -8.8087f, 1e-3f);
    EXPECT_NEAR(gain.p.getNormalized(), 0.6f, 1e-6f);
    Fixture cutoff(kCutoff);
    cutoff.p.setNormalized(0.25f);
    EXPECT_NEAR(cutoff.p.getNormalized(), 0.25f, 1e-6f);
    Fixture voices(kVoices);
    voices.p.setNormalized(0.4f);  // 7
    // Read back from the stored integer: (7 - 1) / (16 - 1) = 0.4.
    EXPECT_NEAR(voices.p.getNormalized(), 6.0f / 15.0f, 1e-6f);
}

// Empty text restores the default, but placed linearly on the range: Gain gets -40 + 0.6 * 46 =
// -12.4, not the curve's -8.81. A leading number is enough, and what follows it is ignored.
// Overflow such as "1e999" clamps to a limit, while "inf" and "nan" change nothing.
TEST(Parameter, SetFromText) {
    struct Case {
        const Range* range;
        const char* text;
        float expected;  // NAN: unchanged
    } cases[] = {
        {&kGain, "abc", NAN},        {&kGain, "12dB", 6.0f},     {&kGain, "-12.5", -12.5f},
        {&kGain, "", -12.4f},        {&kGain, " 0", NAN},        {&kGain, "0.00", 0.0f},
        {&kGain, "-0", 0.0f},        {&kGain, "1e0", 1.0f},      {&kGain, "+2.5;", 2.5f},
        {&kGain, "  -3x", -3.0f},    {&kGain, "1,5", 1.0f},      {&kGain, "inf", NAN},
        {&kGain, "nan", NAN},        {&kGain, "0x10", NAN},      {&kGain, ".5", 0.5f},
        {&kGain, "1e999", 6.0f},     {&kGain, "-1e999", -40.0f}, {&kVoices, "8.5", 8.0f},
        {&kVoices, "9.5", 10.0f},    {&kVoices, "", 16.0f},      {&kSync, "15.3", 15.0f},
        {&kDetune, "", 0.0f},        {&kCoarse, "-0.4", 0.0f},   {&kGain, "+-5", 0.0f},
    };
    for (const Case& c : cases) {
        Fixture f(*c.range);
        // The default set at construction, which a refused text must leave exactly as it was.
        const float before = f.value;
        f.p.setFromText(c.text);
        if (std::isnan(c.expected)) EXPECT_EQ(f.value, before) << c.range->name << " '" << c.text << "'";
        else EXPECT_NEAR(f.value, c.expected, 1e-5f) << c.range->name << " '" << c.text << "'";
    }
}

TEST(Parameter, DisplayText) {
    struct Case {
        const Range* range;
        float value;
        const char* text;
    } cases[] = {
        {&kFineTune, -3.0f, "-3"},    {&kFineTune, -0.0f, "0"},      {&kGain, -0.001f, "-0.00"},
        {&kGain, -8.8087f, "-8.81"},  {&kCutoff, 1535.06f, "1535.06"}, {&kGain, 6.0f, "6.00"},
        {&kVoices, 16.0f, "16"},      {&kGain, 0.0068752f, "0.01"},      {&kGain, -40.0f, "-40.00"},
    };
    for (const Case& c : cases) {
        Fixture f(*c.range);
        // Written past the setters, so neither rounding nor clamping touches it and only the
        // formatting is tested. Integers print no decimals and drop the sign of zero; others print
        // two decimals and keep it, as in "-0.00".
        f.value = c.value;
        EXPECT_EQ(f.p.displayText(), c.text);
    }
    // An integer value that rounds to minus zero shows "0".
    Fixture coarse(kCoarse);
    coarse.p.setFromText("-0.3");
    EXPECT_EQ(coarse.p.displayText(), "0");
}

TEST(Parameter, TextIgnoresTheCLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German"};
    const char* chosen = nullptr;
    // setlocale returns null and changes nothing when a name is not installed, so the first
    // success both picks the locale and switches to it.
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            chosen = n;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
    Fixture f(kGain);
    f.p.setFromText("-12.25");
    EXPECT_FLOAT_EQ(f.value, -12.25f);
    EXPECT_EQ(f.p.displayText(), "-12.25");
    // The locale is process-wide, so leaving it set would reach later tests. The checks above are
    // non-fatal, so this line runs even when they fail.
    std::setlocale(LC_ALL, "C");
}

TEST(ParameterSet, HoldsTheIndexesItWasGiven) {
    float a = 0, b = 0, c = 0;
    ParameterSet set;
    EXPECT_FALSE(set.owns(0));
    // -1 is also what firstIndex() returns for an empty set, so it must not count as an owned
    // index.
    EXPECT_FALSE(set.owns(-1));
    EXPECT_EQ(set.firstIndex(), -1);
    set.add(Parameter("A", "", 17, &a, 1, 0, false, kCurveLinear, 0.25f));
    set.add(Parameter("B", "s", 18, &b, 1, 0, false, kCurveLinear, 0.5f));
    // An index appended later need not follow the others.
    set.add(Parameter("C", "", 40, &c, 1, 0, false, kCurveLinear, 0.5f));
    EXPECT_EQ(set.firstIndex(), 17);
    EXPECT_EQ(set.lastIndex(), 40);
    // The offset is the position in order of adding, not the distance from the first index: 40 is
    // third, hence 2 and not 23.
    EXPECT_EQ(set.offsetOf(40), 2);
    EXPECT_TRUE(set.owns(17) && set.owns(18) && set.owns(40));
    EXPECT_FALSE(set.owns(16) || set.owns(19) || set.owns(39));
    ASSERT_NE(set.find(18), nullptr);
    EXPECT_EQ(set.find(18)->name(), "B");
    EXPECT_EQ(set.find(19), nullptr);
    // Copies refer to the same value.
    Parameter copy = set[0];
    copy.setNormalized(1.0f);
    EXPECT_EQ(a, 1.0f);
}
