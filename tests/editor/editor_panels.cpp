// The panel builders, checked module by module (the assembled page is checked
// through the engine in editor_description.cpp).
#include <gtest/gtest.h>

#include <array>

#include "instrument/GuiPanels.h"

namespace {

// Calls the panel builders on plain GuiDescription lists and inspects the elements they leave
// there, without opening an editor. The lists are held against the element counts declared beside
// the builders and against the parameter table, which is the reference for owners and default
// values. Several elements are addressed by index, so the order in which a builder lays out its
// elements is part of what is fixed here: an element inserted in front shifts the expectations
// after it.
TEST(EditorPanels, PianoVoicePanelCarriesTheParametersDefaults) {
    // The list starts with a foreign element, so the size check below also shows that the builder
    // replaces the content. Had it appended, the list would be one too long and "stale" would
    // still be in front.
    GuiDescription panel{GuiElement(kGuiKnob, 99, "stale", "", 0, 0, 0, 0)};
    guipanels::buildPianoVoicePanel(panel);
    ASSERT_EQ(panel.size(), static_cast<size_t>(guipanels::kPianoVoiceElements));
    EXPECT_EQ(panel.front().name, "Pitch");
    EXPECT_EQ(panel.front().kind, kGuiTitleLabel);

    for (const GuiElement& e : panel) {
        if (e.tag == kTagNoAction) {
            EXPECT_EQ(e.defaultValue, 0.0f) << e.name;
        } else {
            const ParameterInfo* row = param::find(e.tag);
            // Fatal because the row is dereferenced in the next two checks.
            ASSERT_NE(row, nullptr) << e.name;
            EXPECT_EQ(row->owner, ParameterOwner::kVoice) << e.name;
            EXPECT_EQ(e.defaultValue, row->defaultValue) << e.name;
        }
    }
    // HDecay is the knob "HiDecay"; the label after it carries 0.
    for (size_t i = 0; i + 1 < panel.size(); ++i) {
        if (panel[i].tag == param::kHDecay) {
            EXPECT_EQ(panel[i].name, "HiDecay");
            EXPECT_FLOAT_EQ(panel[i].defaultValue, 0.125f);
            EXPECT_EQ(panel[i + 1].kind, kGuiTextLabel);
            EXPECT_EQ(panel[i + 1].defaultValue, 0.0f);
        }
    }
    // The coarse tuning is a text field, 30 x 20.
    EXPECT_EQ(panel[1].kind, kGuiTextEdit);
    EXPECT_EQ(panel[1].tag, param::kCoarse);
    EXPECT_EQ(panel[1].width, 30);
    EXPECT_EQ(panel[1].height, 20);
}

TEST(EditorPanels, OscillatorPanelsDifferOnlyInTagsAndPositions) {
    GuiDescription tremolo, filter;
    guipanels::buildTremoloPanel(tremolo);
    guipanels::buildFilterPanel(filter);
    ASSERT_EQ(tremolo.size(), static_cast<size_t>(guipanels::kTremoloElements));
    ASSERT_EQ(filter.size(), static_cast<size_t>(guipanels::kFilterElements));

    const int32_t moved[8][2] = {{125, 315}, {125, 335}, {80, 315}, {80, 335},
                                 {35, 315},  {35, 335},  {35, 380}, {35, 400}};
    // Both panels begin with the same oscillator block, and the comparison stops at its end. The
    // table above has eight rows, so kLfoElements must not exceed 8.
    for (int i = 0; i < guipanels::kLfoElements; ++i) {
        const GuiElement& a = tremolo[i];
        const GuiElement& b = filter[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.entries, b.entries);
        if (a.tag == kTagNoAction) {
            EXPECT_EQ(b.tag, kTagNoAction);
        } else {
            // The two parameter blocks must run in the same order: one constant distance turns
            // each tremolo tag into its filter counterpart, and kTremoloSpeed itself lands on
            // kFilterSpeed.
            EXPECT_EQ(a.tag + (param::kFilterSpeed - param::kTremoloSpeed), b.tag);
            EXPECT_GE(a.tag, param::kTremoloSpeed);
            EXPECT_LE(a.tag, param::kTremoloWheelSpeed);
        }
        EXPECT_EQ(b.x, moved[i][0]) << i;
        EXPECT_EQ(b.y, moved[i][1]) << i;
        EXPECT_EQ(b.reserved, 0);
    }
    // The tremolo keeps its oscillator's own positions.
    EXPECT_EQ(tremolo[0].x, 320);
    EXPECT_EQ(tremolo[0].y, 315);
}

TEST(EditorPanels, SyncMenuListsThirtyOneNames) {
    GuiDescription lfo;
    guipanels::buildLfoPanel(lfo, param::kTremoloLfo);
    const GuiElement& sync = lfo[2];
    ASSERT_EQ(sync.kind, kGuiParameterMenu);
    EXPECT_EQ(sync.tag, param::kTremoloSync);
    // Fatal because entry 30, the last of the 31, is read below.
    ASSERT_EQ(sync.entries.size(), 31u);
    EXPECT_EQ(sync.entries[0], "off");
    EXPECT_EQ(sync.entries[6], "8/T");
    EXPECT_EQ(sync.entries[15], "1/1T");
    EXPECT_EQ(sync.entries[30], "1/32T");
    EXPECT_EQ(lfo[4].entries, (std::vector<std::string>{"tri", "sine"}));
}

TEST(EditorPanels, BuildingTwiceGivesTheSameList) {
    GuiDescription a, b;
    guipanels::buildEnginePanel(a, "Tolvane", "1.0");
    // The second build goes into the list that is already filled. If the builder appended, this
    // list would be twice as long as the one built once.
    guipanels::buildEnginePanel(a, "Tolvane", "1.0");
    guipanels::buildEnginePanel(b, "Tolvane", "1.0");
    ASSERT_EQ(a.size(), static_cast<size_t>(guipanels::kEngineElements));
    ASSERT_EQ(a.size(), b.size());
    const GuiElement& about = a[9];
    EXPECT_EQ(about.kind, kGuiAboutBox);
    ASSERT_GE(about.entries.size(), 2u);
    EXPECT_EQ(about.entries[0], "Tolvane");
    EXPECT_EQ(about.entries[1], "Version 1.0");
    EXPECT_EQ(about.entries.size(), 5u);
    EXPECT_EQ(a.back().name, "skin");
}

}  // namespace
