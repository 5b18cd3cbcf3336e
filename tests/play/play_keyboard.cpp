// The computer-keyboard piano: which key plays which note, octaves and
// velocity steps, repeats, the pedal, and letting go of everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/play/ComputerKeyboard.h"

namespace {
struct Sent {
    uint8_t status, data1, data2;
    bool operator==(const Sent& o) const { return status == o.status && data1 == o.data1 && data2 == o.data2; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << int(s.status) << "/" << int(s.data1) << "/" << int(s.data2);
}
}  // namespace

TEST(ComputerKeyboard, KeysPlayTheirNotesFromTheBase) {
    struct Case {
        char key;
        int offset;
    } cases[] = {{'z', 0},  {'s', 1},  {'x', 2},  {'m', 11}, {',', 12}, {'/', 16}, {'q', 12},
                 {'2', 13}, {'i', 24}, {']', 31}, {'a', -1}, {'1', -1}, {'4', -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComputerKeyboard::noteOffset(c.key), c.offset) << c.key;
        // Where the rows overlap (12 to 16) the lower row's key is shown.
        const bool shown = c.offset >= 0 && !(c.offset <= 16 && std::string("q2w3e").find(c.key) != std::string::npos);
        if (shown) {
            EXPECT_EQ(ComputerKeyboard::keyForOffset(c.offset), c.key);
        }
    }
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
