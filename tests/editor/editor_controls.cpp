// The custom controls drawn and clicked on a headless frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/controls/AboutBox.h"
#include "editor/controls/Buttons.h"
#include "editor/controls/Labels.h"
#include "editor/controls/ModuleSelector.h"
#include "gui/vstgui.h"

namespace {

// Notes each control that reports a change. The pointers in `changed` are for counting and
// comparing; one that belonged to a popup must not be followed after the call.
struct Recorder : CControlListener {
    struct Popup {
        int32_t tag, page, current;
    };
    std::vector<CControl*> changed;
    std::vector<Popup> popups;  ///< popups are gone after the call: keep what they carried
    void valueChanged(CDrawContext*, CControl* c) override {
        changed.push_back(c);
        if (auto* p = dynamic_cast<ModulePopupMenu*>(c)) popups.push_back({p->getTag(), p->getPage(), p->getCurrent()});
    }
};

// Gives each test its own 200 x 150 frame on a headless backend, so clicks can be dispatched and
// the drawn pixels read back. Nothing reaches the surface until drawAll runs, so a test draws
// again after a click before it counts colours.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = std::make_unique<HeadlessBackend>();
        // Taken before the frame becomes the owner; the pointer is good only until TearDown
        // forgets the frame.
        backend = b.get();
        frame = new CFrame(CRect(0, 0, 200, 150), nullptr, nullptr, std::move(b));
    }
    void TearDown() override { frame->forget(); }

    /// Number of pixels of `r` whose colour is close to `c`.
    int countColour(const CRect& r, CColor c, int tolerance = 40) const {
        // The right and bottom edges are excluded, so a 100 x 20 rectangle has 2000 pixels.
        // Distance is the sum of the three channel differences, from 0 to 765, and alpha is
        // ignored.
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const CColor p = frame->getSurface().color(x, y);
                if (std::abs(p.red - c.red) + std::abs(p.green - c.green) + std::abs(p.blue - c.blue) <= tolerance) ++n;
            }
        return n;
    }
    void drawAll() { frame->draw(); }

    CFrame* frame = nullptr;
    HeadlessBackend* backend = nullptr;
    Recorder listener;
};

TEST_F(ControlsTest, LabelKeepsAtMost255CharactersAndDrawsOnlyItsText) {
    auto* label = new TextLabel(CRect(10, 10, 110, 30), std::string(300, 'W').c_str(), kWhiteCColor);
    EXPECT_EQ(label->getText().size(), 255u);
    EXPECT_EQ(label->getFont(), kNormalFontVerySmall);
    EXPECT_TRUE(label->getTransparency());
    label->setText("Hi");
    label->setFont(kNormalFontSmall);
    frame->addView(label);
    drawAll();
    // White text on the black frame, nothing filled behind it.
    EXPECT_GT(countColour(CRect(10, 10, 110, 30), kWhiteCColor, 380), 5);  // ink at least half covered
    // Of the 2000 pixels more than 1500 must stay near black, which a filled background would
    // break.
    EXPECT_GT(countColour(CRect(10, 10, 110, 30), kBlackCColor), 1500);
    // Centred: the text's ink lies around x = 60.
    EXPECT_EQ(countColour(CRect(10, 10, 45, 30), kWhiteCColor, 700), 0);
    // The distance from white is 765 minus the channel sum, so tolerance 700 counts every pixel
    // whose channels add up to 65 or more. Zero therefore means practically no ink, not just no
    // white.
    EXPECT_EQ(countColour(CRect(75, 10, 110, 30), kWhiteCColor, 700), 0);
}

TEST_F(ControlsTest, TitleDrawsALineUnderItself) {
    auto* title = new TitleLabel(CRect(20, 20, 100, 30), "Pitch", kRedCColor);
    frame->addView(title);
    drawAll();
    // The line runs from left + 1 to right - 1 on the row of the bottom edge.
    EXPECT_GE(countColour(CRect(21, 30, 99, 31), kRedCColor), 70);
    // These ten pixels lie left of the title, so the line must not stick out there. The range
    // counted above is 78 pixels wide, of which 70 must be red.
    EXPECT_EQ(countColour(CRect(10, 30, 20, 31), kRedCColor), 0);
}

TEST_F(ControlsTest, LabelledMenuDrawsItsCaptionAndOpensItsEntries) {
    auto* menu = new LabelledMenu(nullptr, CRect(10, 10, 70, 30), &listener, 10004, "File", kGreenCColor, nullptr, 0);
    menu->addEntry("Load Program");
    menu->addEntry("Copy");
    EXPECT_NE(menu->getStyle() & kNoTextStyle, 0);
    EXPECT_NE(menu->getStyle() & kNoDrawStyle, 0);
    menu->setFont(kNormalFontSmall);
    EXPECT_EQ(menu->getLabel()->getFont(), kNormalFontSmall);
    frame->addView(menu);
    drawAll();
    EXPECT_GT(countColour(CRect(10, 10, 70, 30), kGreenCColor, 250), 5);

    // Queues the answer the headless backend gives when the menu opens: index 1, counted from
    // zero, is "Copy".
    backend->menuChoices = {1};
    CPoint p(20, 20);
    frame->dispatchMouseDown(p, kLButton);
    frame->dispatchMouseUp(p, 0);
    ASSERT_EQ(backend->menusShown.size(), 1u);
    EXPECT_EQ(backend->menusShown[0].entries, (std::vector<std::string>{"Load Program", "Copy"}));
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(menu->getCurrent(), 1);
}

TEST_F(ControlsTest, CaptionOnOffButtonShowsItsStateAndCaption) {
    // Off half red, on half blue, each 20 high.
    auto* bitmap = new CBitmap(40, 40);
    std::vector<uint32_t> px(40 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) px[size_t(y * 40 + x)] = y < 20 ? 0xFFFF0000u : 0xFF0000FFu;
    bitmap->setImage(40, 40, px);
    auto* button = new CaptionOnOffButton(CRect(10, 10, 50, 30), &listener, 19, bitmap, "On");
    button->setFontColor(kWhiteCColor);
    // Drops the test's own reference once the button has the bitmap; the drawing below still
    // relies on the button's.
    bitmap->forget();
    frame->addView(button);
    drawAll();
    // The button covers 40 x 20 = 800 pixels, so the threshold of 600 leaves room for the caption
    // drawn over the picture.
    EXPECT_GT(countColour(CRect(10, 10, 50, 30), kRedCColor), 600);
    EXPECT_GT(countColour(CRect(10, 10, 50, 30), kWhiteCColor, 260), 5);
    CPoint p(20, 20);
    frame->dispatchMouseDown(p, kLButton);
    frame->dispatchMouseUp(p, 0);
    EXPECT_EQ(button->getValue(), 1.0f);
    drawAll();
    EXPECT_GT(countColour(CRect(10, 10, 50, 30), kBlueCColor), 600);
    EXPECT_EQ(listener.changed.size(), 1u);
}

TEST_F(ControlsTest, AboutBoxShowsGreyPictureAndTextLinesWhenClicked) {
    auto* about = new AboutBox(CRect(10, 10, 50, 20), &listener, 10008, nullptr, CRect(20, 20, 180, 140),
                               CPoint(0, 0), CPoint(0, 15));
    about->setLines({"Tolvane", "Version 1.0"});
    frame->addView(about);
    drawAll();
    // Matched with tolerance 0 below, so only the plain fill counts and the blended edges of the
    // text do not. The picture area has 160 x 120 = 19200 pixels.
    const CColor grey{240, 240, 240, 255};
    EXPECT_EQ(countColour(CRect(20, 20, 180, 140), grey, 0), 0);  // hidden
    CPoint p(15, 15);
    frame->dispatchMouseDown(p, kLButton);
    frame->dispatchMouseUp(p, 0);
    EXPECT_EQ(about->getValue(), 1.0f);
    drawAll();
    EXPECT_GT(countColour(CRect(20, 20, 180, 140), grey, 0), 10000);
    // The grey is 3 x 240 = 720 away from black, so tolerance 360 counts pixels at least halfway
    // to black.
    EXPECT_GT(countColour(CRect(20, 20, 180, 140), kBlackCColor, 360), 30);  // the lines
    // A click on the picture hides it again.
    CPoint q(100, 100);
    // This point is outside the small rectangle clicked before, so the open box must take clicks
    // over its whole picture.
    frame->dispatchMouseDown(q, kLButton);
    frame->dispatchMouseUp(q, 0);
    EXPECT_EQ(about->getValue(), 0.0f);
}

TEST_F(ControlsTest, ModuleSelectorsOfAGroupSelectOneAtATime) {
    // The numbers after each caption are the group and the page. Selectors switch each other off
    // only when they share both the group and this page variable, which must outlive them.
    int32_t currentPage = 1;
    auto* a = new ModuleSelector(nullptr, CRect(0, 0, 40, 12), &listener, 10008, nullptr, "A", 0, 2, &currentPage);
    auto* b = new ModuleSelector(nullptr, CRect(50, 0, 90, 12), &listener, 10008, nullptr, "B", 0, 3, &currentPage);
    auto* other = new ModuleSelector(nullptr, CRect(100, 0, 140, 12), &listener, 10008, nullptr, "C", 1, 4, &currentPage);
    // A selector made by an earlier build that still exists, outside the frame.
    auto* stale = new ModuleSelector(nullptr, CRect(0, 50, 40, 62), &listener, 10008, nullptr, "S", 0, 5, &currentPage);
    // Another editor's selector: same group, its own current page.
    int32_t otherEditorsPage = 6;
    auto* foreign = new ModuleSelector(nullptr, CRect(0, 80, 40, 92), &listener, 10008, nullptr, "F", 0, 6, &otherEditorsPage);
    // Lights three selectors that the click does not touch directly, to show which of them it
    // clears: only this one shares both group and page variable with the clicked one.
    stale->setValue(1.0f);
    other->setValue(1.0f);
    foreign->setValue(1.0f);
    frame->addView(a);
    frame->addView(b);
    frame->addView(other);

    CPoint p(10, 5);
    frame->dispatchMouseDown(p, kLButton);
    frame->dispatchMouseUp(p, 0);
    EXPECT_EQ(currentPage, 2);
    EXPECT_EQ(a->getValue(), 1.0f);
    // Cleared although it was never added to the frame, so the group cannot be found by walking
    // the frame's views.
    EXPECT_EQ(stale->getValue(), 0.0f);
    EXPECT_EQ(other->getValue(), 1.0f);  // another group
    EXPECT_EQ(foreign->getValue(), 1.0f);
    EXPECT_EQ(otherEditorsPage, 6);
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(a->findSelected(0), a);
    // The listener hears the selector first, then every other one of its group.
    ASSERT_EQ(listener.changed.size(), 3u);
    // The three are a, b and stale; the order of the last two is left open.
    EXPECT_EQ(listener.changed[0], a);

    listener.changed.clear();
    frame->dispatchMouseDown(p, kLButton);  // already selected
    frame->dispatchMouseUp(p, 0);
    EXPECT_TRUE(listener.changed.empty());

    // Compared as a difference because the selectors still in the frame are registered too. The
    // two forgotten here never joined the frame, so the test has to release them itself.
    const size_t before = ModuleSelectorRegistry::instance().size();
    stale->forget();
    foreign->forget();
    EXPECT_EQ(ModuleSelectorRegistry::instance().size(), before - 2);
}

TEST_F(ControlsTest, ModulePopupOffersMuteOnlyInGroupOneAfterPageOne) {
    int32_t currentPage = 1;
    auto* first = new ModuleSelector(nullptr, CRect(0, 0, 40, 12), &listener, 10008, nullptr, "A", 0, 3, &currentPage);
    // Group 1 and page 2 meet both conditions for the extra entry; the first selector has a later
    // page but group 0, so its menu ends at "Undo".
    auto* second = new ModuleSelector(nullptr, CRect(50, 0, 90, 12), &listener, 10008, nullptr, "B", 1, 2, &currentPage);
    second->setCaptionColor(kWhiteCColor);
    frame->addView(first);
    frame->addView(second);

    CPoint p(10, 5);
    // No choice is queued yet, so this menu closes without one and adds nothing to the popups
    // counted after the second click.
    frame->dispatchMouseDown(p, kRButton);
    frame->dispatchMouseUp(p, 0);
    ASSERT_EQ(backend->menusShown.size(), 1u);
    EXPECT_EQ(backend->menusShown[0].entries, (std::vector<std::string>{"Copy", "Paste", "Undo"}));
    EXPECT_EQ(currentPage, 1);  // a right click selects nothing

    // "Undo" reaches the listener as the popup with the selector's page.
    backend->menuChoices = {2};
    frame->dispatchMouseDown(p, kRButton);
    frame->dispatchMouseUp(p, 0);
    ASSERT_EQ(listener.popups.size(), 1u);
    // The popup carries its own tag, not the 10008 of the selector that opened it, and its current
    // value is the index of the chosen entry.
    EXPECT_EQ(listener.popups[0].tag, 10007);
    EXPECT_EQ(listener.popups[0].page, 3);
    EXPECT_EQ(listener.popups[0].current, 2);
    EXPECT_EQ(frame->getNbViews(), 2);  // the popup is gone again

    CPoint q(60, 5);
    backend->menuChoices = {3};
    frame->dispatchMouseDown(q, kRButton);
    frame->dispatchMouseUp(q, 0);
    ASSERT_EQ(backend->menusShown.size(), 3u);
    EXPECT_EQ(backend->menusShown[2].entries.size(), 4u);
    EXPECT_EQ(backend->menusShown[2].entries[3], "Mute");
    // The check mark was recorded when the menu opened, before the choice took effect, so it is
    // still off although the selector is now muted.
    EXPECT_FALSE(backend->menusShown[2].checked[3]);
    EXPECT_TRUE(second->isMuted());
    EXPECT_EQ(second->currentCaptionColor(), kRedCColor);
    second->setMuted(false);
    EXPECT_EQ(second->currentCaptionColor(), kWhiteCColor);
    // An alert alone turns the caption red as well, here with mute already off; the white set
    // earlier is kept and shows when neither applies.
    second->setAlert(true);
    EXPECT_EQ(second->currentCaptionColor(), kRedCColor);
}

}  // namespace
