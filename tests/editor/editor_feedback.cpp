// What the editor shows a musician of its state, on the product plug-in with
// the shipped skin: the armed MIDI-learn control and the learn menu, the value
// readout of knobs, the steps of the wheel and the keys, resets to the
// parameter's default, the window without skins, and text that keeps narrow
// letters apart.
#include "menus_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "editor/controls/ParameterControls.h"
#include "editor/controls/ValueReadout.h"
#include "engine/Parameter.h"

using namespace menustest;

namespace {

std::string shotPath(const std::string& name) {
    const std::string folder = std::string(TOLVANE_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

struct Feedback : MenusTest {
    MidiLearnMap& map() { return pluginGlobals().midiLearnMap; }
    CFrame* frame() const { return editor->getFrame(); }
    CControl* control(int32_t tag) const { return editor->findMainControl(tag); }
    MidiLearnControl* learner(int32_t tag) const { return dynamic_cast<MidiLearnControl*>(control(tag)); }
    CPoint centre(int32_t tag) const {
        const CRect r = control(tag)->getViewSize();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void click(int32_t tag, int32_t buttons) {
        frame()->dispatchMouseDown(centre(tag), buttons);
        frame()->dispatchMouseUp(centre(tag), 0);
    }
    /// The pixel the renderer drew at (x, y) after everything pending was drawn.
    CColor drawnAt(int32_t x, int32_t y) {
        frame()->update();
        return frame()->getSurface().color(x, y);
    }
};

TEST_F(Feedback, ArmedControlIsMarkedUntilBoundAndTheMenuAlwaysShowsTheMode) {
    choose(kTagMidiLearnMenu, 1);
    ASSERT_NE(learner(param::kCutoff), nullptr);
    const CRect knobArea = control(param::kCutoff)->getViewSize();
    const CColor knobCorner = drawnAt(knobArea.left, knobArea.top);

    click(param::kCutoff, kLButton);
    editor->idle();
    EXPECT_TRUE(learner(param::kCutoff)->isArmed());
    EXPECT_FALSE(learner(param::kGain)->isArmed());
    const CRect r = control(param::kCutoff)->getViewSize();
    const CColor highlight = editor->getSkin().findColor("HighlightColor");
    EXPECT_EQ(drawnAt(r.left, r.top), highlight);
    EXPECT_EQ(drawnAt(r.left + 1, (r.top + r.bottom) / 2), highlight);
    EXPECT_NE(knobCorner, highlight);
    EXPECT_TRUE(frame()->writePng(shotPath("editor-armed-cutoff.png")));

    // Export, import, clear and a skin change keep learning on, the menu
    // saying so and the mark where it was.
    TempFolder files;
    const std::string path = files.file("keys.mcc");
    answer(path);
    choose(kTagMidiLearnMenu, 2);
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    answer(path);
    choose(kTagMidiLearnMenu, 3);
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    choose(kTagMidiLearnMenu, 4);
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    choose(kTagSkinMenu, 1);
    ASSERT_EQ(plugin->getSkinIndex(), 1);
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    EXPECT_TRUE(learner(param::kCutoff)->isArmed());  // a new control, marked too
    EXPECT_TRUE(plugin->isMidiLearn());

    // A knob click while learning arms that knob instead of moving it.
    const float gain = plugin->getParameter(param::kGain);
    click(param::kGain, kLButton);
    editor->idle();
    EXPECT_TRUE(learner(param::kGain)->isArmed());
    EXPECT_FALSE(learner(param::kCutoff)->isArmed());
    EXPECT_FLOAT_EQ(plugin->getParameter(param::kGain), gain);

    // The controller binds it: the mark goes, the readout names the controller.
    map().onController(74);
    editor->idle();
    EXPECT_FALSE(learner(param::kGain)->isArmed());
    EXPECT_EQ(plugin->getLearnedController(param::kGain), 74);
    EXPECT_NE(editor->readoutText(param::kGain).find("CC 74"), std::string::npos) << editor->readoutText(param::kGain);

    // Learning off from anywhere (a host, another instance): the next idle shows it.
    click(param::kCutoff, kLButton);
    editor->idle();
    EXPECT_TRUE(learner(param::kCutoff)->isArmed());
    plugin->setMidiLearn(false);
    editor->idle();
    EXPECT_FALSE(learner(param::kCutoff)->isArmed());
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "Off");
}

TEST_F(Feedback, ReadoutShowsTheValueWhileDraggingAndAfterAHoverNeverOverTheKnob) {
    const CRect knob = control(param::kGain)->getViewSize();
    const CPoint c = centre(param::kGain);
    frame()->dispatchMouseDown(c, kLButton);
    frame()->dispatchMouseMoved(CPoint(c.h, c.v - 30), kLButton);
    editor->idle();
    const ValueReadout* readout = editor->getReadout();
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(readout->isVisible());
    // The host's display has the plain number; the readout one decimal, signed, in dB.
    auto decibels = [&] {
        char display[64] = {};
        plugin->getParameterDisplay(param::kGain, display);
        char text[64];
        std::snprintf(text, sizeof text, "%+.1f dB", std::atof(display));
        return std::string(text);
    };
    EXPECT_EQ(readout->getText(), decibels());
    EXPECT_FALSE(readout->getViewSize().rectOverlap(knob));
    const CRect editorArea(0, 0, frame()->getWidth(), frame()->getHeight());
    CRect inside = readout->getViewSize();
    inside.bound(editorArea);
    EXPECT_EQ(inside, readout->getViewSize());
    // The box is drawn in the skin's menu colours.
    EXPECT_EQ(drawnAt(readout->getViewSize().left + 1, readout->getViewSize().top + 1),
              editor->getSkin().findColor("MenuBgColor"));
    EXPECT_TRUE(frame()->writePng(shotPath("editor-knob-drag-readout.png")));

    // It follows the drag.
    frame()->dispatchMouseMoved(CPoint(c.h, c.v - 60), kLButton);
    editor->idle();
    EXPECT_EQ(readout->getText(), decibels());
    frame()->dispatchMouseUp(CPoint(c.h, c.v - 60), 0);

    // Away from every knob it goes; resting on one brings it back after a moment.
    frame()->dispatchMouseMoved(CPoint(2, frame()->getHeight() - 2), 0);
    editor->idle();
    EXPECT_FALSE(readout->isVisible());
    const CPoint cutoff = centre(param::kCutoff);
    frame()->dispatchMouseMoved(cutoff, 0);
    editor->idle();
    EXPECT_FALSE(readout->isVisible());
    std::this_thread::sleep_for(std::chrono::milliseconds(Editor::kHoverDelayMs + 50));
    editor->idle();
    EXPECT_TRUE(readout->isVisible());
    // Resting on it names it, and the frequency reads in hertz or kilohertz.
    EXPECT_EQ(readout->getText().rfind("Filter Cutoff: ", 0), 0u) << readout->getText();
    EXPECT_NE(readout->getText().find("Hz"), std::string::npos) << readout->getText();
    frame()->dispatchMouseExited();
    editor->idle();
    EXPECT_FALSE(readout->isVisible());
}

TEST_F(Feedback, PlacementKeepsTheReadoutInsideAndOffTheControl) {
    const CRect area(0, 0, 460, 420);
    struct Case {
        CRect target;
        const char* where;
    } cases[] = {
        {CRect(200, 200, 240, 240), "above"},
        {CRect(200, 5, 240, 45), "below: no room above"},
        {CRect(0, 0, 40, 415), "beside: no room above or below"},
        {CRect(440, 0, 460, 415), "left of it at the right edge"},
        {CRect(-10, 200, 10, 240), "pushed inside at the left edge"},
    };
    for (const Case& c : cases) {
        const CRect r = ValueReadout::place(c.target, 80, 17, area);
        EXPECT_FALSE(r.rectOverlap(c.target)) << c.where;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 460 && r.bottom <= 420) << c.where;
        EXPECT_EQ(r.width(), 80) << c.where;
    }
}

TEST_F(Feedback, WheelKeysAndResetsUseTheParametersStepsAndDefault) {
    const Parameter* gainRecord = plugin->getParameterRecord(param::kGain);
    ASSERT_NE(gainRecord, nullptr);
    struct Case {
        int32_t tag;
        int32_t buttons;
        float step;
    } cases[] = {
        {param::kGain, 0, 0.01f},
        {param::kGain, kShift, 0.001f},
        {param::kFineTune, 0, 1.0f / 200.0f},       // one cent, whatever the modifier
        {param::kFineTune, kShift, 1.0f / 200.0f},
    };
    for (const Case& c : cases) {
        plugin->setParameterAutomated(c.tag, 0.5f);
        editor->idle();
        EXPECT_TRUE(frame()->dispatchWheel(centre(c.tag), 1.0f, c.buttons));
        EXPECT_NEAR(plugin->getParameter(c.tag), 0.5f + c.step, 1e-4) << c.tag << " " << c.buttons;
        // An arrow key forwarded by the host steps the control under the mouse.
        VstKeyCode down{};
        down.virt = VKEY_DOWN;
        down.modifier = (c.buttons & kShift) ? MODIFIER_SHIFT : 0;
        EXPECT_EQ(editor->onKeyDown(down), 1);
        EXPECT_NEAR(plugin->getParameter(c.tag), 0.5f, 1e-4) << c.tag << " " << c.buttons;
    }

    // Control+click and a double click go back to the table's default.
    for (int32_t way = 0; way < 2; ++way) {
        plugin->setParameterAutomated(param::kGain, 0.1f);
        editor->idle();
        if (way == 0) {
            click(param::kGain, kLButton | kControl);
        } else {
            click(param::kGain, kLButton);
            click(param::kGain, kLButton);
        }
        EXPECT_NEAR(plugin->getParameter(param::kGain), gainRecord->defaultValue(), 1e-6) << way;
    }
    EXPECT_GT(gainRecord->defaultValue(), 0.0f);  // not silence
}

TEST_F(Feedback, WithoutSkinsTheWindowIsLegibleAndSaysWhy) {
    stopPlugin();
    std::filesystem::remove_all(folder.file("skins"));
    startPlugin();
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->getWidth(), 460);
    const Surface& s = frame()->getSurface();
    frame()->draw();
    // Not black: a dark fill, light text somewhere.
    int32_t light = 0;
    for (int32_t y = 0; y < s.height(); ++y)
        for (int32_t x = 0; x < s.width(); ++x) {
            const CColor p = s.color(x, y);
            if (p.red > 160 && p.green > 160 && p.blue > 160) ++light;
        }
    EXPECT_NE(s.color(1, 1), kBlackCColor);
    EXPECT_GT(light, 200);
    // The menus are outlined, and a note says what is missing.
    const CRect learn = control(kTagMidiLearnMenu)->getViewSize();
    EXPECT_NE(s.color(learn.left, learn.top), s.color(1, 1));
    EXPECT_NE(editor->getSkinNote().find("skins"), std::string::npos) << editor->getSkinNote();
    EXPECT_TRUE(frame()->writePng(shotPath("editor-no-skin.png")));
}

TEST_F(Feedback, EscapeClosesTheAboutBox) {
    CSplashScreen* about = nullptr;
    for (CControl* c : editor->getMainControls())
        if (auto* s = dynamic_cast<CSplashScreen*>(c)) about = s;
    ASSERT_NE(about, nullptr);
    const CRect area = about->getViewSize();
    frame()->dispatchMouseDown(CPoint(area.left + 5, area.top + 5), kLButton);
    frame()->dispatchMouseUp(CPoint(area.left + 5, area.top + 5), 0);
    ASSERT_FLOAT_EQ(about->getValue(), 1.0f);
    CKeyCode escape;
    escape.virt = kKeyEscape;
    EXPECT_EQ(frame()->dispatchKeyDown(escape), 1);
    EXPECT_FLOAT_EQ(about->getValue(), 0.0f);
    EXPECT_EQ(frame()->getModalView(), nullptr);
}

TEST_F(Feedback, NarrowLettersKeepTheirGap) {
    // "rn" must not read as "m": between the r's stem and the n's first stem
    // there is a column lighter than both.
    Surface s(40, 20, 0xFFFFFFFFu);
    text::drawString(s, "rn", CRect(2, 0, 40, 20), fontPixelSize(kNormalFontSmall), kBlackCColor, kLeftText,
                     s.bounds());
    std::vector<int32_t> ink(40, 0);
    for (int32_t x = 0; x < 40; ++x)
        for (int32_t y = 0; y < 20; ++y) ink[size_t(x)] += 255 - s.color(x, y).red;
    int32_t first = 0;
    while (first < 40 && ink[size_t(first)] < 400) ++first;  // the r's stem
    int32_t last = 39;
    while (last > 0 && ink[size_t(last)] < 400) --last;      // the n's last stem
    ASSERT_LT(first, last);
    // Some column between them (past the r's arm) carries little ink.
    int32_t faintest = 1 << 30;
    for (int32_t x = first + 2; x < last - 3; ++x) faintest = std::min(faintest, ink[size_t(x)]);
    EXPECT_LT(faintest, 400);
}

TEST_F(Feedback, LongNamesEndInAnEllipsis) {
    const std::string name = "A very long program name that cannot fit";
    const std::string shown = text::elide(name, 11, 80);
    EXPECT_LE(text::stringWidth(shown.c_str(), 11), 80);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(name.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);  // the start is kept
    EXPECT_EQ(text::elide("Short", 11, 80), "Short");
}

}  // namespace
