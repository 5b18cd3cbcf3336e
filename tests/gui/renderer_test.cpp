// The software renderer: clipped fills and blits, transparency, text
// placement, PNG output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "gui_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Draws into small in-memory surfaces and compares the pixels read back with values worked out by
// hand or by a simple per-pixel model. Each test fills its own surfaces with a known colour first,
// so a pixel that should stay untouched is checked as strictly as one that should change. The
// tests share only this background and the ink search below, and can run in any order. Bitmaps are
// built on the heap by the support header and given back with forget() after their last use.
constexpr uint32_t kBack = 0xFF101010u;

// The bounding box of pixels that differ from kBack.
CRect inkBox(const Surface& s) {
    // Returned as constructed when nothing was drawn, which the text test checks for with
    // isEmpty().
    CRect box;
    bool any = false;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) != kBack) {
                // The first hit seeds the box, so the result does not depend on how unite() treats
                // an empty rectangle. Right and bottom are exclusive: a lone pixel at (1, 10)
                // gives (1, 10, 2, 11).
                if (!any) box = CRect(x, y, x + 1, y + 1);
                box.unite(CRect(x, y, x + 1, y + 1));
                any = true;
            }
    return box;
}

}  // namespace

TEST(Renderer, BlitCopiesOnlyTheClippedOverlap) {
    // A 4 x 4 bitmap whose pixel (x, y) encodes its own coordinates.
    CBitmap* b = guitest::makeBitmap(4, 4, [](int x, int y) { return 0xFF000000u | uint32_t(x << 16 | y << 8 | 0x80); });
    struct Case {
        CRect dest;
        CPoint offset;
        CRect clip;
    } cases[] = {
        {CRect(2, 2, 6, 6), CPoint(0, 0), CRect(0, 0, 10, 10)},      // inside
        {CRect(-2, -1, 2, 3), CPoint(0, 0), CRect(0, 0, 10, 10)},    // off the top left of the surface
        {CRect(8, 8, 12, 12), CPoint(0, 0), CRect(0, 0, 10, 10)},    // off the bottom right
        {CRect(0, 0, 8, 8), CPoint(2, 1), CRect(0, 0, 10, 10)},      // source offset: only 2 x 3 remain
        {CRect(1, 1, 5, 5), CPoint(0, 0), CRect(2, 3, 4, 10)},       // clip rectangle
        {CRect(1, 1, 5, 5), CPoint(5, 0), CRect(0, 0, 10, 10)},      // offset past the bitmap: nothing
    };
    for (const Case& c : cases) {
        // A fresh surface per case, so pixels from an earlier blit cannot hide a missing one.
        Surface s(10, 10, kBack);
        s.blit(b->view(), c.offset.h, c.offset.v, c.dest, c.clip);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // Maps a surface pixel back to its source. With dest (0, 0, 8, 8) and offset (2,
                // 1), surface (1, 3) reads bitmap (3, 4), which is past the last row, while (1, 2)
                // reads (3, 3), the last pixel copied.
                int sx = x - c.dest.left + c.offset.h, sy = y - c.dest.top + c.offset.v;
                bool inside = c.dest.pointInside(CPoint(x, y)) && c.clip.pointInside(CPoint(x, y)) && sx >= 0 &&
                              sy >= 0 && sx < 4 && sy < 4;
                uint32_t want = inside ? b->pixel(sx, sy) : kBack;
                ASSERT_EQ(s.pixel(x, y), want) << "at " << x << "," << y << " dest " << c.dest.left << "," << c.dest.top;
            }
    }
    b->forget();
}

TEST(Renderer, TransparencyAndAlphaBlend) {
    // Alpha 0 (the key colour after decoding) leaves the surface, 255 replaces,
    // 128 mixes half and half.
    CBitmap* b = guitest::makeBitmap(3, 1, [](int x, int) {
        return x == 0 ? 0x00FF00FFu : x == 1 ? 0xFF00FF00u : 0x80FFFFFFu;
    });
    Surface s(3, 1, 0xFF000000u);
    CDrawContext context(nullptr, &s);
    b->draw(&context, CRect(0, 0, 3, 1));
    EXPECT_EQ(s.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(s.pixel(1, 0), 0xFF00FF00u);
    // White at alpha 128 over black gives 255 * 128 / 255 = 128; the tolerance of 1 leaves room
    // for rounding.
    CColor half = s.color(2, 0);
    EXPECT_NEAR(half.red, 128, 1);
    EXPECT_NEAR(half.green, 128, 1);
    EXPECT_EQ(half.unused, 255);
    // A constant alpha scales the bitmap's own.
    Surface t(3, 1, 0xFF000000u);
    CDrawContext c2(nullptr, &t);
    // The two alphas multiply: opaque green drops to 128, and the half transparent white to 128 *
    // 128 / 255, about 64.
    b->drawAlphaBlend(&c2, CRect(0, 0, 3, 1), CPoint(0, 0), 128);
    EXPECT_NEAR(t.color(1, 0).green, 128, 1);
    EXPECT_NEAR(t.color(2, 0).red, 64, 1);
    b->forget();
}

TEST(Renderer, FillsFramesAndLinesStayInTheirRectangles) {
    Surface s(20, 20, kBack);
    CRect all = s.bounds();
    s.frameRect(CRect(2, 2, 12, 8), kWhiteCColor, 1, all);
    EXPECT_EQ(s.pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(11, 7), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(12, 8), kBack);  // right and bottom are outside
    EXPECT_EQ(s.pixel(5, 5), kBack);   // the inside stays
    // Only (1, 1) to (2, 2) lies in both rectangles. That repaints the frame's corner at (2, 2),
    // so the frame has to be checked before this fill.
    s.fillRect(CRect(-5, -5, 3, 3), kRedCColor, CRect(1, 1, 20, 20));
    EXPECT_EQ(s.pixel(0, 0), kBack);
    EXPECT_EQ(s.pixel(1, 1), 0xFFFF0000u);
    Surface l(20, 20, kBack);
    // Both end points are drawn, so x runs from 1 to 18 and the exclusive right edge is 19.
    l.drawLine(CPoint(1, 10), CPoint(18, 10), kWhiteCColor, 1, all);
    EXPECT_EQ(inkBox(l), CRect(1, 10, 19, 11));
    Surface far(8, 8, kBack);
    // End points far outside must still leave an unbroken row across the surface.
    far.drawLine(CPoint(-100000, 3), CPoint(100000, 3), kWhiteCColor, 1, far.bounds());
    EXPECT_EQ(inkBox(far), CRect(0, 3, 8, 4));
}

TEST(Renderer, TextIsPlacedByItsAlignment) {
    ASSERT_TRUE(text::available());
    const CRect box(10, 10, 150, 30);
    int width = text::stringWidth("Tolvane", 12);
    EXPECT_GT(width, 30);
    // More than double, because the space between the words has a width too.
    EXPECT_GT(text::stringWidth("Tolvane Tolvane", 12), 2 * width);
    struct Case {
        CHoriTxtAlign align;
    } cases[] = {{kLeftText}, {kCenterText}, {kRightText}};
    for (const Case& c : cases) {
        Surface s(160, 40, kBack);
        text::drawString(s, "Tolvane", box, 12, kWhiteCColor, c.align, s.bounds());
        CRect ink = inkBox(s);
        ASSERT_FALSE(ink.isEmpty());
        // Ink sits inside the box and is vertically centred.
        EXPECT_GE(ink.left, box.left);
        EXPECT_LE(ink.right, box.right);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (box.top + box.bottom) / 2.0, 3.0);
        if (c.align == kLeftText) {
            EXPECT_LE(ink.left - box.left, 2);
        } else if (c.align == kRightText) {
            EXPECT_LE(box.right - ink.right, 2);
        } else {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 2.0);
        }
        // Anti-aliased: some edge pixels are between background and ink.
        int partial = 0;
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.left; x < ink.right; ++x) {
                CColor p = s.color(x, y);
                // Background red is 0x10 and full ink 0xFF, so values between these limits are
                // blended edges.
                partial += p.red > 0x30 && p.red < 0xE0;
            }
        EXPECT_GT(partial, 5);
    }
    // Text is clipped to its rectangle.
    Surface s(60, 20, kBack);
    // The clip is the whole surface, 60 wide, so only the text rectangle can stop the ink at 30.
    text::drawString(s, "a long line of text", CRect(5, 0, 30, 20), 12, kWhiteCColor, kLeftText, s.bounds());
    EXPECT_LE(inkBox(s).right, 30);
}

TEST(Renderer, WritesPngThatReadsBack) {
    Surface s(7, 5, 0xFF204060u);
    s.fillRect(CRect(1, 1, 3, 2), CColor{250, 10, 20, 255}, s.bounds());
    std::filesystem::path dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "test-scratch";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "renderer.png").string();
    ASSERT_TRUE(s.writePng(path));
    int w = 0, h = 0, n = 0;
    // The last argument forces four channels, so a pixel starts at (y * 7 + x) * 4 whatever the
    // file stores.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    // Pixel (2, 1) is the last one the fill covers. Checking red, green and blue separately
    // catches swapped channels between the ARGB surface and the RGBA data.
    EXPECT_EQ(data[(1 * 7 + 2) * 4 + 0], 250);
    EXPECT_EQ(data[(1 * 7 + 2) * 4 + 1], 10);
    EXPECT_EQ(data[(4 * 7 + 6) * 4 + 2], 0x60);
    stbi_image_free(data);
    EXPECT_FALSE(s.writePng(""));
}
