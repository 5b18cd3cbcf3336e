// The skins that ship beside the plug-in provide every key the instrument's
// editor looks up, at the sizes its layout needs.
#include <gtest/gtest.h>

#include <algorithm>

#include "skins/SkinLoader.h"
#include "skins/SkinResources.h"

namespace {

// The trailing separator lets callers append an entry name directly, and it must stay because the
// paths built below are compared as text with what findSkins returns.
std::string skinsFolder() { return std::string(TOLVANE_BINARY_DIR) + "/out/skins" + skinPathSeparator(); }

}  // namespace

TEST(ShippedSkins, BothKindsAreFoundAndComplete) {
    std::vector<std::string> list;
    findSkins(skinsFolder(), list);
    const std::string sep(1, skinPathSeparator());
    const std::string folderSkin = skinsFolder() + "Tolvane" + sep + "skin.txt";
    const std::string packedSkin = skinsFolder() + "Nocturne.psk";
    ASSERT_NE(std::find(list.begin(), list.end(), folderSkin), list.end());
    ASSERT_NE(std::find(list.begin(), list.end(), packedSkin), list.end());

    const char* bitmapKeys[] = {"Background", "Knob",       "PNKnob",      "Menu",          "TextEdit",
                                "TopMenu",    "SkinMenu",   "ProgramName", "PrevProg",      "NextProg",
                                "ProgSelect", "About",      "OnOffButton", "SelectButton",  "ModuleMenu",
                                "VSliderBackground", "VSliderKnob", "HSliderBackground", "HSliderKnob"};
    const char* colorKeys[] = {"LabelColor",       "MenuFontColor",   "MenuBgColor",     "MenuFrameColor",
                               "TextEditFontColor", "TextEditBgColor", "TextEditFrameColor", "ProgNameFontColor",
                               "ProgNameBgColor",  "ProgNameFrameColor", "ButtonFontColor"};
    for (const std::string& path : {folderSkin, packedSkin}) {
        SkinResources r;
        ASSERT_TRUE(loadSkin(r, path)) << path;
        for (const char* key : bitmapKeys) {
            CBitmap* b = r.findBitmap(key);
            ASSERT_NE(b, nullptr) << path << " " << key;
            EXPECT_GT(b->getWidth(), 0) << path << " " << key;
            // Sharp in the zoomed editor: each has its 2x image.
            EXPECT_TRUE(b->hasHighResolution()) << path << " " << key;
        }
        for (const char* key : colorKeys) EXPECT_TRUE(r.hasColor(key)) << path << " " << key;
        EXPECT_EQ(r.findBitmap("Background")->getWidth(), 460);
        EXPECT_EQ(r.findBitmap("Background")->getHeight(), 420);
        EXPECT_EQ(r.findBitmap("About")->getWidth(), 300);
        for (const char* strip : {"Knob", "PNKnob"}) {
            CBitmap* k = r.findBitmap(strip);
            EXPECT_EQ(k->getHeight() % 99, 0) << strip;
            EXPECT_EQ(k->getWidth(), k->getHeight() / 99) << strip;  // square frames
            // The corner of a knob frame is transparent, its centre opaque.
            EXPECT_EQ(k->pixel(0, 0) >> 24, 0u);
            EXPECT_EQ(k->pixel(k->getWidth() / 2, k->getWidth() / 2) >> 24, 255u);
        }
        // Step buttons and on/off bitmaps hold two states of equal height.
        for (const char* twoState : {"PrevProg", "NextProg", "OnOffButton", "SelectButton"})
            EXPECT_EQ(r.findBitmap(twoState)->getHeight() % 2, 0) << twoState;
        // Labels must stand out from the panels they sit on.
        CColor label = r.findColor("LabelColor");
        CBitmap* bg = r.findBitmap("Background");
        uint32_t panel = bg->pixel(60, 140);
        int contrast = std::abs(int(label.red) - int((panel >> 16) & 255)) +
                       std::abs(int(label.green) - int((panel >> 8) & 255)) + std::abs(int(label.blue) - int(panel & 255));
        EXPECT_GT(contrast, 300) << path;
    }
}
