// The engine's page 0 as the editor receives it.
#include <gtest/gtest.h>

#include <map>

#include "instrument/Varuzi.h"

namespace {

class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override { engine.setupModules(); }
    Varuzi engine;
};

TEST_F(DescriptionTest, PageZeroHasEightyNineElementsFromPitchToSkin) {
    GuiDescription* page = engine.getGuiDescription(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->size(), 89u);
    EXPECT_EQ(page->front().kind, kGuiTitleLabel);
    EXPECT_EQ(page->front().name, "Pitch");
    EXPECT_EQ(page->back().kind, kGuiTextLabel);
    EXPECT_EQ(page->back().name, "skin");

    // Rebuilding gives the same list, without duplicates.
    const GuiDescription first = *page;
    page = engine.getGuiDescription(0);
    ASSERT_EQ(page->size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ((*page)[i].name, first[i].name);
        EXPECT_EQ((*page)[i].tag, first[i].tag);
    }
}

TEST_F(DescriptionTest, EveryParameterIsTheTagOfExactlyOneElement) {
    std::map<int32_t, int> count;
    for (const GuiElement& e : *engine.getGuiDescription(0)) {
        if (e.tag < 10000) {
            ++count[e.tag];
        } else {
            EXPECT_LE(e.tag, static_cast<int32_t>(kTagNoAction)) << e.name;
            EXPECT_NE(e.tag, static_cast<int32_t>(kTagModulePopup)) << e.name;
        }
    }
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) EXPECT_EQ(count[i], 1) << "parameter " << i;
    EXPECT_EQ(count.size(), static_cast<size_t>(Varuzi::kParameterCount));
}

TEST_F(DescriptionTest, OnlyThePianoVoicePanelCarriesDefaults) {
    const GuiDescription& page = *engine.getGuiDescription(0);
    for (size_t i = 0; i < page.size(); ++i) {
        const GuiElement& e = page[i];
        if (i >= 31 || e.tag == kTagNoAction) {
            EXPECT_EQ(e.defaultValue, 0.0f) << i << " " << e.name;
        } else {
            // The voice panel's controls carry their record's default.
            EXPECT_FLOAT_EQ(e.defaultValue, engine.voice(0).parameters().find(e.tag)->defaultValue()) << e.name;
        }
        EXPECT_EQ(e.reserved, 0);
    }
    EXPECT_EQ(page[9].tag, param::kHDecay);
    EXPECT_FLOAT_EQ(page[9].defaultValue, 0.125f);
    EXPECT_EQ(page[10].defaultValue, 0.0f);
    EXPECT_FLOAT_EQ(page[17].defaultValue, 1.0f);  // Drive
}

TEST_F(DescriptionTest, PanelsFollowEachOtherInEngineOrder) {
    const GuiDescription& page = *engine.getGuiDescription(0);
    // Voice panel 0..30, tremolo 31..45 (its oscillator first), filter
    // 46..65, equaliser 66..69, the engine's own rows 70..88.
    EXPECT_EQ(page[31].tag, param::kTremoloSpeed);
    EXPECT_EQ(page[39].tag, param::kTremoloDepth);
    EXPECT_EQ(page[46].tag, param::kFilterSpeed);
    EXPECT_EQ(page[46].x, 125);
    EXPECT_EQ(page[54].tag, param::kFilterOnOff);
    EXPECT_EQ(page[64].type, "PNKnob");
    EXPECT_EQ(page[66].tag, param::kLpGain);
    EXPECT_EQ(page[70].tag, param::kVoices);
    EXPECT_EQ(page[70].type, "TextEdit");
    EXPECT_EQ(page[79].kind, kGuiAboutBox);
    EXPECT_EQ(page[79].entries.at(0), "Tolvane");
    EXPECT_EQ(page[79].entries.at(1), "Version 1.1");
    EXPECT_EQ(page[83].kind, kGuiProgramMenu);
    EXPECT_TRUE(page[83].entries.empty());
    EXPECT_EQ(page[84].entries,
              (std::vector<std::string>{"Load Program", "Load Bank", "Save Program", "Save Bank", "Copy", "Paste"}));
    EXPECT_EQ(page[85].entries, (std::vector<std::string>{"Off", "On", "Export", "Import", "Clear"}));
}

TEST_F(DescriptionTest, OtherPagesAreEmpty) {
    EXPECT_TRUE(engine.getGuiDescription(1)->empty());
    EXPECT_TRUE(engine.getGuiDescription(-1)->empty());
    EXPECT_EQ(engine.getGuiDescription(0)->size(), 89u);
}

}  // namespace
