// The views of the player's strip: texts that end in an ellipsis, the
// meter's scale and clip lights, the glide over the piano's keys, and the
// wheels' MIDI.
#include <gtest/gtest.h>

#include <vector>

#include "gui/Surface.h"
#include "play/SentMidi.h"
#include "tools/play/ComputerKeyboard.h"
#include "tools/play/StripViews.h"

namespace {
// Drives the strip's views without a window, by calling their mouse methods directly with a null
// first argument. Results are read from the views' getters or from the messages a ComputerKeyboard
// passes to its sink: the piano plays on that keyboard itself, the wheels reach it through a
// callback. A gesture is a press, then moves, then a release on the same view, which keeps its
// state between the calls, so their order matters.
const std::string kEllipsis = "\xE2\x80\xA6";

// The size is compared first: for a shorter s the subtraction would wrap round and compare would
// throw.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

TEST(StripViews, TextsThatDoNotFitEndInAnEllipsisWithinTheirWidth) {
    const std::string message =
        "Audio stopped: the JACK server is gone (jack:system). Pick a device in the Audio menu.";
    const int size = fontPixelSize(kNormalFontSmaller);
    Label status(CRect(0, 0, 200, 18), message);
    const std::string shown = status.shownText();
    EXPECT_TRUE(endsWith(shown, kEllipsis)) << shown;
    // Of the 200 pixels 8 are left free, so the text may take 192 with its ellipsis.
    EXPECT_LE(text::stringWidth(shown.c_str(), size), 200 - 8);
    EXPECT_EQ(message.compare(0, shown.size() - kEllipsis.size(), shown, 0, shown.size() - kEllipsis.size()), 0)
        << "the start of the message is kept: " << shown;
    status.setText("Audio: off");
    EXPECT_EQ(status.shownText(), "Audio: off");

    // A menu button keeps its arrow after the shortened caption.
    CaptionMenu menu(CRect(0, 0, 120, 20), nullptr, 1);
    menu.setCaption("alsa:HDA Intel PCH: ALC3246 Analog (hw:0,0) 48k/256");
    const std::string caption = menu.shownCaption();
    // The arrow comes after the ellipsis, so the caption has to be cut short enough to leave room
    // for both.
    EXPECT_TRUE(endsWith(caption, kEllipsis + " \xE2\x96\xBE")) << caption;
    EXPECT_LE(text::stringWidth(caption.c_str(), size), 120 - 10);
}

TEST(StripViews, TheMeterScaleRisesSteadilyToFullScale) {
    struct Point {
        float db, at;
    } points[] = {{-90, 0}, {-70, 0}, {-60, 0.025f}, {-40, 0.15f}, {-20, 0.5f}, {-10, 0.75f}, {0, 1}, {6, 1}};
    // Below -70 dB the scale stays at 0, and above 0 dB it stays at 1.
    for (const Point& p : points) EXPECT_NEAR(LevelMeter::deflection(p.db), p.at, 1e-6) << p.db << " dB";
    // No step at the joins, no fall anywhere.
    float before = LevelMeter::deflection(-80.0f);
    for (float db = -80.0f; db <= 3.0f; db += 0.01f) {
        const float now = LevelMeter::deflection(db);
        ASSERT_GE(now, before) << db;
        // Between the points above, the scale climbs at most 0.025 per dB, or 0.00025 per step of
        // 0.01 dB. The limit of 0.001 leaves room for rounding but still catches a jump.
        ASSERT_LT(now - before, 0.001f) << db;
        before = now;
    }
    EXPECT_NEAR(LevelMeter::toDb(1.0f), 0.0f, 1e-6);
    EXPECT_NEAR(LevelMeter::toDb(0.1f), -20.0f, 1e-4);
    // Zero has no finite level in dB, yet it must land at the bottom of the scale.
    EXPECT_EQ(LevelMeter::deflection(LevelMeter::toDb(0.0f)), 0.0f);
}

TEST(StripViews, AClipStaysLitUntilAClickOnTheMeter) {
    LevelMeter meter(CRect(0, 0, 40, 80));
    // Full scale itself counts as a clip, 0.999 does not, and each channel has its own light.
    meter.setPeaks(0.999f, 1.0f);
    EXPECT_FALSE(meter.clipped(0));
    EXPECT_TRUE(meter.clipped(1));
    for (int i = 0; i < 100; ++i) meter.setPeaks(0.0f, 0.2f);  // seconds of quiet
    EXPECT_TRUE(meter.clipped(1)) << "the clip light went out by itself";
    meter.setPeaks(3.0f, 0.0f);
    EXPECT_TRUE(meter.clipped(0));
    CPoint where(10, 40);
    // Another button must leave the lights alone; one left click then clears both channels.
    meter.mouse(nullptr, where, kRButton);
    EXPECT_TRUE(meter.clipped(0));
    meter.mouse(nullptr, where, kLButton);
    EXPECT_FALSE(meter.clipped(0));
    EXPECT_FALSE(meter.clipped(1));
}

TEST(StripViews, ADragGlidesOverEveryKeyItCrosses) {
    // 21 white keys of 10 pixels; the black keys fill the upper 60%.
    struct Case {
        const char* what;
        CCoord y;
        std::vector<int> notes;
    } cases[] = {{"along the white keys", 70, {48, 50, 52, 53, 55}},
                 {"along the black keys", 20, {48, 49, 50, 51, 52, 53, 54, 55}}};
    for (const Case& c : cases) {
        std::vector<Sent> sent;
        ComputerKeyboard keys([&sent](uint8_t s, uint8_t a, uint8_t b) { sent.push_back({s, a, b}); });
        // The lowest key is note 48. The drag from x = 5 to x = 45 runs from the middle of the
        // first white key to the middle of the fifth, note 55. The black keys end at about y = 50,
        // so y = 70 meets white keys only.
        PianoView piano(CRect(0, 0, 210, 84), keys);
        CPoint p(5, c.y);
        piano.mouse(nullptr, p, kLButton);
        p = CPoint(45, c.y);  // one report, far from the last
        piano.onMouseMoved(nullptr, p, kLButton);
        piano.onMouseUp(nullptr, p, 0);
        std::vector<Sent> expected;
        for (size_t i = 0; i < c.notes.size(); ++i) {
            expected.push_back({0x90, uint8_t(c.notes[i]), 96});
            // Each note ends before the next begins, and the mouse release ends the last one.
            expected.push_back({0x80, uint8_t(c.notes[i]), 0});
        }
        EXPECT_EQ(sent, expected) << c.what;
    }

    // Off the keys is silence; back on them, the key there sounds.
    std::vector<Sent> sent;
    ComputerKeyboard keys([&sent](uint8_t s, uint8_t a, uint8_t b) { sent.push_back({s, a, b}); });
    PianoView piano(CRect(0, 0, 210, 84), keys);
    CPoint p(5, 70);
    piano.mouse(nullptr, p, kLButton);
    // Below the view's 84 pixels there is no key, so the note ends although the button is still
    // down.
    p = CPoint(5, 120);
    piano.onMouseMoved(nullptr, p, kLButton);
    EXPECT_FALSE(keys.isHeld(48));
    p = CPoint(205, 120);
    piano.onMouseMoved(nullptr, p, kLButton);
    p = CPoint(205, 70);
    piano.onMouseMoved(nullptr, p, kLButton);
    // x = 205 is in the last of the 21 white keys: two octaves (24) and a B (11) above 48, which
    // makes 83.
    EXPECT_TRUE(keys.isHeld(48 + 35));
    piano.onMouseUp(nullptr, p, 0);
    const std::vector<Sent> expected = {{0x90, 48, 96}, {0x80, 48, 0}, {0x90, 83, 96}, {0x80, 83, 0}};
    EXPECT_EQ(sent, expected);
}

TEST(StripViews, ThePitchWheelSpringsBackAndTheModWheelStays) {
    std::vector<Sent> sent;
    ComputerKeyboard keys([&sent](uint8_t s, uint8_t a, uint8_t b) { sent.push_back({s, a, b}); });
    // The slot is 68 pixels high (2 above, 14 below for the caption).
    WheelView bend(CRect(0, 0, 24, 84), WheelView::Kind::pitch, "Bend",
                   [&keys](float v) { keys.setPitchBend(ComputerKeyboard::pitchBendValue(v)); });
    CPoint p(12, 40);
    bend.mouse(nullptr, p, kLButton);
    // The full travel of 68 pixels covers -1 to 1, so 34 pixels from the middle give 1, sent as
    // 16383 (0x7F, 0x7F).
    p.v -= 34;  // half the travel up: the top
    bend.onMouseMoved(nullptr, p, kLButton);
    p.v += 68;  // and all the way down
    bend.onMouseMoved(nullptr, p, kLButton);
    bend.onMouseUp(nullptr, p, 0);
    EXPECT_EQ(bend.value(), 0.0f);
    // The press alone sends nothing. The third message comes from the release, which puts the
    // wheel back at 8192.
    const std::vector<Sent> bent = {{0xE0, 0x7F, 0x7F}, {0xE0, 0x00, 0x00}, {0xE0, 0x00, 0x40}};
    EXPECT_EQ(sent, bent);
    EXPECT_FALSE(bend.onWheel(nullptr, p, 1.0f)) << "the pitch wheel does not take the mouse wheel";

    sent.clear();
    WheelView mod(CRect(0, 0, 24, 84), WheelView::Kind::modulation, "Mod",
                  [&keys](float v) { keys.setModulation(ComputerKeyboard::modulationValue(v)); });
    p = CPoint(12, 70);
    mod.mouse(nullptr, p, kLButton);
    // This wheel runs from 0 to 1 over the same 68 pixels, so 34 give 0.5, sent as 64 (63.5
    // rounded up).
    p.v -= 34;
    mod.onMouseMoved(nullptr, p, kLButton);
    mod.onMouseUp(nullptr, p, 0);
    EXPECT_FLOAT_EQ(mod.value(), 0.5f);
    EXPECT_TRUE(mod.onWheel(nullptr, p, 8.0f));
    mod.mouse(nullptr, p, kLButton | kDoubleClick);
    // The release sends nothing, as the value stays. The mouse wheel then brings 95, which fits a
    // rise to 0.75 (0.75 * 127 = 95.25), and the double click returns it to 0.
    const std::vector<Sent> modulated = {{0xB0, 1, 64}, {0xB0, 1, 95}, {0xB0, 1, 0}};
    EXPECT_EQ(sent, modulated);
}
