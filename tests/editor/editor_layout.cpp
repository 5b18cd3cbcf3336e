// Rectangles and initial states of the controls the page builders make.
#include "editor_fixture.h"
#include "plugin/Settings.h"

#include "editor/controls/AboutBox.h"
#include "editor/controls/Buttons.h"
#include "editor/controls/Labels.h"
#include "editor/controls/ModuleSelector.h"
#include "editor/controls/ParameterControls.h"

namespace editortest {
namespace {

// Width and height are 0 because a knob takes its size from one frame of the skin's strip; x and y
// are its centre. The type names the skin key of the strip, and an empty type falls back to
// "Knob". The 0.25 is the default value, chosen to differ from the 0 the engine starts with, so a
// test can tell which of the two a control shows.
GuiElement knob(int32_t tag, int32_t x, int32_t y, const char* type = "") {
    return GuiElement(kGuiKnob, tag, "knob", type, x, y, 0, 0, 0.25f);
}

TEST_F(EditorTest, KnobRectangleComesFromTheFilmStrip) {
    struct Case {
        int32_t stripW, stripH, x, y;
        CRect expected;
    };
    // Half of each size is rounded down before it is taken from the centre, so an odd size puts
    // the spare pixel on the right or the bottom. For the 31 x 15 frame at (50, 60), left is 50 -
    // 15 = 35 and top is 60 - 7 = 53, and the full size is then added to give 66 and 68.
    const Case cases[] = {
        {40, 1980, 100, 100, CRect(80, 90, 120, 110)},  // 99 frames of 20
        {40, 2079, 100, 100, CRect(80, 90, 120, 111)},  // frames of 21: top = y - 10
        {31, 99 * 15, 50, 60, CRect(35, 53, 66, 68)},   // odd width and frame height
    };
    for (const Case& c : cases) {
        // Each case writes its strip under the same skin name, so the close() at the end of the
        // loop body matters: the next open() has to read the skin afresh to see the new strip.
        const std::string skin = writeSkin("knob", "Knob=knob.bmp\n", {{"knob", solidBmp(c.stripW, c.stripH)}});
        useSkin(skin);
        setMainPage({knob(5, c.x, c.y)});
        open();
        auto* k = dynamic_cast<ParameterKnob*>(editor->findMainControl(5));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->getViewSize(), c.expected) << c.stripW << "x" << c.stripH;
        EXPECT_EQ(k->getNumSubPixmaps(), 99);
        EXPECT_EQ(k->getHeightOfOneImage(), c.stripH / 99);
        EXPECT_FLOAT_EQ(k->getDefaultValue(), 0.25f);
        editor->close();
    }
}

// With both keys in the skin, the element's type decides: "PNKnob" gives frames of 2970 / 99 = 30
// rows, so the 30 x 30 knob covers 85 to 115 each way. Had the "Knob" strip been used, the
// rectangle would be 40 x 20.
TEST_F(EditorTest, KnobTakesItsOwnBitmapKeyAndItsParameterValue) {
    useSkin(writeSkin("pnknob", "Knob=knob.bmp\nPNKnob=pn.bmp\n",
                      {{"knob", solidBmp(40, 1980)}, {"pn", solidBmp(30, 99 * 30)}}));
    // The value goes into the engine before open(), and no setParameter follows, so the control
    // must read it while it is built. 0.75 also rules out the element's default of 0.25.
    plugin->fakeEngine.values[30] = 0.75f;
    setMainPage({knob(30, 100, 100, "PNKnob")});
    open();
    CControl* k = editor->findMainControl(30);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getViewSize(), CRect(85, 85, 115, 115));
    EXPECT_FLOAT_EQ(k->getValue(), 0.75f);
}

// Both backgrounds are centred on their element: 20 x 100 at (100, 200) gives 90..110 by 150..250.
// The handle position is the handle's top or left edge in window coordinates, so its largest value
// is the far edge less the handle's length and one more pixel: 250 - 10 - 1 = 239 and 350 - 10 - 1
// = 339.
TEST_F(EditorTest, SliderTravelLeavesRoomForTheHandle) {
    useSkin(writeSkin("sliders", "VSliderBackground=vb.bmp\nVSliderKnob=vk.bmp\nHSliderBackground=hb.bmp\nHSliderKnob=hk.bmp\n",
                      {{"vb", solidBmp(20, 100)}, {"vk", solidBmp(20, 10)}, {"hb", solidBmp(100, 20)},
                       {"hk", solidBmp(10, 20)}}));
    plugin->fakeEngine.values[1] = 0.0f;
    plugin->fakeEngine.values[2] = 1.0f;
    setMainPage({GuiElement(kGuiVerticalSlider, 1, "v", "", 100, 200, 0, 0, 0.5f),
                 GuiElement(kGuiHorizontalSlider, 2, "h", "", 300, 100, 0, 0, 0.5f)});
    open();
    auto* v = dynamic_cast<CSlider*>(editor->findMainControl(1));
    auto* h = dynamic_cast<CSlider*>(editor->findMainControl(2));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(v->getViewSize(), CRect(90, 150, 110, 250));
    EXPECT_EQ(h->getViewSize(), CRect(250, 90, 350, 110));
    // Value 0 puts a bottom-based vertical handle at its maximum position,
    // value 1 a left-based horizontal handle at its maximum position.
    EXPECT_EQ(v->handlePosition(), 239);
    EXPECT_EQ(h->handlePosition(), 339);
    // Swapping the values checks the other end of the travel. The vertical handle stops at 152,
    // two pixels inside its background's top of 150, while the horizontal one goes right to its
    // left edge at 250. The two directions therefore do not share one minimum offset.
    v->setValue(1.0f);
    h->setValue(0.0f);
    EXPECT_EQ(v->handlePosition(), 152);
    EXPECT_EQ(h->handlePosition(), 250);
    EXPECT_FLOAT_EQ(v->getWheelInc(), 0.01f);
    EXPECT_EQ(v->getStyle() & kBottom, kBottom);
    EXPECT_EQ(h->getStyle() & kLeft, kLeft);
}

// The same centre (100, 100) is used on both pages, so any difference between two rectangles is
// the offset alone. Three different vertical offsets are in force on the module page: 57 for knobs
// and labels, 48 for on/off buttons and 47 for menus. The horizontal offset is 270 for the
// controls compared here.
TEST_F(EditorTest, ModulePageIsOffsetByTheModuleArea) {
    // The 30 x 20 button bitmap holds two states, one above the other, so the control is only 30 x
    // 10. Centred on (100, 100) it covers 85..115 by 95..105.
    useSkin(writeSkin("module", "Knob=knob.bmp\nOnOffButton=onoff.bmp\n",
                      {{"knob", solidBmp(40, 1980)}, {"onoff", solidBmp(30, 20)}}));
    const GuiElement onOff(kGuiOnOffButton, 9, "Power", "", 100, 100, 0, 0);
    setMainPage({knob(5, 100, 100), GuiElement(kGuiOnOffButton, 8, "Power", "", 100, 100, 0, 0)});
    setModulePage(1, {knob(6, 100, 100), onOff, GuiElement(kGuiModuleMenu, 7, "m", "", 100, 100, 40, 10, 0.0f, {"a", "b"}),
                      GuiElement(kGuiTextLabel, kTagNoAction, "label", "", 100, 100, 40, 10)});
    open();
    EXPECT_EQ(editor->getModuleX(), 270);
    EXPECT_EQ(editor->getModuleY(), 47);

    const CRect mainKnob = rectOf(5);
    const CRect moduleKnob = rectOf(6);
    // Knobs move down by 57, which is the module origin's 47 plus 10 more. A change to
    // getModuleY() alone would have to keep that extra 10.
    EXPECT_EQ(moduleKnob.left - mainKnob.left, 270);
    EXPECT_EQ(moduleKnob.top - mainKnob.top, 57);

    // On/off buttons: the module page adds one pixel below the module origin;
    // a main-page button stays where its element puts it.
    EXPECT_EQ(rectOf(8), CRect(85, 95, 115, 105));
    EXPECT_EQ(rectOf(9), CRect(85 + 270, 95 + 48, 115 + 270, 105 + 48));
    // Module menus move by the module origin only.
    EXPECT_EQ(rectOf(7), CRect(80 + 270, 95 + 47, 120 + 270, 105 + 47));
    // The label carries kTagNoAction and so cannot be looked up by tag. It is reached by position
    // instead, which relies on the controls being kept in the order of the page's elements.
    ASSERT_EQ(editor->getModuleControls().size(), 4u);
    EXPECT_EQ(editor->getModuleControls()[3]->getViewSize(), CRect(80 + 270, 95 + 57, 120 + 270, 105 + 57));
    auto* caption = dynamic_cast<CaptionOnOffButton*>(editor->findModuleControl(9));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getCaption(), "Power");
}

// Unlike the centred controls, the box in the page uses the element's x and y as its top left
// corner: 10 + 140 = 150 and 10 + 30 = 40. The opened display is 300 x 200 and is centred in the
// 460 x 420 default window: (460 - 300) / 2 = 80 and (420 - 200) / 2 = 110.
TEST_F(EditorTest, AboutBoxWithoutBitmapIsCentredInTheEditor) {
    setMainPage({GuiElement(kGuiAboutBox, kTagNoAction, "AboutBox", "", 10, 10, 140, 30, 0.0f, {"Tolvane", "Version 1.0"})});
    open();
    ASSERT_EQ(editor->getMainControls().size(), 1u);
    auto* about = dynamic_cast<AboutBox*>(editor->getMainControls()[0]);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->getViewSize(), CRect(10, 10, 150, 40));
    EXPECT_EQ(about->getDisplayRect(), CRect(80, 110, 380, 310));
    EXPECT_EQ(about->getLines(), (std::vector<std::string>{"Tolvane", "Version 1.0"}));
    EXPECT_EQ(about->getTextOrigin(), CPoint(0, 15));
}

// Both label kinds are centred on the element's point using its own width and height, with no
// bitmap involved. For the title, 102 - 35 = 67 and 90 - 5 = 85. Right and bottom lie one past the
// last pixel, as the note on the first label shows.
TEST_F(EditorTest, LabelsUseTheElementsRectangle) {
    setMainPage({GuiElement(kGuiTextLabel, kTagNoAction, "bass", "", 425, 385, 40, 10),
                 GuiElement(kGuiTitleLabel, kTagNoAction, "Pitch", "", 102, 90, 70, 10)});
    open();
    ASSERT_EQ(editor->getMainControls().size(), 2u);
    const CRect label = editor->getMainControls()[0]->getViewSize();
    EXPECT_EQ(label, CRect(405, 380, 445, 390));  // pixels 405..444 and 380..389
    EXPECT_NE(dynamic_cast<TitleLabel*>(editor->getMainControls()[1]), nullptr);
    EXPECT_EQ(editor->getMainControls()[1]->getViewSize(), CRect(67, 85, 137, 95));
}

// Seven elements go in and five controls come out: the slider and the on/off button have nothing
// to draw without a bitmap, so no control is made and a lookup of their tags gives null. The knob
// falls back to a fixed 26 x 26 dial, while the menu and the text field use the element's size.
TEST_F(EditorTest, WithoutSkinKnobsAreDialsAndOtherBitmapControlsAreLeftOut) {
    // Both the list and the path are emptied, so that open() has no skin to find by either way.
    plugin->skinList.clear();
    plugin->skinPath.clear();
    setMainPage({knob(5, 100, 100), GuiElement(kGuiVerticalSlider, 1, "v", "", 100, 200, 0, 0),
                 GuiElement(kGuiOnOffButton, 2, "o", "", 100, 200, 0, 0),
                 GuiElement(kGuiTextLabel, kTagNoAction, "l", "", 100, 100, 40, 10),
                 GuiElement(kGuiParameterMenu, 3, "m", "", 100, 100, 40, 12, 0.0f, {"a", "b"}),
                 GuiElement(kGuiTextEdit, 4, "t", "", 100, 100, 30, 9),
                 GuiElement(kGuiStepButton, kTagNextProgram, "", "NextProg", 220, 33, 20, 9)});
    open();
    EXPECT_EQ(frame()->getWidth(), 460);
    EXPECT_EQ(frame()->getHeight(), 420);
    // A knob without any skin is an outlined dial, so the window can be used.
    EXPECT_EQ(rectOf(5), CRect(87, 87, 113, 113));
    EXPECT_EQ(editor->findMainControl(1), nullptr);
    EXPECT_EQ(editor->findMainControl(2), nullptr);
    EXPECT_EQ(rectOf(3), CRect(80, 94, 120, 106));
    EXPECT_EQ(rectOf(4), CRect(85, 96, 115, 105));
    EXPECT_EQ(rectOf(kTagNextProgram), CRect(215, 28, 225, 38));  // 10 x 10 without a bitmap
    EXPECT_EQ(editor->getMainControls().size(), 5u);
}

// A bitmap's size replaces the element's, but the element's point stays the centre. The menu's 50
// x 14 bitmap overrides 40 x 12 and gives 75..125 by 93..107. The step button's 16 x 18 bitmap is
// split into two states, so its height is 9 and its top is 33 - 4 = 29.
TEST_F(EditorTest, OptionalBitmapsGiveTheirSize) {
    useSkin(writeSkin("optional", "Menu=menu.bmp\nTextEdit=te.bmp\nNextProg=next.bmp\nTopMenu=top.bmp\n",
                      {{"menu", solidBmp(50, 14)}, {"te", solidBmp(34, 12)}, {"next", solidBmp(16, 18)},
                       {"top", solidBmp(44, 12)}}));
    // The parameter menu and the text field have an empty type and find their bitmaps under "Menu"
    // and "TextEdit". The step button and the file menu name their key in the type.
    setMainPage({GuiElement(kGuiParameterMenu, 3, "m", "", 100, 100, 40, 12, 0.0f, {"a", "b"}),
                 GuiElement(kGuiTextEdit, 4, "t", "", 100, 100, 30, 9),
                 GuiElement(kGuiStepButton, kTagNextProgram, "", "NextProg", 220, 33, 20, 9),
                 GuiElement(kGuiFileMenu, kTagFileMenu, "File", "TopMenu", 310, 17, 30, 9, 0.0f, {"Load Program"})});
    open();
    EXPECT_EQ(rectOf(3), CRect(75, 93, 125, 107));
    EXPECT_EQ(rectOf(4), CRect(83, 94, 117, 106));
    EXPECT_EQ(rectOf(kTagNextProgram), CRect(212, 29, 228, 38));  // two states of 9 stacked
    EXPECT_EQ(rectOf(kTagFileMenu), CRect(288, 11, 332, 23));
    auto* file = dynamic_cast<LabelledMenu*>(editor->findMainControl(kTagFileMenu));
    ASSERT_NE(file, nullptr);
    // The file menu's tag stands for a command and not for a parameter, so its clicks must not arm
    // MIDI learn. Its caption is a separate label that has to cover exactly the same rectangle as
    // the menu.
    EXPECT_FALSE(file->isLearning());
    EXPECT_EQ(file->getLabel()->getText(), "File");
    EXPECT_EQ(file->getLabel()->getViewSize(), rectOf(kTagFileMenu));
}

// The current entry is the parameter value times the last index: 1.0 x 1 = 1 for the two entries,
// and 0.5 x 30 = 15 for the 31 sync entries. Entry text is kept to 31 characters, so the 40
// character one loses 9. The 31 entries are laid out with 16 in a column.
TEST_F(EditorTest, MenusShowTheParameterAndCutLongEntries) {
    const std::string forty(40, 'x');
    plugin->fakeEngine.values[19] = 1.0f;
    plugin->fakeEngine.values[22] = 0.5f;
    std::vector<std::string> sync;
    for (int i = 0; i < 31; ++i) sync.push_back(i == 0 ? forty : std::to_string(i));
    setMainPage({GuiElement(kGuiParameterMenu, 19, "On", "", 100, 100, 40, 12, 0.0f, {"off", "on"}),
                 GuiElement(kGuiParameterMenu, 22, "Sync", "", 200, 100, 40, 12, 0.0f, sync),
                 GuiElement(kGuiParameterMenu, 3, "VeloCurve", "", 300, 100, 40, 12, 0.0f, {"lin", "exp", "log"})});
    open();
    auto* onOff = dynamic_cast<ParameterMenu*>(editor->findMainControl(19));
    auto* syncMenu = dynamic_cast<ParameterMenu*>(editor->findMainControl(22));
    ASSERT_NE(onOff, nullptr);
    ASSERT_NE(syncMenu, nullptr);
    EXPECT_EQ(onOff->getCurrent(), 1);
    EXPECT_TRUE(onOff->isLearning());
    EXPECT_EQ(syncMenu->getCurrent(), 15);
    EXPECT_EQ(syncMenu->getEntry(0), std::string(31, 'x'));
    EXPECT_EQ(syncMenu->getNbItemsPerColumn(), 16);
    EXPECT_NE(syncMenu->getStyle() & kCheckStyle, 0);

    // Picking "off" sends 0.
    backend->menuChoices = {0};
    // The answer has to be in menuChoices before the click, because the menu opens and is answered
    // inside it. The choice then goes both to the host as automation and into the engine, with
    // index 0 giving the value 0.
    click(onOff);
    ASSERT_FALSE(host().automated.empty());
    EXPECT_EQ(host().automated.back(), std::make_pair(19, 0.0f));
    EXPECT_EQ(plugin->fakeEngine.values[19], 0.0f);

    // The host's value picks round(value x (n - 1)), ties to even.
    auto* curve = dynamic_cast<ParameterMenu*>(editor->findMainControl(3));
    ASSERT_NE(curve, nullptr);
    // 0.25 and 0.75 are the telling cases: times 2 they are 0.5 and 1.5, which go to the even
    // neighbours 0 and 2. Plain rounding up at one half would give 1 for the first. 0.3 gives 0.6
    // and so 1, an ordinary rounding.
    const std::pair<float, int32_t> ties[] = {{0.25f, 0}, {0.5f, 1}, {0.75f, 2}, {1.0f, 2}, {0.0f, 0}, {0.3f, 1}};
    for (const auto& t : ties) {
        editor->setParameter(3, t.first);
        EXPECT_EQ(curve->getCurrent(), t.second) << t.first;
    }
}

TEST_F(EditorTest, SkinMenuListsSkinNamesAndSelectsTheCurrentOne) {
    const char sep = skinPathSeparator();
    const std::string dark = writeSkin("Dark", "Knob=knob.bmp\n", {{"knob", solidBmp(40, 1980)}});
    // Three forms of path are listed. A .psk file is shown by its name without the extension, and
    // a skin.txt by the folder it lies in, whatever the case of its letters. The last two files
    // are not written here, so the names must come from the paths alone.
    plugin->skinList = {dark, std::string("skins") + sep + "Blue.psk", std::string("x") + sep + "Upper" + sep + "SKIN.TXT"};
    plugin->setSkinIndex(0);
    setMainPage({GuiElement(kGuiSkinMenu, kTagSkinMenu, "SkinMenu", "SkinMenu", 420, 17, 60, 9)});
    open();
    auto* menu = dynamic_cast<ParameterMenu*>(editor->findMainControl(kTagSkinMenu));
    ASSERT_NE(menu, nullptr);
    // The skins, then a separator and the zoom entries.
    ASSERT_EQ(menu->getNbEntries(), Editor::firstZoomEntry(3) + zoom::kChoiceCount + 1);
    EXPECT_EQ(menu->getEntry(3), "-");
    // Only the end of the name is compared, as the start depends on where writeSkin put the
    // folder. The name must have at least four characters, since substr throws when its start lies
    // beyond the end.
    EXPECT_EQ(menu->getEntry(0).substr(menu->getEntry(0).size() - 4), "Dark");
    EXPECT_EQ(menu->getEntry(1), "Blue");
    EXPECT_EQ(menu->getEntry(2), "Upper");
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_FALSE(menu->isLearning());
    EXPECT_EQ(menu->getNbItemsPerColumn(), 16);
}

// The name field, the program menu and the learn menu get their contents from the plugin while
// they are built, with no host call after open(). The program is renamed first for that reason.
TEST_F(EditorTest, ProgramControlsAreFilledAtOpen) {
    plugin->programs[0].name = "Warm Tines";
    setMainPage({GuiElement(kGuiProgramName, kTagProgramName, "ProgramName", "ProgramName", 220, 17, 60, 10),
                 GuiElement(kGuiProgramMenu, kTagProgramMenu, "ProgSelect", "ProgSelect", 268, 33, 10, 9),
                 GuiElement(kGuiMidiLearnMenu, kTagMidiLearnMenu, "MidiLearnMenu", "TopMenu", 360, 17, 30, 9, 0.0f,
                            {"Off", "On", "Export", "Import", "Clear"})});
    open();
    auto* name = dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName));
    auto* programs = dynamic_cast<ParameterMenu*>(editor->findMainControl(kTagProgramMenu));
    auto* learn = dynamic_cast<ParameterMenu*>(editor->findMainControl(kTagMidiLearnMenu));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(programs, nullptr);
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(name->text(), "Warm Tines");
    ASSERT_EQ(programs->getNbEntries(), 64);
    // Numbered from 1, padded to the widest number.
    EXPECT_EQ(programs->getEntry(0), "01  Warm Tines");
    // The number is the index plus one, while the default name counts from 0, so index 63 reads
    // "64  Program 63". Two digits are needed for 64, hence the zero in "01".
    EXPECT_EQ(programs->getEntry(63), "64  Program 63");
    EXPECT_EQ(programs->getCurrent(), 0);
    EXPECT_NE(programs->getStyle() & kNoTextStyle, 0);
    EXPECT_EQ(learn->getCurrent(), 0);
    EXPECT_FALSE(learn->isLearning());
    EXPECT_FALSE(programs->isLearning());
}

// A selector's element tag is the number of the page it opens, not a parameter. The control itself
// gets kTagNoAction, so page 2 does not answer for parameter 2. The 40 x 24 bitmap holds two
// states, giving a control 12 high. The caption colour is read as red, green, blue: 0xFF8000
// becomes 255, 128, 0.
TEST_F(EditorTest, ModuleSelectorTakesItsPageAndDefault) {
    useSkin(writeSkin("select", "SelectButton=sel.bmp\nButtonFontColor=0xFF8000\n", {{"sel", solidBmp(40, 24)}}));
    setMainPage({GuiElement(kGuiModuleSelector, 2, "Piano", "", 100, 50, 0, 0, 0.0f),
                 GuiElement(kGuiModuleSelector, 3, "Filter", "", 150, 50, 0, 0, 1.0f)});
    setModulePage(3, {knob(6, 10, 10)});
    open();
    ASSERT_EQ(editor->getMainControls().size(), 2u);
    auto* piano = dynamic_cast<ModuleSelector*>(editor->getMainControls()[0]);
    auto* filter = dynamic_cast<ModuleSelector*>(editor->getMainControls()[1]);
    ASSERT_NE(piano, nullptr);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(piano->getViewSize(), CRect(80, 44, 120, 56));
    EXPECT_EQ(piano->getTag(), kTagNoAction);
    EXPECT_EQ(piano->getPage(), 2);
    EXPECT_EQ(piano->getCaptionColor(), (CColor{255, 128, 0, 255}));
    // The element's default of 1.0 marks the selector that starts out selected, and the editor
    // opens on its page 3 without a click.
    EXPECT_TRUE(filter->isSelected());
    EXPECT_EQ(filter->getValue(), 1.0f);
    EXPECT_EQ(editor->getCurrentPage(), 3);
}

TEST_F(EditorTest, EmptyModulePageLeavesTheMainPage) {
    setMainPage({GuiElement(kGuiTextLabel, kTagNoAction, "l", "", 100, 100, 40, 10)});
    open();
    EXPECT_TRUE(editor->getModuleControls().empty());
    EXPECT_EQ(editor->getMainControls().size(), 1u);
}

// Both knobs are built and added to the frame, but a lookup by tag stops at the first. A host
// value therefore moves only that one, and the second keeps the 0 it read from the engine at open,
// not its default of 0.25.
TEST_F(EditorTest, DuplicateTagsAreAllShownButTheFirstAnswers) {
    useSkin(writeSkin("dup", "Knob=knob.bmp\n", {{"knob", solidBmp(40, 1980)}}));
    setMainPage({knob(5, 100, 100), knob(5, 200, 100)});
    open();
    ASSERT_EQ(editor->getMainControls().size(), 2u);
    CControl* first = editor->getMainControls()[0];
    CControl* second = editor->getMainControls()[1];
    EXPECT_EQ(editor->findMainControl(5), first);
    EXPECT_EQ(frame()->getNbViews(), 2);
    editor->setParameter(5, 0.9f);
    EXPECT_FLOAT_EQ(first->getValue(), 0.9f);
    EXPECT_FLOAT_EQ(second->getValue(), 0.0f);
}

// An element of a kind its page does not take is passed over without ending the build: the knob
// stands last on the module page and is still made. The sets differ by page, so a module menu is
// refused on the main page, and a title label, a file menu and an about box on the module page.
TEST_F(EditorTest, KindsAPageDoesNotTakeAreSkipped) {
    useSkin(writeSkin("kinds", "Knob=knob.bmp\n", {{"knob", solidBmp(40, 1980)}}));
    setMainPage({GuiElement(7, 1, "", "", 10, 10, 10, 10), GuiElement(12, 2, "", "", 10, 10, 10, 10),
                 GuiElement(kGuiModuleMenu, 3, "", "", 10, 10, 10, 10, 0.0f, {"a"}), GuiElement(99, 4, "", "", 1, 1, 1, 1)});
    setModulePage(1, {GuiElement(kGuiTitleLabel, kTagNoAction, "t", "", 10, 10, 10, 10),
                      GuiElement(kGuiFileMenu, kTagFileMenu, "File", "", 10, 10, 10, 10),
                      GuiElement(kGuiAboutBox, kTagNoAction, "", "", 10, 10, 10, 10), knob(6, 50, 50)});
    open();
    EXPECT_TRUE(editor->getMainControls().empty());
    ASSERT_EQ(editor->getModuleControls().size(), 1u);
    EXPECT_EQ(editor->getModuleControls()[0]->getTag(), 6);
}

TEST_F(EditorTest, PageTabShowsItsPageInPlaceOfTheMainPage) {
    useSkin(writeSkin("tabs", "Knob=knob.bmp\nSelectButton=sel.bmp\n",
                      {{"knob", solidBmp(40, 1980)}, {"sel", solidBmp(40, 28)}}));
    // A tab's element carries its target page where other elements carry a parameter. The knob for
    // parameter 0 on the main page is there to show that the two meanings do not get mixed up.
    const GuiElement toMore(kGuiPageTab, kGuiMorePage, "more", "", 310, 33, 40, 14);
    const GuiElement toMain(kGuiPageTab, kGuiMainPage, "main", "", 310, 33, 40, 14);
    setMainPage({knob(0, 100, 100), knob(5, 200, 100), toMore});
    setModulePage(kGuiMorePage, {knob(30, 100, 100), toMain});
    open();
    auto* tab = dynamic_cast<PageTab*>(editor->getMainControls().back());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->getViewSize(), CRect(290, 26, 330, 40));  // the bitmap's half, centred
    EXPECT_EQ(tab->getPage(), kGuiMorePage);
    // A tab answers to no parameter: page 0's tag stays the knob's.
    EXPECT_EQ(tab->getTag(), kTagNoAction);

    // The engine is set before the click, so the new page's knob must fetch its value when the tab
    // builds it. The click replaces the three main-page controls with the two of the other page.
    plugin->fakeEngine.values[30] = 0.25f;
    click(tab);
    EXPECT_EQ(editor->getMainPageNumber(), kGuiMorePage);
    ASSERT_EQ(editor->getMainControls().size(), 2u);
    EXPECT_EQ(editor->findMainControl(5), nullptr);
    ASSERT_NE(editor->findMainControl(30), nullptr);
    EXPECT_FLOAT_EQ(editor->findMainControl(30)->getValue(), 0.25f);
    // The back tab registers under no tag either: parameter 0 finds nothing
    // on this page, and a host value for it changes no control.
    EXPECT_EQ(editor->findMainControl(0), nullptr);
    editor->setParameter(0, 0.75f);
    editor->idle();
    EXPECT_FLOAT_EQ(editor->findMainControl(30)->getValue(), 0.25f);
    EXPECT_EQ(editor->getMainControls().back()->getValue(), 0.0f);
    // The setParameter call above went to the editor alone and found no control. The engine needs
    // the value as well, since the main page's knob is built anew on return and reads it from
    // there.
    plugin->fakeEngine.values[0] = 0.75f;

    // Closing and opening keeps the page; the back tab returns.
    editor->close();
    open();
    EXPECT_EQ(editor->getMainPageNumber(), kGuiMorePage);
    click(dynamic_cast<PageTab*>(editor->getMainControls().back()));
    EXPECT_EQ(editor->getMainPageNumber(), kGuiMainPage);
    ASSERT_EQ(editor->getMainControls().size(), 3u);
    EXPECT_FLOAT_EQ(editor->findMainControl(0)->getValue(), 0.75f);
}

// The target page was never given any elements. The click must then end on the main page with both
// its controls present, so that the user is not left in an empty window without a tab to go back.
TEST_F(EditorTest, TabToAPageThePluginLacksShowsTheMainPage) {
    setMainPage({GuiElement(kGuiTextLabel, kTagNoAction, "l", "", 100, 100, 40, 10),
                 GuiElement(kGuiPageTab, kGuiMorePage, "more", "", 310, 33, 40, 14)});
    open();
    auto* tab = dynamic_cast<PageTab*>(editor->getMainControls().back());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->getViewSize(), CRect(290, 26, 330, 40));  // no bitmap: the element's size
    click(tab);
    EXPECT_EQ(editor->getMainPageNumber(), kGuiMainPage);
    EXPECT_EQ(editor->getMainControls().size(), 2u);
}

}  // namespace
}  // namespace editortest
