// The zoom: views draw in frame pixels and the surface holds zoom times as
// many; window input is mapped back; bitmaps are resampled from the image
// that suits the scale.
#include <gtest/gtest.h>

#include <cmath>

#include "gui_support.h"

using guitest::HeadlessFrame;
using guitest::Recorder;

namespace {

/// A view that fills its rectangle, frames it and crosses it.
struct Painted : CView {
    explicit Painted(const CRect& r) : CView(r) {}
    void draw(CDrawContext* c) override {
        c->setFillColor(CColor{200, 40, 40, 255});
        c->fillRect(size_);
        c->setFrameColor(CColor{20, 200, 20, 255});
        c->setLineWidth(1);
        c->drawRect(size_);
        c->drawLine(CPoint(size_.left, size_.top + 5), CPoint(size_.right - 1, size_.top + 5));
        c->drawLine(CPoint(size_.left + 9, size_.top), CPoint(size_.left + 9, size_.bottom - 1));
        setDirty(false);
    }
};

int inkRows(const Surface& s, const CRect& area) {
    int rows = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        bool ink = false;
        for (int x = area.left; x < area.right && !ink; ++x) ink = (s.pixel(x, y) & 0xFF) > 0x80;
        rows += ink;
    }
    return rows;
}

}  // namespace

TEST(Zoom, SurfaceAndWindowFollowTheZoomWhileTheFrameKeepsItsSize) {
    HeadlessFrame f(100, 80);
    for (double zoom : {1.25, 1.5, 1.75, 2.0, 1.0}) {
        f->setZoom(zoom);
        EXPECT_EQ(f->getWidth(), 100);
        EXPECT_EQ(f->getSurface().width(), int(std::lround(100 * zoom))) << zoom;
        EXPECT_EQ(f->getSurface().height(), int(std::lround(80 * zoom))) << zoom;
        EXPECT_EQ(f.backend->size, CPoint(f->windowWidth(), f->windowHeight())) << zoom;
    }
    f->setZoom(0.1);  // clamped
    EXPECT_EQ(f->getZoom(), CFrame::kMinZoom);
    f->setZoom(std::nan(""));
    EXPECT_EQ(f->getZoom(), CFrame::kMinZoom);
}

TEST(Zoom, AtTwiceTheSizeEveryFramePixelIsTwoByTwoWindowPixels) {
    // Fills, frames, lines and a bitmap that has a 2x image: the 200%
    // surface is the 100% one with every pixel doubled.
    auto build = [](HeadlessFrame& f) {
        f->setBackgroundColor(CColor{10, 10, 60, 255});
        f->addView(new Painted(CRect(5, 7, 41, 30)));
        CBitmap* b = guitest::makeBitmap(6, 4, [](int x, int y) { return 0xFF000000u | uint32_t(x * 40) << 8 | uint32_t(y * 60); });
        std::vector<uint32_t> fine(12 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) fine[size_t(y * 12 + x)] = b->pixel(x / 2, y / 2);
        EXPECT_TRUE(b->setHighResolutionImage(12, 8, fine));
        auto* view = new CView(CRect(50, 10, 56, 14));
        view->setBackground(b);
        b->forget();
        f->addView(view);
        f->draw();
    };
    HeadlessFrame one(64, 40), two(64, 40);
    two->setZoom(2.0);
    build(one);
    build(two);
    const Surface& a = one->getSurface();
    const Surface& b = two->getSurface();
    int differing = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) differing += b.pixel(x, y) != a.pixel(x / 2, y / 2);
    EXPECT_EQ(differing, 0);
}

TEST(Zoom, EveryWindowPixelMapsBackToTheFramePixelDrawnThere) {
    HeadlessFrame f(100, 80);
    for (double zoom : {1.25, 1.5, 1.75, 2.0}) {
        f->setZoom(zoom);
        for (CCoord x = -3; x < 100; ++x) {
            const CRect drawn = f->toWindow(CRect(x, x, x + 1, x + 1));
            for (CCoord w = drawn.left; w < drawn.right; ++w)
                ASSERT_EQ(f->fromWindow(CPoint(w, w)), CPoint(x, x)) << zoom << " window " << w;
        }
    }
}

TEST(Zoom, WindowInputIsMappedToFramePixelsAt150Percent) {
    HeadlessFrame f(200, 150);
    f->setZoom(1.5);
    Recorder r;
    // Two buttons side by side: their shared edge at frame x 60 is window x 90.
    auto* left = new COnOffButton(CRect(20, 20, 60, 40), &r, 1, nullptr);
    auto* right = new COnOffButton(CRect(60, 20, 100, 40), &r, 2, nullptr);
    f->addView(left);
    f->addView(right);
    struct Case {
        CPoint window;
        CControl* expected;
    } cases[] = {
        {CPoint(89, 45), left},    // frame (59, 30)
        {CPoint(90, 45), right},   // frame (60, 30)
        {CPoint(149, 59), right},  // frame (99, 39): the last pixel inside
        {CPoint(150, 45), nullptr},
        {CPoint(29, 45), nullptr},  // frame 19
        {CPoint(30, 30), left},     // frame (20, 20)
    };
    for (const Case& c : cases) {
        r.calls.clear();
        f->windowMouseDown(c.window, kLButton);
        f->windowMouseUp(c.window, 0);
        if (c.expected) {
            ASSERT_EQ(r.calls.size(), 1u) << c.window.h << "," << c.window.v;
            EXPECT_EQ(r.calls[0].control, c.expected) << c.window.h;
        } else {
            EXPECT_TRUE(r.calls.empty()) << c.window.h;
        }
    }
    CPoint where;
    f->windowMouseMoved(CPoint(151, 76), 0);
    f->getCurrentMouseLocation(where);
    EXPECT_EQ(where, CPoint(100, 50));
    // An expose of window pixels redraws every frame pixel it touches.
    f->draw();
    f.backend->presentCount = 0;
    f->invalidWindowRect(CRect(91, 31, 92, 32));
    f->update();
    EXPECT_EQ(f.backend->presentCount, 1);
    EXPECT_EQ(f.backend->lastPresented, f->toWindow(CRect(60, 20, 61, 21)));
}

TEST(Zoom, PopupMenusAndTextAreMadeAtTheZoomedSize) {
    HeadlessFrame f(200, 150);
    f->setZoom(2.0);
    Recorder r;
    auto* menu = new COptionMenu(CRect(10, 10, 60, 24), &r, 3, nullptr);
    menu->addEntry("First");
    menu->addEntry("Second");
    menu->setFont(kNormalFontSmall);
    f->addView(menu);
    f.backend->menuChoices = {1};
    f->windowMouseDown(CPoint(30, 30), kLButton);
    ASSERT_EQ(f.backend->menusShown.size(), 1u);
    const PopupMenuRequest& shown = f.backend->menusShown[0];
    EXPECT_EQ(shown.fontSize, 2 * fontPixelSize(kNormalFontSmall));
    EXPECT_EQ(shown.scale, 2.0);
    EXPECT_EQ(shown.position.h % 2, 0);  // a frame pixel's corner
    EXPECT_EQ(menu->getCurrent(), 1);

    // The glyphs are drawn from the font at the zoomed size: twice as tall,
    // not one size enlarged with its pixels doubled (which would leave every
    // ink edge on an even row).
    auto* label = new CTextEdit(CRect(0, 60, 200, 100), nullptr, 0, "Height", nullptr, 0);
    label->setFont(kNormalFontVeryBig);
    label->setFontColor(kWhiteCColor);
    label->setBackColor(kBlackCColor);
    label->setFrameColor(kBlackCColor);
    f->addView(label);
    f->draw();
    HeadlessFrame one(200, 150);
    auto* same = new CTextEdit(CRect(0, 60, 200, 100), nullptr, 0, "Height", nullptr, 0);
    same->setFont(kNormalFontVeryBig);
    same->setFontColor(kWhiteCColor);
    same->setBackColor(kBlackCColor);
    same->setFrameColor(kBlackCColor);
    one->addView(same);
    one->draw();
    const int small = inkRows(one->getSurface(), CRect(4, 63, 196, 97));
    const int big = inkRows(f->getSurface(), CRect(8, 126, 392, 194));
    EXPECT_GE(big, 2 * small - 2);
    EXPECT_LE(big, 2 * small + 2);
    const CCoord width = one->getDrawContext()->getStringWidth("Height");
    CDrawContext* zoomed = f->getDrawContext();
    EXPECT_NEAR(zoomed->getStringWidth("Height"), width, 2);
}

TEST(Zoom, PressThatOpenedAMenuIsOverWhenTheMenuIs) {
    // The menu's window takes the release; the frame must not go on routing
    // the mouse to the menu (hover and wheel would reach nothing).
    HeadlessFrame f;
    Recorder r;
    auto* menu = new COptionMenu(CRect(10, 10, 60, 24), &r, 3, nullptr);
    menu->addEntry("One");
    menu->addEntry("Two");
    f->addView(menu);
    f.backend->menuChoices = {1};
    f->dispatchMouseDown(CPoint(20, 15), kLButton);  // no release follows
    EXPECT_EQ(menu->getCurrent(), 1);
    EXPECT_EQ(f->getMouseView(), nullptr);
    EXPECT_EQ(f->getCurrentMouseButtons() & kLButton, 0);
}

TEST(Renderer, ScaledBlitFiltersAndStaysInsideItsSource) {
    // A strip of two 2x2 frames: opaque white above, opaque black below.
    std::vector<uint32_t> px = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    PixelView strip{px.data(), 2, 4, 2};
    Surface s(8, 8, 0xFF808080u);
    // The white frame drawn up to 4x4 stays white to its edge: nothing of the
    // black frame below bleeds in.
    s.blitScaled(strip, CRect(0, 0, 2, 2), CRect(0, 0, 4, 4), s.bounds());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(s.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    // Drawn down to one pixel, the whole strip averages to mid grey.
    s.blitScaled(strip, CRect(0, 0, 2, 4), CRect(5, 5, 6, 6), s.bounds());
    const CColor mid = s.color(5, 5);
    EXPECT_NEAR(mid.red, 128, 1);
    EXPECT_EQ(mid.unused, 255);
    // A fully transparent key-colour pixel lends no colour to its neighbour.
    std::vector<uint32_t> keyed = {0x00FF00FFu, 0xFF0000FFu};
    Surface t(1, 1, 0xFF000000u);
    t.blitScaled(PixelView{keyed.data(), 2, 1, 2}, CRect(0, 0, 2, 1), CRect(0, 0, 1, 1), t.bounds());
    const CColor blended = t.color(0, 0);
    EXPECT_EQ(blended.red, 0);  // half-covered blue over black, no magenta
    EXPECT_NEAR(blended.blue, 128, 2);
    // A source rectangle outside the image draws nothing.
    Surface u(4, 4, 0xFF123456u);
    u.blitScaled(strip, CRect(0, 2, 2, 6), u.bounds(), u.bounds());
    EXPECT_EQ(u.pixel(1, 1), 0xFF123456u);
}

TEST(Zoom, BitmapsUseTheirSharpImageAndFilterTheOtherOnesUp) {
    // A 1x image with a hard edge drawn at 200%: without a 2x image it is
    // filtered (a grey step appears); with one it is copied exactly.
    auto edge = [](int x, int) { return x < 2 ? 0xFFFFFFFFu : 0xFF000000u; };
    HeadlessFrame f(8, 4);
    f->setZoom(2.0);
    CBitmap* only1x = guitest::makeBitmap(4, 4, edge);
    auto* view = new CView(CRect(0, 0, 4, 4));
    view->setBackground(only1x);
    f->addView(view);
    f->draw();
    const CColor step = f->getSurface().color(3, 2);
    EXPECT_GT(step.red, 0);
    EXPECT_LT(step.red, 255);
    std::vector<uint32_t> fine(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) fine[size_t(y * 8 + x)] = (x == 3) ? 0xFFFF0000u : edge(x / 2, 0);
    EXPECT_FALSE(only1x->setHighResolutionImage(6, 8, fine));  // not twice the size
    ASSERT_TRUE(only1x->setHighResolutionImage(8, 8, fine));
    f->draw();
    EXPECT_EQ(f->getSurface().pixel(3, 2), 0xFFFF0000u);
    EXPECT_EQ(f->getSurface().pixel(4, 2), 0xFF000000u);
    // At 150% the 2x image is drawn down.
    f->setZoom(1.5);
    f->draw();
    EXPECT_EQ(f->getSurface().pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(f->getSurface().pixel(5, 0), 0xFF000000u);
    only1x->forget();
}
