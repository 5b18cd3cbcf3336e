// The computer-keyboard piano: which key plays which note, octaves and
// velocity steps, repeats, the pedal, and letting go of everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/SentMidi.h"
#include "tools/play/ComputerKeyboard.h"

TEST(ComputerKeyboard, KeysPlayTheirNotesFromTheBase) {
    struct Case {
        char key;
        int offset;
    } cases[] = {{'z', 0},  {'s', 1},  {'x', 2},  {'m', 11}, {',', 12}, {'/', 16}, {'q', 12},
                 {'2', 13}, {'i', 24}, {']', 31}, {'a', -1}, {'1', -1}, {'4', -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComputerKeyboard::noteOffset(c.key), c.offset) << c.key;
        if (c.offset >= 0) {
            EXPECT_NE(ComputerKeyboard::keysForOffset(c.offset).find(c.key), std::string::npos) << c.key;
        }
    }
    // What the key strip shows: both rows where they overlap, the lower first.
    struct Shown {
        int offset;
        const char* keys;
    } shown[] = {{0, "z"}, {11, "m"}, {12, ",q"}, {13, "l2"}, {16, "/e"}, {17, "r"}, {31, "]"}, {32, ""}, {-1, ""}};
    for (const Shown& c : shown) EXPECT_EQ(ComputerKeyboard::keysForOffset(c.offset), c.keys) << c.offset;
}

TEST(ComputerKeyboard, TheWheelsSendPitchBendAndTheModWheelOnChangesOnly) {
    std::vector<Sent> sent;
    ComputerKeyboard keys([&sent](uint8_t s, uint8_t a, uint8_t b) { sent.push_back({s, a, b}); });
    struct Bend {
        float position;
        int value;
    } bends[] = {{-1.0f, 0}, {-2.0f, 0}, {-0.5f, 4096}, {0.0f, 8192}, {0.5f, 12288}, {1.0f, 16383}, {3.0f, 16383}};
    for (const Bend& b : bends) EXPECT_EQ(ComputerKeyboard::pitchBendValue(b.position), b.value) << b.position;

    keys.setPitchBend(8192);  // where it rests: nothing to send
    keys.setPitchBend(16383);
    keys.setPitchBend(99999);  // clamped to the same
    keys.setPitchBend(0x1234);
    keys.setPitchBend(8192);
    keys.setModulation(0);
    keys.setModulation(64);
    keys.setModulation(200);
    keys.setModulation(127);
    // Pitch bend: the low seven bits, then the high seven.
    const std::vector<Sent> expected = {{0xE0, 0x7F, 0x7F}, {0xE0, 0x34, 0x24}, {0xE0, 0x00, 0x40},
                                        {0xB0, 1, 64},      {0xB0, 1, 127}};
    EXPECT_EQ(sent, expected);
}

TEST(ComputerKeyboard, OctavesVelocityRepeatsAndThePedal) {
    std::vector<Sent> sent;
    ComputerKeyboard keys([&sent](uint8_t s, uint8_t a, uint8_t b) { sent.push_back({s, a, b}); });
    EXPECT_TRUE(keys.keyDown('z'));
    EXPECT_TRUE(keys.keyDown('z'));  // a repeat plays nothing again
    keys.keyDown(ComputerKeyboard::kKeyRight);
    keys.keyDown(ComputerKeyboard::kKeyUp);
    keys.keyUp('z');  // the note it started, though the octave moved
    keys.keyDown('z');
    keys.keyDown(ComputerKeyboard::kKeySpace);
    keys.keyDown(ComputerKeyboard::kKeySpace);
    keys.keyUp(ComputerKeyboard::kKeySpace);
    keys.keyUp('z');
    EXPECT_FALSE(keys.keyDown('a'));
    const std::vector<Sent> expected = {{0x90, 48, 96}, {0x80, 48, 0}, {0x90, 60, 112},
                                        {0xB0, 64, 127}, {0xB0, 64, 0}, {0x80, 60, 0}};
    EXPECT_EQ(sent, expected);

    // The ranges end where MIDI does.
    for (int i = 0; i < 20; ++i) keys.keyDown(ComputerKeyboard::kKeyUp), keys.keyDown(ComputerKeyboard::kKeyRight);
    EXPECT_EQ(keys.velocity(), 127);
    EXPECT_EQ(keys.baseNote(), ComputerKeyboard::kHighestBase);
    sent.clear();
    keys.keyDown(']');  // 108 + 31 is past 127
    EXPECT_TRUE(sent.empty());
    for (int i = 0; i < 20; ++i) keys.keyDown(ComputerKeyboard::kKeyDown), keys.keyDown(ComputerKeyboard::kKeyLeft);
    EXPECT_EQ(keys.velocity(), 16);
    EXPECT_EQ(keys.baseNote(), 0);

    // A saved velocity comes back as the step nearest it.
    const int saved[][2] = {{1, 16}, {16, 16}, {40, 32}, {41, 48}, {96, 96}, {118, 112}, {120, 127}, {127, 127}, {500, 127}};
    for (const auto& v : saved) {
        keys.setVelocity(v[0]);
        EXPECT_EQ(keys.velocity(), v[1]) << v[0];
    }
}

TEST(ComputerKeyboard, OneNoteFromTwoKeysAndTheMouseEndsOnceAllLetGo) {
    std::vector<Sent> sent;
    ComputerKeyboard keys([&sent](uint8_t s, uint8_t a, uint8_t b) { sent.push_back({s, a, b}); });
    keys.keyDown(',');  // both play C4
    keys.keyDown('q');
    keys.pressNote(60);
    keys.keyUp(',');
    keys.releaseNote(60);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(keys.isHeld(60));
    keys.keyUp('q');
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Sent{0x80, 60, 0}));

    // Losing the keyboard lets go of everything held, the pedal too.
    sent.clear();
    keys.keyDown('z');
    keys.keyDown('x');
    keys.pressNote(70);
    keys.keyDown(ComputerKeyboard::kKeySpace);
    keys.releaseAll();
    int offs = 0;
    for (const Sent& s : sent) offs += s.status == 0x80;
    EXPECT_EQ(offs, 3);
    EXPECT_EQ(sent.back(), (Sent{0xB0, 64, 0}));
    for (int n = 0; n < 128; ++n) EXPECT_FALSE(keys.isHeld(n));
    sent.clear();
    keys.keyUp('z');  // its release after the fact sends nothing
    EXPECT_TRUE(sent.empty());
}
