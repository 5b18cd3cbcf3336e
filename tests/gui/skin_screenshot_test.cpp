// Every control kind drawn with each shipped skin on a headless frame, saved
// as PNG screenshots (build/<dir>/screenshots/) and checked where it matters:
// knob frames follow the value, labels are centred, menus mark their entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/PopupMenuRenderer.h"
#include "gui_support.h"
#include "skins/SkinLoader.h"
#include "skins/SkinResources.h"

namespace {

std::string screenshotPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

CRect centred(int x, int y, int w, int h) { return CRect(x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h); }

int differingPixels(const Surface& s, const CRect& a, const CRect& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += s.pixel(a.left + x, a.top + y) != s.pixel(b.left + x, b.top + y);
    return n;
}

// Bounding box of pixels close to `c` inside `r` (within `tolerance`, the
// sum of the channel differences).
CRect inkOf(const Surface& s, const CRect& r, const CColor& c, int tolerance = 90) {
    CRect box;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            CColor p = s.color(x, y);
            int d = std::abs(p.red - c.red) + std::abs(p.green - c.green) + std::abs(p.blue - c.blue);
            if (d < tolerance) box.unite(CRect(x, y, x + 1, y + 1));
        }
    return box;
}

struct SkinCase {
    const char* name;
    std::string path;
};

std::vector<SkinCase> shippedSkins() {
    std::string folder = std::string(TOLVANE_BINARY_DIR) + "/out/skins" + skinPathSeparator();
    return {{"Tolvane", folder + "Tolvane" + skinPathSeparator() + "skin.txt"}, {"Nocturne", folder + "Nocturne.psk"}};
}

void applyColours(CParamDisplay* d, const SkinResources& skin, const char* group) {
    std::string g(group);
    d->setFont(kNormalFontSmall);
    d->setFontColor(skin.findColor(g + "FontColor"));
    d->setBackColor(skin.findColor(g + "BgColor"));
    d->setFrameColor(skin.findColor(g + "FrameColor"));
}

}  // namespace

TEST(SkinScreenshots, EveryControlKindWithEachShippedSkin) {
    for (const SkinCase& sc : shippedSkins()) {
        SCOPED_TRACE(sc.name);
        SkinResources skin;
        ASSERT_TRUE(loadSkin(skin, sc.path));
        CBitmap* bg = skin.findBitmap("Background");
        ASSERT_NE(bg, nullptr);
        guitest::HeadlessFrame f(bg->getWidth(), bg->getHeight());
        f->setBackground(bg);

        // Knobs at 0 and 1 (same strip), and the bipolar knob in the middle.
        CBitmap* knob = skin.findBitmap("Knob");
        CBitmap* pn = skin.findBitmap("PNKnob");
        int kw = knob->getWidth(), kh = knob->getHeight() / 99;
        CRect k0 = centred(185, 115, kw, kh), k1 = centred(230, 115, kw, kh), k2 = centred(275, 115, kw, kh);
        auto* knobLow = new CAnimKnob(k0, nullptr, 1, 99, kh, knob);
        auto* knobHigh = new CAnimKnob(k1, nullptr, 2, 99, kh, knob);
        auto* knobMid = new CAnimKnob(k2, nullptr, 3, 99, pn->getHeight() / 99, pn);
        knobLow->setValue(0.0f);
        knobHigh->setValue(1.0f);
        knobMid->setValue(0.5f);
        for (CView* v : {static_cast<CView*>(knobLow), static_cast<CView*>(knobHigh), static_cast<CView*>(knobMid)})
            f->addView(v);

        // A parameter menu showing its entry, a text field, the program strip.
        CBitmap* menuBmp = skin.findBitmap("Menu");
        auto* menu = new COptionMenu(centred(275, 265, menuBmp->getWidth(), menuBmp->getHeight()), nullptr, 18,
                                     menuBmp, nullptr, kCheckStyle);
        applyColours(menu, skin, "Menu");
        menu->addEntry("mono");
        menu->addEntry("stereo");
        menu->setCurrent(1);
        f->addView(menu);
        CBitmap* editBmp = skin.findBitmap("TextEdit");
        auto* edit = new CTextEdit(centred(35, 115, editBmp->getWidth(), editBmp->getHeight()), nullptr, 0, "16", editBmp);
        applyColours(edit, skin, "TextEdit");
        f->addView(edit);
        CBitmap* nameBmp = skin.findBitmap("ProgramName");
        auto* name = new CTextEdit(centred(220, 17, nameBmp->getWidth(), nameBmp->getHeight()), nullptr, 10000,
                                   "Suitcase 73", nameBmp);
        applyColours(name, skin, "ProgName");
        f->addView(name);
        for (auto [key, x] : {std::pair<const char*, int>{"PrevProg", 173}, {"NextProg", 220}}) {
            CBitmap* b = skin.findBitmap(key);
            f->addView(new CKickButton(centred(x, 33, b->getWidth(), b->getHeight() / 2), nullptr, 10001, b->getHeight() / 2, b));
        }
        CBitmap* sel = skin.findBitmap("ProgSelect");
        f->addView(new COptionMenu(centred(268, 33, sel->getWidth(), sel->getHeight()), nullptr, 10003, sel, nullptr,
                                   kCheckStyle | kNoTextStyle));
        for (auto [key, x, text] : {std::tuple<const char*, int, const char*>{"TopMenu", 360, "Off"}, {"SkinMenu", 420, sc.name}}) {
            CBitmap* b = skin.findBitmap(key);
            auto* m = new COptionMenu(centred(x, 17, b->getWidth(), b->getHeight()), nullptr, 10005, b, nullptr, kCheckStyle);
            applyColours(m, skin, "Menu");
            m->addEntry(text);
            m->setCurrent(0);
            f->addView(m);
        }
        // A label: centred text in the label colour, nothing behind it.
        CRect labelRect = centred(230, 135, 50, 9);
        auto* label = new CTextEdit(labelRect, nullptr, 10008, "volume");
        label->setTransparency(true);
        label->setFont(kNormalFontSmall);
        label->setFontColor(skin.findColor("LabelColor"));
        label->setMouseEnabled(false);
        f->addView(label);
        // Sliders, an on/off button and a selector button in the free margins of the layout.
        CBitmap* vb = skin.findBitmap("VSliderBackground");
        CBitmap* vk = skin.findBitmap("VSliderKnob");
        CRect vr = centred(445, 470, vb->getWidth(), vb->getHeight());  // off the page: must not draw
        f->addView(new CVerticalSlider(vr, nullptr, 30, vr.top + 2, vr.top + vb->getHeight() - vk->getHeight() - 1, vk, vb));
        CBitmap* onoff = skin.findBitmap("OnOffButton");
        auto* button = new COnOffButton(centred(35, 265, onoff->getWidth(), onoff->getHeight() / 2), nullptr, 25, onoff);
        button->setValue(1.0f);
        f->addView(button);
        ASSERT_TRUE(f->writePng(screenshotPath(std::string(sc.name) + "-controls.png")));

        const Surface& s = f->getSurface();
        // Value 0 and 1 show different frames; the same value shows the same.
        EXPECT_GT(differingPixels(s, k0, k1), kw * kh / 20);
        knobHigh->setValue(0.0f);
        f->idle();
        EXPECT_EQ(differingPixels(s, k0, k1), 0);
        // The label is centred on its rectangle: its ink is what changes when
        // it is hidden.
        Surface withLabel = s;
        label->setVisible(false);
        f->idle();
        CRect ink;
        for (int y = labelRect.top; y < labelRect.bottom; ++y)
            for (int x = labelRect.left; x < labelRect.right; ++x)
                if (s.pixel(x, y) != withLabel.pixel(x, y)) ink.unite(CRect(x, y, x + 1, y + 1));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GT(ink.width(), 25);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, (labelRect.left + labelRect.right) / 2.0, 2.0);
        // The menu shows "stereo" in the menu font colour over its bitmap, a
        // size smaller so that it stays clear of the arrow (thinner strokes).
        CRect textPart = menu->getViewSize();
        textPart.right -= 9;  // the arrow may be drawn in the font colour too
        EXPECT_GT(inkOf(s, textPart, skin.findColor("MenuFontColor"), 200).width(), 20);

        // A text field being edited shows the selected text and a caret.
        Surface before = s;
        f.click(CPoint(edit->getViewSize().left + 3, edit->getViewSize().top + 3));
        ASSERT_TRUE(edit->isEditing());
        f->idle();
        ASSERT_TRUE(f->writePng(screenshotPath(std::string(sc.name) + "-editing.png")));
        int changed = 0;
        const CRect& er = edit->getViewSize();
        for (int y = er.top; y < er.bottom; ++y)
            for (int x = er.left; x < er.right; ++x) changed += s.pixel(x, y) != before.pixel(x, y);
        EXPECT_GT(changed, 20);
        f.key(kKeyEscape);

        // The about box picture, shown as the splash screen does.
        CBitmap* about = skin.findBitmap("About");
        CRect pic = centred(230, 210, about->getWidth(), about->getHeight());
        auto* splash = new CSplashScreen(CRect(10, 10, 150, 40), nullptr, 10008, about, pic);
        f->addView(splash);
        f.click(CPoint(20, 20));
        ASSERT_TRUE(f->writePng(screenshotPath(std::string(sc.name) + "-about.png")));
        EXPECT_EQ(s.pixel(pic.left + 150, pic.top + 100), about->pixel(150, 100));
    }
}

TEST(SkinScreenshots, PopupMenuShowsItsCheckMarkInColumns) {
    PopupMenuRequest req;
    for (int i = 0; i < 31; ++i) req.entries.push_back("entry " + std::to_string(i));
    req.checked.assign(31, false);
    req.checked[20] = true;
    req.itemsPerColumn = 16;
    req.fontSize = fontPixelSize(kNormalFontSmall);
    PopupMenuLayout layout = layoutPopupMenu(req);
    EXPECT_EQ(layout.columns, 2);
    EXPECT_EQ(layout.rows, 16);
    EXPECT_EQ(layout.hit(layout.item(20).left + 3, layout.item(20).top + 3, 31), 20);
    EXPECT_EQ(layout.hit(layout.item(15).left + 3, layout.item(15).bottom + 2, 31), -1);  // below the last row
    Surface s(layout.width(), layout.height());
    drawPopupMenu(s, req, layout, 3);
    ASSERT_TRUE(s.writePng(screenshotPath("popup-menu.png")));
    auto darkInMargin = [&](int i) {
        CRect r = layout.item(i);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.left + 14; ++x) n += (s.pixel(x, y) & 0xFF) < 100;
        return n;
    };
    EXPECT_GT(darkInMargin(20), 6);
    EXPECT_EQ(darkInMargin(19), 0);
    EXPECT_EQ(darkInMargin(21), 0);
    // The highlighted entry is inverted.
    CRect lit = layout.item(3);
    EXPECT_EQ(s.pixel(lit.right - 2, lit.top + 1), 0xFF366EC8u);
}
