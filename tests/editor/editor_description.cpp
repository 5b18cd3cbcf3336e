// The engine's page 0 as the editor receives it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gui/GuiTypes.h"
#include "instrument/GuiPanels.h"
#include "instrument/Varuzi.h"

namespace {

// The engine is a plain member and the framework builds a new fixture object for each test, so no
// test sees a page list left behind by another.
class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override { engine.setupModules(); }
    Varuzi engine;
};

constexpr bool kRowsAppended = param::kParameterCount > guipanels::kMainPageParameters;

TEST_F(DescriptionTest, PageZeroHasEightyNineElementsFromPitchToSkin) {
    GuiDescription* page = engine.getGuiDescription(0);
    ASSERT_NE(page, nullptr);
    // With appended rows, a tab to their page follows the 89.
    ASSERT_EQ(page->size(), kRowsAppended ? 90u : 89u);
    EXPECT_EQ(page->front().kind, kGuiTitleLabel);
    EXPECT_EQ(page->front().name, "Pitch");
    EXPECT_EQ((*page)[88].kind, kGuiTextLabel);
    EXPECT_EQ((*page)[88].name, "skin");
    if (kRowsAppended) {
        EXPECT_EQ(page->back().kind, kGuiPageTab);
        EXPECT_EQ(page->back().tag, kGuiMorePage);
    }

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
    // The first rows on the main page, the appended ones on the second.
    std::map<int32_t, int> count;
    for (int32_t page : {static_cast<int32_t>(kGuiMainPage), static_cast<int32_t>(kGuiMorePage)}) {
        for (const GuiElement& e : *engine.getGuiDescription(page)) {
            if (e.kind == kGuiPageTab) continue;
            if (e.tag < 10000) {
                ++count[e.tag];
                EXPECT_EQ(page == kGuiMainPage, e.tag < guipanels::kMainPageParameters) << e.name;
            } else {
                EXPECT_LE(e.tag, static_cast<int32_t>(kTagNoAction)) << e.name;
                EXPECT_NE(e.tag, static_cast<int32_t>(kTagModulePopup)) << e.name;
            }
        }
    }
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) EXPECT_EQ(count[i], 1) << "parameter " << i;
    EXPECT_EQ(count.size(), static_cast<size_t>(Varuzi::kParameterCount));
}

// The second page's layout, tried on ranges of the table's rows: one control
// per row of the kind its row asks for, a label under it, a title over each
// module's group, nothing overlapping, everything below the header and
// inside the window.
TEST(MorePanelTest, LaysOutRowsWithoutOverlapInsideTheBody) {
    struct Case {
        int32_t first, last;
        bool allFit;
    };
    const Case cases[] = {
        {param::kFDecay, param::kBw, true},           // one module, one panel after another
        {param::kTremoloDepth, param::kHpGain, true}, // menus, several modules
        {param::kVoices, param::kHpGain, false},      // more than the panels hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        GuiDescription out;
        const int32_t missing = guipanels::buildMorePanel(out, c.first, c.last);
        EXPECT_EQ(missing == 0, c.allFit) << missing;
        std::set<int32_t> shown;
        std::vector<CRect> taken;
        std::set<std::string> titles;
        for (size_t i = 0; i < out.size(); ++i) {
            const GuiElement& e = out[i];
            if (e.kind == kGuiTitleLabel) {
                titles.insert(e.name);
                continue;
            }
            if (e.kind == kGuiPanel) {
                // Panels come first and lie under the controls.
                EXPECT_TRUE(taken.empty() && titles.empty()) << i;
                EXPECT_GE(e.y - e.height / 2, 60);
                EXPECT_LE(e.y + e.height / 2, 420);
                continue;
            }
            // Bitmap sizes of the factory skin: knob 30, menu 40 x 14, field 30 x 14.
            int32_t w = e.width, h = e.height;
            if (e.kind == kGuiKnob) w = h = 30;
            if (e.kind == kGuiParameterMenu) w = 40, h = 14;
            if (e.kind == kGuiTextEdit) w = 30, h = 14;
            const CRect r(e.x - w / 2, e.y - h / 2, e.x - w / 2 + w, e.y - h / 2 + h);
            EXPECT_GE(r.top, 60) << e.name;
            EXPECT_LE(r.bottom, 420) << e.name;
            EXPECT_GE(r.left, 0) << e.name;
            EXPECT_LE(r.right, 460) << e.name;
            for (const CRect& other : taken) EXPECT_FALSE(r.rectOverlap(other)) << e.name;
            taken.push_back(r);
            if (e.kind == kGuiTextLabel) continue;
            const ParameterInfo& row = *param::find(e.tag);
            EXPECT_TRUE(shown.insert(e.tag).second) << e.name;
            EXPECT_EQ(e.kind, row.valueNameCount > 0 ? kGuiParameterMenu
                              : row.isInteger        ? kGuiTextEdit
                                                     : kGuiKnob)
                << e.name;
            ASSERT_LT(i + 1, out.size());
            EXPECT_EQ(out[i + 1].kind, kGuiTextLabel);
            EXPECT_GT(out[i + 1].y, e.y);
            const std::string module = row.module;
            EXPECT_TRUE(titles.count(module.substr(module.rfind('/') + 1))) << module;
        }
        EXPECT_EQ(static_cast<int32_t>(shown.size()) + missing, c.last - c.first + 1);
    }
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
    EXPECT_EQ(page[79].entries.at(1), std::string("Version ") + param::currentProgramTextVersion().text);
    EXPECT_EQ(page[83].kind, kGuiProgramMenu);
    EXPECT_TRUE(page[83].entries.empty());
    EXPECT_EQ(page[84].entries,
              (std::vector<std::string>{"Load Program", "Load Bank", "Save Program", "Save Bank", "Copy", "Paste",
                                        "Load Scale", "Load Keyboard Map", "Equal Temperament", "Tuning: 12-TET"}));
    EXPECT_EQ(page[85].entries, (std::vector<std::string>{"Off", "On", "Export", "Import", "Clear"}));
}

TEST_F(DescriptionTest, OtherPagesAreEmpty) {
    EXPECT_TRUE(engine.getGuiDescription(1)->empty());
    EXPECT_TRUE(engine.getGuiDescription(-1)->empty());
    // The second page exists once rows have been appended.
    EXPECT_EQ(engine.getGuiDescription(kGuiMorePage)->empty(), !kRowsAppended);
    EXPECT_EQ(engine.getGuiDescription(0)->size(), kRowsAppended ? 90u : 89u);
}

}  // namespace
