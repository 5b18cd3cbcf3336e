// The standard controls under synthetic mouse and keys on a headless frame.
#include <gtest/gtest.h>

#include "gui_support.h"

using guitest::HeadlessFrame;
using guitest::Recorder;

namespace {

// Counts frames from the top of the bitmap. With fewer than 256 frames the low byte of a pixel is
// the frame number, so a test can read off which frame was drawn. The caller gets a reference that
// it has to give up with forget.
CBitmap* strip(int w, int frameHeight, int frames) {
    // Frame i is filled with the colour 0xFF0000ii.
    return guitest::makeBitmap(w, frameHeight * frames, [=](int, int y) { return 0xFF000000u | uint32_t(y / frameHeight); });
}

}  // namespace

// Each row starts again from 0.25, and a full sweep takes 200 pixels: with Shift, 100 pixels up
// add 0.5 / 10 and give 0.30. Every drag is expected to produce one report between one begin and
// one end, also when the value is clamped.
TEST(Knob, VerticalDragShiftForFineStepsAndClamping) {
    HeadlessFrame f;
    Recorder r;
    auto* knob = new CKnob(CRect(10, 10, 40, 40), &r, 7);
    f->addView(knob);
    knob->setValue(0.25f);
    struct Case {
        int dy;
        int32_t mods;
        float expected;
    } cases[] = {
        {-100, 0, 0.75f},       // up 100 of 200 pixels: half the range
        {-100, kShift, 0.30f},  // Shift: a tenth as far
        {50, 0, 0.0f},          // down 50: a quarter
        {-1000, 0, 1.0f},       // clamped at the top
        {400, 0, 0.0f},         // and at the bottom
    };
    for (const Case& c : cases) {
        knob->setValue(0.25f);
        r.calls.clear();
        f.drag(CPoint(25, 25), CPoint(25, 25 + c.dy), kLButton | c.mods);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5) << c.dy << " " << c.mods;
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].control, knob);
    }
    EXPECT_EQ(r.begins, 5);
    EXPECT_EQ(r.ends, 5);
    // Reversing at the end moves at once (no overshoot is remembered).
    knob->setValue(0.9f);
    f->dispatchMouseDown(CPoint(25, 25), kLButton);
    f->dispatchMouseMoved(CPoint(25, -200), kLButton);
    f->dispatchMouseMoved(CPoint(25, -180), kLButton);
    f->dispatchMouseUp(CPoint(25, -180), 0);
    EXPECT_NEAR(knob->getValue(), 0.9f, 1e-5);
    // A right press is not a drag.
    knob->setValue(0.5f);
    r.calls.clear();
    f.drag(CPoint(25, 25), CPoint(25, 0), kRButton);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(r.calls.empty());
}

// One wheel step is 0.1 until setWheelInc changes it, and Shift divides it by ten: two steps down
// from 0.6 give 0.6 - 2 * 0.01 = 0.58. The Control click takes the value to the default and is
// reported once.
TEST(Knob, WheelAndControlClickToDefault) {
    HeadlessFrame f;
    Recorder r;
    auto* knob = new CKnob(CRect(10, 10, 40, 40), &r, 1);
    f->addView(knob);
    knob->setValue(0.5f);
    knob->setDefaultValue(0.2f);
    f->dispatchWheel(CPoint(20, 20), 1.0f, 0);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
    f->dispatchWheel(CPoint(20, 20), -2.0f, kShift);
    EXPECT_NEAR(knob->getValue(), 0.58f, 1e-5);
    EXPECT_FALSE(f->dispatchWheel(CPoint(100, 100), 1.0f, 0));  // not over a control
    r.calls.clear();
    f.click(CPoint(20, 20), kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.2f);
    EXPECT_EQ(r.calls.size(), 1u);
    knob->setWheelInc(0.01f);
    f->dispatchWheel(CPoint(20, 20), 1.0f, 0);
    EXPECT_NEAR(knob->getValue(), 0.21f, 1e-5);
}

TEST(AnimKnob, ShowsTheFrameOfItsValue) {
    HeadlessFrame f(60, 60);
    CBitmap* bmp = strip(8, 6, 99);
    auto* knob = new CAnimKnob(CRect(4, 4, 12, 10), nullptr, 1, 99, 6, bmp, CPoint(0, 0));
    bmp->forget();  // the knob holds its own reference
    f->addView(knob);
    struct Case {
        float value;
        int frame;
    } cases[] = {{0.0f, 0}, {1.0f, 98}, {0.5f, 49}, {0.004f, 0}, {0.006f, 1}, {-1.0f, 0}, {2.0f, 98}};
    for (const Case& c : cases) {
        knob->setValue(c.value);
        f->draw();
        EXPECT_EQ(knob->currentImage(), c.frame) << c.value;
        // The point lies inside the knob, so its low byte is the number of the frame really drawn,
        // independent of what currentImage claims.
        EXPECT_EQ(f->getSurface().pixel(6, 6) & 0xFF, uint32_t(c.frame)) << c.value;
        EXPECT_EQ(f->getSurface().pixel(13, 6), 0xFF000000u);  // nothing outside the knob
    }
}

// The handle position is the coordinate of its upper or left edge, and 87 pixels of travel, 152 to
// 239, cover the full range. Each step below goes on from the value the previous one left behind.
TEST(Slider, HandleTravelJumpAndDrag) {
    HeadlessFrame f(300, 300);
    Recorder r;
    CBitmap* back = guitest::makeBitmap(20, 100, [](int, int) { return 0xFF202020u; });
    CBitmap* handle = guitest::makeBitmap(20, 10, [](int, int) { return 0xFFE0E0E0u; });
    // Background 100 high centred at y = 200: top 150, travel 152 to 239.
    auto* slider = new CVerticalSlider(CRect(90, 150, 110, 250), &r, 3, 152, 239, handle, back);
    f->addView(slider);
    slider->setValue(1.0f);
    EXPECT_EQ(slider->handlePosition(), 152);  // kBottom: the maximum at the top
    slider->setValue(0.0f);
    EXPECT_EQ(slider->handlePosition(), 239);
    f->draw();
    // At position 239 the 10 pixel handle covers rows 239 to 248, so row 244 shows the handle and
    // row 230 the background.
    EXPECT_EQ(f->getSurface().pixel(100, 244), 0xFFE0E0E0u);
    EXPECT_EQ(f->getSurface().pixel(100, 230), 0xFF202020u);

    // A press beside the handle jumps so that the handle centres on it.
    f->dispatchMouseDown(CPoint(100, 200), kLButton);
    // Centring a handle 10 high on y = 200 puts its top at 195, and (195 - 152) / 87 of the way
    // down leaves a value of about 0.506.
    EXPECT_NEAR(slider->getValue(), 1.0f - (195 - 152) / 87.0f, 1e-4);
    ASSERT_EQ(r.calls.size(), 1u);
    // Dragging moves the handle with the mouse.
    f->dispatchMouseMoved(CPoint(100, 180), kLButton);
    // The mouse went up by 20 pixels, and so did the handle, from 195 to 175.
    EXPECT_EQ(slider->handlePosition(), 175);
    f->dispatchMouseUp(CPoint(100, 180), 0);
    // Shift: a tenth of the movement.
    float before = slider->getValue();
    f->dispatchMouseDown(CPoint(100, 178), kLButton);  // on the handle: no jump
    EXPECT_FLOAT_EQ(slider->getValue(), before);
    // The move covers 87 pixels, the whole travel, so a tenth of it is exactly 0.1.
    f->dispatchMouseMoved(CPoint(100, 178 - 87), kLButton | kShift);
    f->dispatchMouseUp(CPoint(100, 91), 0);
    EXPECT_NEAR(slider->getValue(), before + 0.1f, 1e-4);
    // Moves that do not change the value are not reported.
    r.calls.clear();
    // Pressing two pixels into the handle avoids the jump. The last move is only sideways and even
    // leaves the control, which must not count for a vertical slider.
    int32_t pos = slider->handlePosition();
    f->dispatchMouseDown(CPoint(100, pos + 2), kLButton);
    f->dispatchMouseMoved(CPoint(100, pos + 2), kLButton);
    f->dispatchMouseMoved(CPoint(130, pos + 2), kLButton);
    f->dispatchMouseUp(CPoint(130, pos + 2), 0);
    EXPECT_TRUE(r.calls.empty());

    // Horizontal, kLeft: 0 at the left.
    auto* h = new CHorizontalSlider(CRect(0, 0, 100, 20), &r, 4, 0, 89, handle, back, CPoint(0, 0), kLeft);
    f->addView(h);
    h->setValue(0.0f);
    EXPECT_EQ(h->handlePosition(), 0);
    // The press at x = 5 grabs the handle where it stands, and 89 pixels to the right is the full
    // travel from 0 to 89.
    f.drag(CPoint(5, 10), CPoint(94, 10));
    EXPECT_NEAR(h->getValue(), 1.0f, 1e-4);
    f.click(CPoint(50, 10), kLButton | kControl);
    EXPECT_FLOAT_EQ(h->getValue(), h->getDefaultValue());
    back->forget();
    handle->forget();
}

// The backend answers a popup with the next number from menuChoices and records each request in
// menusShown. With the one choice used up by the first click, the second popup counts as
// dismissed: the last result becomes -1, while the current entry stays at 2.
TEST(OptionMenu, OpensOnClickAndReportsTheChosenEntry) {
    HeadlessFrame f;
    Recorder r;
    auto* menu = new COptionMenu(CRect(10, 10, 60, 24), &r, 9, nullptr, nullptr, kCheckStyle);
    f->addView(menu);
    for (const char* e : {"off", "16/1.", "16/1", "16/1T"}) menu->addEntry(e);
    menu->setCurrent(1);
    menu->setNbItemsPerColumn(16);
    menu->checkEntry(3, true);

    f.backend->menuChoices = {2};
    f.click(CPoint(20, 15));
    ASSERT_EQ(f.backend->menusShown.size(), 1u);
    const PopupMenuRequest& shown = f.backend->menusShown[0];
    EXPECT_EQ(shown.entries, (std::vector<std::string>{"off", "16/1.", "16/1", "16/1T"}));
    EXPECT_EQ(shown.checked, (std::vector<bool>{false, true, false, true}));  // current + explicit mark
    EXPECT_EQ(shown.itemsPerColumn, 16);
    // This is the lower left corner of the control, so the popup opens directly beneath it.
    EXPECT_EQ(shown.position, CPoint(10, 24));
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getLastResult(), 2);
    ASSERT_EQ(r.calls.size(), 1u);
    char text[256];
    menu->getCurrent(text);
    EXPECT_STREQ(text, "16/1");

    // Dismissed: nothing changes and the listener is not told.
    f.click(CPoint(20, 15));
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getLastResult(), -1);
    EXPECT_EQ(r.calls.size(), 1u);
    // A right click does not open it.
    f.click(CPoint(20, 15), kRButton);
    EXPECT_EQ(f.backend->menusShown.size(), 2u);

    // Entry management.
    EXPECT_FALSE(menu->setCurrent(4));
    EXPECT_FALSE(menu->addEntry(nullptr));
    menu->removeEntry(3);
    EXPECT_EQ(menu->getNbEntries(), 3);
    menu->removeAllEntry();
    EXPECT_EQ(menu->getCurrent(), -1);
    EXPECT_EQ(menu->getEntry(0), "");
}

// Background and frame are both black and the font white, so bright pixels can come only from the
// text. The menus lie side by side, which lets one draw serve both counts.
TEST(OptionMenu, DrawsItsCurrentEntryUnlessNoTextStyle) {
    HeadlessFrame f(100, 40);
    auto* withText = new COptionMenu(CRect(0, 0, 50, 20), nullptr, 1);
    auto* noText = new COptionMenu(CRect(50, 0, 100, 20), nullptr, 2, nullptr, nullptr, kNoTextStyle);
    for (COptionMenu* m : {withText, noText}) {
        m->addEntry("stereo");
        m->setCurrent(0);
        m->setBackColor(kBlackCColor);
        m->setFrameColor(kBlackCColor);
        m->setFontColor(kWhiteCColor);
        f->addView(m);
    }
    f->draw();
    auto bright = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = x0; x < x1; ++x) n += (f->getSurface().pixel(x, y) & 0xFF) > 0x80;
        return n;
    };
    // A low threshold proves that text is there without tying the test to the shapes of a font.
    EXPECT_GT(bright(0, 50), 10);
    EXPECT_EQ(bright(50, 100), 0);
}

// Two strings are kept apart here: editText is what is being typed, text is what was last
// committed. Return or a click elsewhere moves the first into the second, and Escape throws it
// away without a report.
TEST(TextEdit, EditsInPlaceEnterCommitsEscapeCancels) {
    HeadlessFrame f;
    Recorder r;
    auto* edit = new CTextEdit(CRect(10, 10, 80, 24), &r, 0, "16");
    auto* other = new CTextEdit(CRect(10, 40, 80, 54), &r, 1, "x");
    f->addView(edit);
    f->addView(other);

    f.click(CPoint(20, 15));
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(f->getFocusView(), edit);
    f.type("12");  // the first key replaces the selected text
    EXPECT_EQ(edit->editText(), "12");
    f.key(kKeyBack);
    f.type("0");
    EXPECT_EQ(edit->text(), "16");  // nothing committed yet
    f.key(kKeyReturn);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->text(), "10");
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].control, edit);

    f.click(CPoint(20, 15));
    f.type("999");
    f.key(kKeyEscape);
    EXPECT_EQ(edit->text(), "10");
    EXPECT_EQ(r.calls.size(), 1u);

    // Caret keys, and a click elsewhere commits.
    f.click(CPoint(20, 15));
    // End gives up the selection, so the next character is inserted instead of replacing
    // everything. From "10", Left and 5 give "150", then Home and Delete remove the 1 and leave
    // "50".
    f.key(kKeyEnd);
    f.key(kKeyLeft);
    f.type("5");
    f.key(kKeyHome);
    f.key(kKeyDelete);
    EXPECT_EQ(edit->editText(), "50");
    // One click does two things: it commits the first field and opens the second. Escape then
    // closes the second, so that it doesn't disturb the steps that follow.
    f.click(CPoint(20, 45));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->text(), "50");
    EXPECT_TRUE(other->isEditing());
    f.key(kKeyEscape);

    // At most 255 characters, and Control shortcuts are not typed.
    f.click(CPoint(20, 15));
    // The first character replaces the selected "50" and the remaining ones are appended until the
    // limit stops them. The same limit holds for setText.
    for (int i = 0; i < 300; ++i) f.type("a");
    f.key(0, 'c', kKeyModControl);
    f.key(kKeyReturn);
    EXPECT_EQ(edit->text(), std::string(255, 'a'));
    edit->setText(std::string(400, 'b').c_str());
    EXPECT_EQ(edit->text().size(), 255u);

    // Characters beyond ASCII are stored as UTF-8 and deleted whole.
    f.click(CPoint(20, 15));
    // Left puts the caret between the two characters, so Back removes the first one, which takes
    // two bytes in UTF-8. Deleting a single byte would leave a broken sequence in front of the
    // three bytes expected below.
    f.key(0, 0xE9);     // é
    f.key(0, 0x20AC);   // €
    f.key(kKeyLeft);
    f.key(kKeyBack);
    f.key(kKeyReturn);
    EXPECT_EQ(edit->text(), "\xE2\x82\xAC");

    // Closing the window while typing drops the typed text silently.
    r.calls.clear();
    f.click(CPoint(20, 15));
    f.type("zz");
    // Destroying the frame ends the edit in progress. The recorder was cleared beforehand, so a
    // commit made on the way out would show up in calls.
    f.frame.reset();
    EXPECT_TRUE(r.calls.empty());
}

// Both buttons share one bitmap with two pictures stacked in it, the upper for 0 and the lower for
// 1. The kick button reports twice per click, 1 on the press and 0 on the release. The on/off
// button reports once per click and keeps its value.
TEST(Buttons, KickReportsPressAndReleaseOnOffToggles) {
    HeadlessFrame f;
    Recorder r;
    CBitmap* two = guitest::makeBitmap(10, 20, [](int, int y) { return y < 10 ? 0xFF111111u : 0xFF999999u; });
    auto* kick = new CKickButton(CRect(0, 0, 10, 10), &r, 1, 10, two);
    auto* onoff = new COnOffButton(CRect(20, 0, 30, 10), &r, 2, two);
    f->addView(kick);
    f->addView(onoff);
    f->dispatchMouseDown(CPoint(5, 5), kLButton);
    EXPECT_FLOAT_EQ(kick->getValue(), 1.0f);
    f->draw();
    EXPECT_EQ(f->getSurface().pixel(5, 5), 0xFF999999u);  // pressed picture
    f->dispatchMouseUp(CPoint(5, 5), 0);
    EXPECT_FLOAT_EQ(kick->getValue(), 0.0f);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_FLOAT_EQ(r.calls[0].value, 1.0f);
    EXPECT_FLOAT_EQ(r.calls[1].value, 0.0f);

    r.calls.clear();
    f.click(CPoint(25, 5));
    EXPECT_FLOAT_EQ(onoff->getValue(), 1.0f);
    f->draw();
    EXPECT_EQ(f->getSurface().pixel(25, 5), 0xFF999999u);  // lower half: on
    f.click(CPoint(25, 5));
    EXPECT_FLOAT_EQ(onoff->getValue(), 0.0f);
    EXPECT_EQ(r.calls.size(), 2u);
    // One reference belongs to this test and one to each button. Removing the kick button also
    // destroys it, which gives its reference back.
    EXPECT_EQ(two->getNbReference(), 3);
    f->removeView(kick);
    EXPECT_EQ(two->getNbReference(), 2);
    two->forget();
}

// The control has two rectangles: a small one that opens the picture and the large one it takes on
// while it is modal. The other button lies within the large one, so it shows whether drawing and
// clicks really go to the modal view first.
TEST(SplashScreen, ShowsModallyAndHidesOnTheNextClick) {
    HeadlessFrame f(200, 150);
    Recorder r;
    CBitmap* pic = guitest::makeBitmap(100, 50, [](int, int) { return 0xFF336699u; });
    auto* under = new COnOffButton(CRect(60, 60, 80, 70), &r, 5, nullptr);
    auto* splash = new CSplashScreen(CRect(0, 0, 20, 10), &r, 6, pic, CRect(50, 50, 150, 100));
    f->addView(splash);
    f->addView(under);
    f.click(CPoint(5, 5));
    EXPECT_FLOAT_EQ(splash->getValue(), 1.0f);
    EXPECT_EQ(f->getModalView(), splash);
    EXPECT_EQ(splash->getViewSize(), CRect(50, 50, 150, 100));
    f->idle();
    EXPECT_EQ(f->getSurface().pixel(70, 65), 0xFF336699u);  // drawn over the later view
    f.click(CPoint(70, 65));                               // reaches the splash, not the button
    EXPECT_FLOAT_EQ(under->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(splash->getValue(), 0.0f);
    EXPECT_EQ(f->getModalView(), nullptr);
    EXPECT_EQ(splash->getViewSize(), CRect(0, 0, 20, 10));
    // Hiding must also mark the large rectangle for redrawing, or the picture would remain on the
    // surface after the view has shrunk.
    f->idle();
    EXPECT_NE(f->getSurface().pixel(100, 90), 0xFF336699u);
    pic->forget();
}

TEST(Frame, IdleRedrawsOnlyWhatChanged) {
    HeadlessFrame f(200, 100);
    CBitmap* img = guitest::makeBitmap(10, 20, [](int, int y) { return y < 10 ? 0xFF0000FFu : 0xFF00FF00u; });
    auto* a = new COnOffButton(CRect(10, 10, 20, 20), nullptr, 1, img);
    auto* b = new COnOffButton(CRect(150, 50, 160, 60), nullptr, 2, img);
    f->addView(a);
    f->addView(b);
    // The first pass clears the redraw requests that come from adding the views. Only after it can
    // the present count serve as a baseline.
    f->idle();
    int presents = f.backend->presentCount;
    f->idle();
    EXPECT_EQ(f.backend->presentCount, presents);  // nothing dirty: nothing presented
    b->setValue(1.0f);                             // e.g. host automation
    f->idle();
    EXPECT_EQ(f.backend->presentCount, presents + 1);
    // Only the rectangle of the changed button is presented, not an area that also takes in its
    // unchanged neighbour.
    EXPECT_EQ(f.backend->lastPresented, CRect(150, 50, 160, 60));
    EXPECT_EQ(f->getSurface().pixel(155, 55), 0xFF00FF00u);
    img->forget();
}

// The frame has to keep a removed control alive until its handler has returned, because that
// handler still uses the object after the listener call. The test tries this with a button press
// and with a menu choice, which reach the listener by different routes.
TEST(Frame, ControlRemovedByItsListenerFinishesItsHandler) {
    // A listener that rebuilds the page (removing the control that called it)
    // while the control's own mouse handler is still running.
    struct Rebuilder : CControlListener {
        // Filled in later, since the frame is created after the listener.
        CFrame* frame = nullptr;
        int calls = 0;
        void valueChanged(CDrawContext*, CControl* c) override {
            ++calls;
            frame->removeView(c, true);
            // The replacement lies in the same place and reports to the same listener, so a
            // release that made it report would raise calls to 2.
            frame->addView(new CKickButton(CRect(0, 0, 10, 10), this, 2, 10, nullptr));
        }
    } rebuilder;
    HeadlessFrame f;
    rebuilder.frame = f.frame.get();
    f->addView(new CKickButton(CRect(0, 0, 10, 10), &rebuilder, 1, 10, nullptr));
    f->dispatchMouseDown(CPoint(5, 5), kLButton);  // press: the listener replaces the button
    f->dispatchMouseUp(CPoint(5, 5), 0);           // the release goes nowhere
    EXPECT_EQ(rebuilder.calls, 1);
    // One view was taken out and one put in, so the count is back at one.
    EXPECT_EQ(f->getNbViews(), 1);
    auto* menu = new COptionMenu(CRect(50, 50, 90, 64), &rebuilder, 3);
    menu->addEntry("a");
    menu->addEntry("b");
    f->addView(menu);
    f.backend->menuChoices = {1};
    f.click(CPoint(60, 55));
    // The menu reports only after its popup has closed, so here the control is removed while it is
    // still handling the result.
    EXPECT_EQ(rebuilder.calls, 2);
    EXPECT_FALSE(f->isChild(menu));
}
