// Scala scales and keyboard mappings read into key-by-key distances from
// equal temperament; texts that are no scale or mapping are refused and
// change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/KeyboardTuning.h"
#include "platform/Directory.h"

namespace {

std::string fixture(const std::string& name) {
    std::string text;
    EXPECT_EQ(platform::readFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/fixtures/tuning/" + name, 1u << 16, text),
              platform::ReadFileResult::ok)
        << name;
    return text;
}

}  // namespace

TEST(KeyboardTuning, EqualTemperamentScaleIsExactlyZeroEverywhere) {
    KeyboardTuning t;
    std::string error;
    ASSERT_TRUE(t.parse(fixture("12-tet.scl"), "", error)) << error;
    EXPECT_FALSE(t.isEqualTemperament());
    EXPECT_EQ(t.name(), "12 tone equal temperament");
    for (int key = 0; key < KeyboardTuning::kKeys; ++key) EXPECT_EQ(t.offsetCents(key), 0.0f) << key;
}

// 19 steps to the octave from middle C: key k sits (k - 60) 1200 / 19 cents
// above it.
TEST(KeyboardTuning, NineteenToneScaleFromMiddleC) {
    KeyboardTuning t;
    std::string error;
    ASSERT_TRUE(t.parse(fixture("19-tet.scl"), "", error)) << error;
    for (int key = 20; key < 110; ++key) {
        const double expected = (key - 60) * 1200.0 / 19.0 - (key - 60) * 100.0;
        EXPECT_NEAR(t.offsetCents(key), expected, 1e-3) << key;
    }
}

// A mapping moves the reference (A4 = 440 Hz on key 69: the keys of equal
// temperament) and leaves key 61 and its octaves unplayed.
TEST(KeyboardTuning, MappingLeavesKeysOutAndScalesKeepTheirMapping) {
    KeyboardTuning t;
    std::string error;
    ASSERT_TRUE(t.parseMapping(fixture("a440-skip.kbm"), error)) << error;
    EXPECT_TRUE(std::isnan(t.offsetCents(61)));
    EXPECT_TRUE(std::isnan(t.offsetCents(73)));
    EXPECT_NEAR(t.offsetCents(69), 0.0f, 1e-4f);
    EXPECT_NEAR(t.offsetCents(60), 0.0f, 1e-4f);
    // A new scale keeps the mapping.
    ASSERT_TRUE(t.parseScale(fixture("19-tet.scl"), error)) << error;
    EXPECT_TRUE(std::isnan(t.offsetCents(61)));
    EXPECT_NE(t.offsetCents(62), 0.0f);
}

TEST(KeyboardTuning, RefusedTextsLeaveTheTuningAsItWas) {
    const std::string scales[] = {
        "no count\n",
        "name\n3\n100\n",                     // fewer tones than counted
        "name\n2\n100.0\nabc\n",              // a tone that is no number
        "name\n1\n-5/0\n",                    // a ratio over zero
        "name\n99999999999999999999\n",       // a count beyond any int
        std::string(KeyboardTuning::kMaxTextBytes + 1, '!'),
    };
    KeyboardTuning t;
    std::string error;
    ASSERT_TRUE(t.parse(fixture("19-tet.scl"), "", error));
    const KeyboardTuning before = t;
    for (size_t i = 0; i < sizeof scales / sizeof scales[0]; ++i) {
        SCOPED_TRACE(i);
        error.clear();
        EXPECT_FALSE(t.parseScale(scales[i], error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(t == before);
        EXPECT_EQ(t.offsetCents(62), before.offsetCents(62));
    }
    for (const char* mapping : {"12\n0\n127\n60\n69\n", "12\n0\n127\n60\n69\n-440\n12\n", "x\n"}) {
        SCOPED_TRACE(mapping);
        EXPECT_FALSE(t.parseMapping(mapping, error));
        EXPECT_TRUE(t == before);
    }
}

// The stored form holds no ";" and reads back as the same tuning; damaged
// forms are refused.
TEST(KeyboardTuning, StoredFormRoundTrips) {
    KeyboardTuning t;
    std::string error;
    ASSERT_TRUE(t.parse(fixture("19-tet.scl") + "; a comment with ; and % and |\n", fixture("a440-skip.kbm"), error))
        << error;
    const std::string stored = t.encode();
    EXPECT_EQ(stored.find(';'), std::string::npos);
    KeyboardTuning back;
    ASSERT_TRUE(back.decode(stored, error)) << error;
    EXPECT_TRUE(back == t);
    EXPECT_EQ(back.name(), t.name());
    EXPECT_EQ(KeyboardTuning().encode(), "");
    for (const char* damaged : {"no bar", "%zz|", "%4|", "abc|%"}) {
        KeyboardTuning u = t;
        EXPECT_FALSE(u.decode(damaged, error)) << damaged;
        EXPECT_TRUE(u == t);
    }
}
