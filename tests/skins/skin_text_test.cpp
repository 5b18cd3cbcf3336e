// Skin text: colour and bitmap lines, the first definition winning, line
// ends, long lines, and the base-0 number rules of the colour values.
#include <gtest/gtest.h>

#include <string>

#include "skin_support.h"
#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

namespace {

// A skin text refers to a record by its name plus ".bmp", so the record "back" made here is what a
// line ending in "back.bmp" finds.
SkinPackage packageWith(const std::string& name, const std::vector<uint8_t>& bmp) {
    SkinPackage p;
    SkinBitmapRecord r;
    r.name = name;
    r.data = bmp;
    p.bitmaps.push_back(r);
    return p;
}

// Passes the length explicitly and leaves out the pixel budget, so the parser's default budget
// applies. Tests of the budget call parseSkinText themselves.
void parse(const std::string& text, const SkinPackage& p, SkinResources& out) {
    parseSkinText(text.data(), text.size(), p, out);
}

// Alpha is fixed at 255, so comparing with a parsed colour also checks that the parser yields an
// opaque one, even for a value such as 0x7F123456 with bits in the top byte.
CColor rgb(int r, int g, int b) { return CColor{uint8_t(r), uint8_t(g), uint8_t(b), 255}; }

}  // namespace

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so decimal 16711680 (0xFF0000)
// is pure red. A leading 0 means octal: 0377 is 255, while 089 stops at the 8 and gives 0. Reading
// ends at the first character that is no digit of the base, so 12abc is 12. -1 wraps round to all
// bits set, which leaves white.
TEST(SkinText, ColourValuesFollowTheBase0NumberRules) {
    struct Case {
        const char* value;
        CColor color;
    } cases[] = {
        {"255", rgb(0, 0, 255)},          {"0377", rgb(0, 0, 255)},       {"0xFF", rgb(0, 0, 255)},
        {"0X0000ff", rgb(0, 0, 255)},     {"0x0000FF", rgb(0, 0, 255)},   {"0x123456", rgb(0x12, 0x34, 0x56)},
        {"0x7F123456", rgb(0x12, 0x34, 0x56)},                             // bits above 23 are ignored
        {"  \t16711680", rgb(255, 0, 0)}, {"65280\r", rgb(0, 255, 0)},    {"12abc", rgb(0, 0, 12)},
        {"abc", rgb(0, 0, 0)},            {"", rgb(0, 0, 0)},             {"0x", rgb(0, 0, 0)},
        {"089", rgb(0, 0, 0)},            {"-1", rgb(255, 255, 255)},     {"+255", rgb(0, 0, 255)},
        {"99999999999999999999", rgb(255, 255, 255)},                     // saturates like strtoul
    };
    for (const Case& c : cases) {
        SkinResources r;
        parse(std::string("LabelColor=") + c.value + "\n", SkinPackage(), r);
        // Text that holds no number still defines the key, as black; hasColor tells that apart
        // from a key that is absent and would get the fallback colour.
        ASSERT_TRUE(r.hasColor("LabelColor")) << c.value;
        EXPECT_EQ(r.findColor("LabelColor"), c.color) << "value \"" << c.value << "\"";
    }
}

TEST(SkinText, BitmapLinesTakeTheNamedRecordAndTheFirstDefinitionWins) {
    SkinPackage p = packageWith("back", skintest::solidBmp(4, 3, 0xFF336699u));
    SkinResources r;
    parse("Background=back.bmp\n"
          "Background=other.bmp\n"    // a later definition of the key is ignored
          "Missing=nothere.bmp\n"     // a name no record carries: an empty bitmap
          "Knob=knob.BMP\n"           // not exactly "bmp": a colour line reading 0
          "LabelColor=0x0000FF\n"
          "LabelColor=0xFF0000\n"
          "Knob\n"                    // no '=': ignored
          "\n",
          p, r);
    CBitmap* bg = r.findBitmap("Background");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getWidth(), 4);
    EXPECT_EQ(bg->getHeight(), 3);
    EXPECT_EQ(bg->pixel(0, 0), 0xFF336699u);
    // A missing image must give a non-null bitmap of size 0 x 0, which differs from the null
    // returned for a key that no bitmap line defines.
    CBitmap* missing = r.findBitmap("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getWidth(), 0);
    EXPECT_EQ(missing->getHeight(), 0);
    EXPECT_EQ(r.findBitmap("Knob"), nullptr);
    ASSERT_TRUE(r.hasColor("Knob"));
    EXPECT_EQ(r.findColor("Knob"), rgb(0, 0, 0));
    EXPECT_EQ(r.findColor("LabelColor"), rgb(0, 0, 255));
    // Background and Missing are the two bitmaps, LabelColor and Knob the two colours; the
    // repeated definitions and the line without '=' add no entries.
    EXPECT_EQ(r.bitmaps.size(), 2u);
    EXPECT_EQ(r.colors.size(), 2u);
}

// The carriage return matters most on the bitmap line: if it stayed on the value, "back.bmp" would
// no longer end in the exact extension and the line would turn into a colour. On number lines the
// conversion stops at it anyway.
TEST(SkinText, CrLfLoadsLikeLf) {
    SkinPackage p = packageWith("back", skintest::solidBmp(2, 2, 0xFF000000u));
    SkinResources lf, crlf;
    parse("Background=back.bmp\nLabelColor=0x0000FF\nMenuBgColor=255\n", p, lf);
    parse("Background=back.bmp\r\nLabelColor=0x0000FF\r\nMenuBgColor=255\r\n", p, crlf);
    EXPECT_EQ(lf.colors, crlf.colors);
    ASSERT_NE(crlf.findBitmap("Background"), nullptr);
    EXPECT_EQ(crlf.findBitmap("Background")->getWidth(), 2);
}

TEST(SkinText, LongLineEndsTheTextAndLinesBeforeItStay) {
    std::string text = "LabelColor=255\n";
    // "MenuFontColor=" is 14 characters, so 241 digits make 255, one more than a line may hold.
    // Parsing stops there, and MenuBgColor below is lost although its own line is short.
    text += "MenuFontColor=" + std::string(241, '1') + "\n";  // exactly 255 characters
    text += "MenuBgColor=255\n";
    SkinResources r;
    parse(text, SkinPackage(), r);
    EXPECT_TRUE(r.hasColor("LabelColor"));
    EXPECT_FALSE(r.hasColor("MenuFontColor"));
    EXPECT_FALSE(r.hasColor("MenuBgColor"));

    // 254 characters is still a line; a text without any line break is one line.
    SkinResources ok;
    // 14 + 240 is 254 characters, the longest line accepted. The second line has no line break
    // after it and must still be read.
    parse("MenuFontColor=" + std::string(240, '0') + "\nMenuBgColor=7", SkinPackage(), ok);
    EXPECT_TRUE(ok.hasColor("MenuFontColor"));
    EXPECT_EQ(ok.findColor("MenuBgColor"), rgb(0, 0, 7));
    SkinResources huge;
    parse(std::string(100000, 'x'), SkinPackage(), huge);
    EXPECT_TRUE(huge.empty());
}

TEST(SkinText, BitmapsDecodeWithinOnePixelBudget) {
    // Every line decodes its record afresh; past the budget the keys still get
    // a bitmap, an empty one, so a text naming one image endlessly stays bounded.
    SkinPackage p = packageWith("k", skintest::solidBmp(3, 3, 0xFF00FF00u));
    SkinResources r;
    // The length 32 is four lines of 8 characters. Each image has 3 x 3 = 9 pixels: A and B use 18
    // of the 20 allowed, and C would need 27, so C and D come out empty.
    parseSkinText("A=k.bmp\nB=k.bmp\nC=k.bmp\nD=k.bmp\n", 32, p, r, 20);
    for (const char* key : {"A", "B"}) {
        ASSERT_NE(r.findBitmap(key), nullptr) << key;
        EXPECT_EQ(r.findBitmap(key)->getWidth(), 3) << key;
    }
    for (const char* key : {"C", "D"}) {
        ASSERT_NE(r.findBitmap(key), nullptr) << key;
        EXPECT_EQ(r.findBitmap(key)->getWidth(), 0) << key;
        EXPECT_EQ(r.findBitmap(key)->getHeight(), 0) << key;
    }
}

TEST(SkinResources, LookupsAssignAndClearShareBitmapsByCount) {
    SkinPackage p = packageWith("k", skintest::solidBmp(3, 3, 0xFF00FF00u));
    SkinResources a;
    // Set before parsing to show that the parser leaves it alone; assign must carry it over to the
    // copy as well.
    a.fallbackColor = rgb(1, 2, 3);
    parse("Knob=k.bmp\nLabelColor=0xABCDEF\n", p, a);
    CBitmap* knob = a.findBitmap("Knob");
    ASSERT_NE(knob, nullptr);
    // Still 1 after findBitmap: a lookup lends the pointer and adds no reference, so a caller that
    // keeps the bitmap must call remember itself.
    EXPECT_EQ(knob->getNbReference(), 1);
    EXPECT_EQ(a.findColor("Absent"), rgb(1, 2, 3));
    EXPECT_EQ(a.findBitmap("Absent"), nullptr);
    {
        SkinResources b;
        b.assign(a);
        // The same pointer, not a copy of the pixels: assign shares the bitmap and raises its
        // count, and b gives its reference back when the block ends.
        EXPECT_EQ(b.findBitmap("Knob"), knob);
        EXPECT_EQ(knob->getNbReference(), 2);
        EXPECT_EQ(b.findColor("Absent"), rgb(1, 2, 3));
        EXPECT_EQ(b.findColor("LabelColor"), rgb(0xAB, 0xCD, 0xEF));
        // Releasing the old contents before taking the new ones would drop references here, so the
        // count must stay at 2.
        b.assign(b);  // self-assignment keeps everything
        EXPECT_EQ(knob->getNbReference(), 2);
    }
    EXPECT_EQ(knob->getNbReference(), 1);
    knob->remember();  // a control still showing it
    a.clear();
    EXPECT_TRUE(a.empty());
    // clear gives up the reference held by a, and the one taken by remember keeps the bitmap
    // usable until the forget below.
    EXPECT_EQ(knob->getNbReference(), 1);
    EXPECT_EQ(knob->getWidth(), 3);
    knob->forget();
}

// The larger image comes from a record with the same name plus "@2x"; the skin text itself does
// not mention it.
TEST(SkinText, ABitmapTakesItsTwiceAsLargeImageOnly) {
    struct Case {
        int fineW, fineH;
        // The 1x image takes 4 x 3 = 12 pixels and the 2x image 8 x 6 = 48, so a budget of 12 + 47
        // is one pixel short of both.
        int64_t budget;
        bool taken;
        const char* why;
    } cases[] = {
        {8, 6, kMaxSkinPixels, true, "exactly twice the size"},
        {8, 7, kMaxSkinPixels, false, "another size: the 1x image is drawn up instead"},
        {4, 3, kMaxSkinPixels, false, "the same size"},
        {8, 6, 12 + 47, false, "beyond the pixel budget"},
    };
    for (const Case& c : cases) {
        SkinPackage p = packageWith("back", skintest::solidBmp(4, 3, 0xFF336699u));
        SkinBitmapRecord fine;
        fine.name = "back@2x";
        fine.data = skintest::solidBmp(c.fineW, c.fineH, 0xFF112233u);
        p.bitmaps.push_back(fine);
        SkinResources r;
        const std::string text = "Background=back.bmp\n";
        parseSkinText(text.data(), text.size(), p, r, c.budget);
        CBitmap* bg = r.findBitmap("Background");
        ASSERT_NE(bg, nullptr);
        // The 1x bitmap must load in each case, whatever happens to its larger partner.
        ASSERT_EQ(bg->getWidth(), 4) << c.why;
        EXPECT_EQ(bg->hasHighResolution(), c.taken) << c.why;
        if (c.taken) {
            // The two images differ in colour, so this value shows that the view holds the 2x
            // record and not the 1x pixels scaled up.
            EXPECT_EQ(bg->highResolutionView().pixels[0], 0xFF112233u);
        }
    }
}
