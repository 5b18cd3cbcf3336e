// Opening and closing, keys, host values (also from other threads), user
// changes and the disabled state.
#include "editor_fixture.h"

#include <thread>

#include "editor/controls/ModuleSelector.h"
#include "editor/controls/ParameterControls.h"

namespace editortest {
namespace {

// The zero size leaves the rectangle to the skin's strip. The default of 0.5 is not what the knob
// shows at open: it reads the engine, which starts at 0, and several tests below count on that.
const GuiElement kKnob5(kGuiKnob, 5, "FineTune", "", 100, 100, 0, 0, 0.5f);

// The background's size sets the window's size, so tests choose it here. The knob strip has 99
// frames of 20 rows, each in its own grey: y / 20 is the frame number, times 2 in every colour
// channel. The last frame gives 98 x 2 = 196, which still fits in a byte and does not spill into
// the next channel.
std::string knobSkin(int32_t backgroundW = 500, int32_t backgroundH = 480) {
    return writeSkin("basic", "Background=back.bmp\nKnob=knob.bmp\nMenu=menu.bmp\n",
                     {{"back", solidBmp(backgroundW, backgroundH, 0x202020)},
                      {"knob", makeBmp(40, 1980, [](int32_t, int32_t y) { return uint32_t(y / 20) * 0x020202u; })},
                      {"menu", solidBmp(40, 12)}});
}

// The braces set the other fields to zero, so a test key carries just its character and modifier.
VstKeyCode key(int32_t character, unsigned char modifier) {
    VstKeyCode k{};
    k.character = character;
    k.modifier = modifier;
    return k;
}

// The rectangle belongs to the editor and is fetched only once here. The same pointer must stay
// usable through open, close and reopen, and open() updates what it points to. A host that kept
// the pointer thus sees the new size without asking again.
TEST_F(EditorTest, RectIsTheDefaultUntilOpenThenTheBackground) {
    useSkin(knobSkin(500, 480));
    ERect* r = nullptr;
    ASSERT_TRUE(editor->getRect(&r));
    EXPECT_EQ(r->right - r->left, 460);
    EXPECT_EQ(r->bottom - r->top, 420);
    open();
    EXPECT_EQ(r->right, 500);
    EXPECT_EQ(r->bottom, 480);
    EXPECT_EQ(frame()->getWidth(), 500);
    EXPECT_EQ(frame()->getBackground(), editor->getSkin().findBitmap("Background"));
    editor->close();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(r->right, 500);  // the last background's size

    // A skin that cannot be read keeps the last size and opens without bitmaps.
    plugin->skinPath = tempRoot() + "missing" + skinPathSeparator() + "skin.txt";
    open();
    // The window and the reported rectangle part here: the frame falls back to the default width
    // of 460, while the rectangle still holds 500 from the last background that loaded.
    EXPECT_EQ(frame()->getWidth(), 460);
    EXPECT_EQ(r->right, 500);
    EXPECT_TRUE(editor->getSkin().bitmaps.empty());
}

// The knob bitmap does load, so the skin stays in use and only the background is missing. Both the
// frame and the host's rectangle then keep the default 460 x 420.
TEST_F(EditorTest, BackgroundNamingAMissingBitmapOpensTheDefaultWindow) {
    useSkin(writeSkin("nobg", "Background=absent.bmp\nKnob=knob.bmp\n", {{"knob", solidBmp(40, 1980)}}));
    open();
    ERect* r = nullptr;
    editor->getRect(&r);
    EXPECT_EQ(r->right, 460);
    EXPECT_EQ(r->bottom, 420);
    EXPECT_EQ(frame()->getWidth(), 460);
    EXPECT_EQ(frame()->getHeight(), 420);
}

// The two ways to fail are both present: one file does not exist, and the other exists but does
// not hold an image. The skin is then given up as a whole, and the note tells the user about its
// bitmaps. The pixel is read after draw(), as the surface has to be painted first.
TEST_F(EditorTest, ASkinWhoseBitmapsAreAllMissingIsDrawnWithoutItAndSaysSo) {
    // Every bitmap it names is absent, or is not an image: drawn, it would be black.
    useSkin(writeSkin("noimages", "Background=absent.bmp\nKnob=knob.bmp\nLabelColor=0xffffff\n",
                      {{"knob", "not a bitmap"}}));
    open();
    EXPECT_EQ(frame()->getWidth(), 460);
    EXPECT_NE(editor->getSkinNote().find("bitmaps"), std::string::npos) << editor->getSkinNote();
    frame()->draw();
    EXPECT_NE(frame()->getSurface().color(1, 1), kBlackCColor);
}

TEST_F(EditorTest, ControlCAndControlVCopyAndPasteThePrograms) {
    VstKeyCode k = key('c', MODIFIER_CONTROL);
    EXPECT_EQ(editor->onKeyDown(k), -1);  // no window
    EXPECT_EQ(plugin->copies, 0);
    open();
    // The last two columns are running totals, so the rows depend on their order: four accepted
    // keys bring both counts to 2, and the refused ones must leave them there. The modifier has to
    // be control and nothing else, which is why control with shift is refused, as is the command
    // key.
    const struct {
        int32_t character;
        unsigned char modifier;
        int32_t answer, copies, pastes;
    } cases[] = {
        {'c', MODIFIER_CONTROL, 1, 1, 0},
        {'C', MODIFIER_CONTROL, 1, 2, 0},
        {'v', MODIFIER_CONTROL, 1, 2, 1},
        {'V', MODIFIER_CONTROL, 1, 2, 2},
        {'c', MODIFIER_CONTROL | MODIFIER_SHIFT, -1, 2, 2},
        {'c', 0, -1, 2, 2},
        {'x', MODIFIER_CONTROL, -1, 2, 2},
        {'v', MODIFIER_COMMAND, -1, 2, 2},
    };
    for (const auto& c : cases) {
        k = key(c.character, c.modifier);
        EXPECT_EQ(editor->onKeyDown(k), c.answer) << char(c.character) << int(c.modifier);
        EXPECT_EQ(plugin->copies, c.copies);
        EXPECT_EQ(plugin->pastes, c.pastes);
    }

    // The same keys typed into the editor's own window, which no control uses.
    const int32_t copiesBefore = plugin->copies, pastesBefore = plugin->pastes;
    // The second pass starts from the totals the first one left, 2 and 2, and adds the table's
    // numbers again. The modifier bits are handed to CKeyCode unchanged, so the control bit must
    // be the same in both key types.
    for (const auto& c : cases) {
        CKeyCode typed;
        typed.character = c.character;
        typed.modifier = c.modifier;
        EXPECT_EQ(frame()->dispatchKeyDown(typed), c.answer) << char(c.character) << int(c.modifier);
        EXPECT_EQ(plugin->copies, copiesBefore + c.copies);
        EXPECT_EQ(plugin->pastes, pastesBefore + c.pastes);
    }
}

TEST_F(EditorTest, ATextFieldBeingEditedKeepsTheControlKeys) {
    setMainPage({GuiElement(kGuiTextEdit, 4, "Coarse", "", 80, 115, 30, 20)});
    open();
    auto* field = dynamic_cast<CTextEdit*>(editor->findMainControl(4));
    ASSERT_NE(field, nullptr);
    // The field is 30 x 20 around (80, 115), so it covers 65..95 by 105..125 and the click at (85,
    // 120) starts editing. While that lasts, the frame gives keys to the field first, and a paste
    // of text must not paste a program as well. The same key reaches the plugin once editing has
    // ended.
    frame()->dispatchMouseDown(CPoint(85, 120), kLButton);
    frame()->dispatchMouseUp(CPoint(85, 120), 0);
    ASSERT_TRUE(field->isEditing());
    CKeyCode typed;
    typed.character = 'v';
    typed.modifier = kKeyModControl;
    frame()->dispatchKeyDown(typed);
    EXPECT_EQ(plugin->pastes, 0);
    field->endEditing(false);
    frame()->dispatchKeyDown(typed);
    EXPECT_EQ(plugin->pastes, 1);
}

// A host value arrives through the plugin and each kind of control shows it in its own way: the
// knob takes the number, the field the parameter's text, and the menu an entry, here 1.0 x (3 - 1)
// = 2.
TEST_F(EditorTest, HostValuesMoveTheControls) {
    useSkin(knobSkin());
    setMainPage({kKnob5, GuiElement(kGuiTextEdit, 4, "Coarse", "", 80, 115, 30, 20),
                 GuiElement(kGuiParameterMenu, 3, "VeloCurve", "", 35, 180, 0, 0, 0.0f, {"lin", "exp", "log"})});
    open();
    plugin->setParameter(5, 0.8f);
    EXPECT_FLOAT_EQ(editor->findMainControl(5)->getValue(), 0.8f);
    plugin->setParameter(4, 0.25f);
    EXPECT_EQ(dynamic_cast<CTextEdit*>(editor->findMainControl(4))->text(), "0.25");
    plugin->setParameter(3, 1.0f);
    EXPECT_EQ(dynamic_cast<COptionMenu*>(editor->findMainControl(3))->getCurrent(), 2);
    // Tags without a control change nothing.
    editor->setParameter(30, 1.0f);
    // This tag belongs to a menu command and this page has no such control. A lookup that finds
    // nothing must end quietly, as must a value that comes in after the window is closed.
    editor->setParameter(kTagFileMenu, 1.0f);
    editor->close();
    editor->setParameter(5, 0.1f);  // no window
}

// Controls may only be touched on the user-interface thread. Calls from another thread change the
// plugin's state at once but leave the window as it is, and the next idle() brings the values, the
// program menu and the name up to date together.
TEST_F(EditorTest, ValuesFromAnotherThreadWaitForTheIdle) {
    useSkin(knobSkin());
    setMainPage({kKnob5, GuiElement(kGuiTextEdit, 4, "Coarse", "", 80, 115, 30, 20),
                 GuiElement(kGuiProgramMenu, kTagProgramMenu, "ProgSelect", "", 268, 33, 10, 9),
                 GuiElement(kGuiProgramName, kTagProgramName, "ProgramName", "", 220, 17, 60, 10)});
    open();
    auto* menu = dynamic_cast<COptionMenu*>(editor->findMainControl(kTagProgramMenu));
    auto* name = dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(name, nullptr);
    CControl* knob = editor->findMainControl(5);

    // The order counts: setProgram(3) comes first, so the new name goes to program 3 and shows up
    // in entry 3 as "04  Renamed". The name is a local array because setProgramName takes a
    // writable buffer.
    std::thread audio([&] {
        plugin->setProgram(3);
        plugin->setParameter(5, 0.9f);
        plugin->setParameter(4, 0.5f);
        char renamed[] = "Renamed";
        plugin->setProgramName(renamed);  // asks for a refill of the program menu
    });
    // Joining here makes the checks below run after all the other thread's calls and without
    // racing them. It also shows that the calls did not wait for the user interface, which runs no
    // idle until later.
    audio.join();
    // Nothing of the controls changed on the other thread...
    EXPECT_FLOAT_EQ(knob->getValue(), 0.0f);
    EXPECT_EQ(menu->getEntry(0), "01  Program 0");
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_EQ(name->text(), "Program 0");
    // ...the next idle on the user-interface thread carries it out.
    editor->idle();
    EXPECT_FLOAT_EQ(knob->getValue(), 0.9f);
    EXPECT_EQ(dynamic_cast<CTextEdit*>(editor->findMainControl(4))->text(), "0.50");
    EXPECT_EQ(menu->getEntry(3), "04  Renamed");
    EXPECT_EQ(menu->getNbEntries(), 64);
    EXPECT_EQ(menu->getCurrent(), 3);
    EXPECT_EQ(name->text(), "Renamed");
}

// The drag starts at the middle of the 40 x 20 knob and goes up by 40 pixels; a smaller v is
// higher on the screen and raises the value. The host, the engine and the control must agree at
// the end, and each begun edit must be ended, or a host could take the parameter as still being
// held.
TEST_F(EditorTest, DraggingAKnobAutomatesItsParameter) {
    useSkin(knobSkin());
    setMainPage({kKnob5});
    open();
    CControl* knob = editor->findMainControl(5);
    const CRect r = knob->getViewSize();
    const CPoint start(r.left + 20, r.top + 10);
    frame()->dispatchMouseDown(start, kLButton);
    frame()->dispatchMouseMoved(CPoint(start.h, start.v - 40), kLButton);
    frame()->dispatchMouseUp(CPoint(start.h, start.v - 40), 0);
    EXPECT_GT(knob->getValue(), 0.1f);
    ASSERT_FALSE(host().automated.empty());
    EXPECT_EQ(host().automated.back().first, 5);
    EXPECT_FLOAT_EQ(host().automated.back().second, knob->getValue());
    EXPECT_FLOAT_EQ(plugin->fakeEngine.values[5], knob->getValue());
    EXPECT_GE(host().beginEdits, 1);
    EXPECT_EQ(host().beginEdits, host().endEdits);
}

TEST_F(EditorTest, LearnModeClicksArmWithoutMovingTheControlAndItsMenuForgets) {
    useSkin(knobSkin());
    setMainPage({kKnob5, GuiElement(kGuiParameterMenu, 3, "VeloCurve", "", 35, 180, 0, 0, 0.0f, {"lin", "exp", "log"}),
                 GuiElement(kGuiTextEdit, 4, "Coarse", "", 80, 115, 30, 20),
                 GuiElement(kGuiMidiLearnMenu, kTagMidiLearnMenu, "MidiLearnMenu", "", 360, 17, 30, 9, 0.0f,
                            {"Off", "On"})});
    open();
    MidiLearnMap& map = pluginGlobals().midiLearnMap;
    plugin->setMidiLearn(true);
    struct Case {
        int32_t tag;
        int32_t buttons;
        int32_t armed;
    };
    // The cases build on each other. A left click arms the parameter under it, replacing the one
    // armed before. The middle button on knob 5 arms nothing, so parameter 4 from the row before
    // is still armed, and it is the one that controller 74 binds to below.
    const Case cases[] = {{5, kLButton, 5}, {3, kLButton, 3}, {4, kLButton, 4}, {5, kMButton, 4}};
    for (const Case& c : cases) {
        click(editor->findMainControl(c.tag), c.buttons);
        EXPECT_EQ(map.armedParameter(), c.armed) << c.tag;
    }
    EXPECT_FLOAT_EQ(editor->findMainControl(5)->getValue(), 0.0f);
    EXPECT_TRUE(backend->menusShown.empty());  // the parameter menu did not open
    EXPECT_TRUE(host().automated.empty());

    // A controller now binds the armed parameter; the control's menu forgets it.
    map.onController(74);
    EXPECT_EQ(map.activeBindings(74), std::vector<int32_t>{4});
    // Index 1 is the "Forget CC 74" entry, queued before the right click that opens the menu.
    // Choosing it must remove the binding from the map, and the list for 74 is then empty.
    backend->menuChoices = {1};
    click(editor->findMainControl(4), kRButton);
    ASSERT_EQ(backend->menusShown.size(), 1u);
    EXPECT_EQ(backend->menusShown[0].entries[1], "Forget CC 74");
    EXPECT_TRUE(map.activeBindings(74).empty());

    // The MIDI-learn menu still opens as a menu in learn mode.
    backend->menuChoices = {0};
    click(editor->findMainControl(kTagMidiLearnMenu));
    EXPECT_EQ(backend->menusShown.size(), 2u);
    // The map comes from pluginGlobals() and not from this test's plugin, so learn mode is
    // switched off and the bindings are cleared before the test ends. Otherwise they could reach a
    // later test in the same process.
    plugin->setMidiLearn(false);
    map.clear();
}

// Press and release are sent separately so that a step on each would be noticed as a count of 2.
// The step also has to reach the program menu, which moves to entry 1 without an idle() because
// all of it happens on this thread.
TEST_F(EditorTest, NextButtonStepsOnThePressOnly) {
    setMainPage({GuiElement(kGuiStepButton, kTagNextProgram, "", "NextProg", 220, 33, 20, 9),
                 GuiElement(kGuiProgramMenu, kTagProgramMenu, "ProgSelect", "", 268, 33, 10, 9)});
    open();
    CControl* next = editor->findMainControl(kTagNextProgram);
    const CRect r = next->getViewSize();
    const CPoint p(r.left + 2, r.top + 2);
    frame()->dispatchMouseDown(p, kLButton);
    EXPECT_EQ(plugin->nexts, 1);
    frame()->dispatchMouseUp(p, 0);
    EXPECT_EQ(plugin->nexts, 1);
    EXPECT_EQ(plugin->getProgram(), 1);
    EXPECT_EQ(dynamic_cast<COptionMenu*>(editor->findMainControl(kTagProgramMenu))->getCurrent(), 1);
}

TEST_F(EditorTest, TypedTextGoesThroughTheParameter) {
    setMainPage({GuiElement(kGuiTextEdit, 0, "Voices", "TextEdit", 35, 115, 30, 9)});
    plugin->fakeEngine.values[0] = 0.5f;
    open();
    auto* edit = dynamic_cast<CTextEdit*>(editor->findMainControl(0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "0.50");

    // Setting the text and then calling valueChanged stands in for a user who has finished typing.
    // Refused text must leave the engine at 0.5 and be replaced by the parameter's own text,
    // "0.50".
    edit->setText("many");  // not accepted: the field shows the parameter's text again
    editor->valueChanged(nullptr, edit);
    EXPECT_EQ(edit->text(), "0.50");
    EXPECT_FLOAT_EQ(plugin->fakeEngine.values[0], 0.5f);

    edit->setText("0.25");
    editor->valueChanged(nullptr, edit);
    EXPECT_EQ(edit->text(), "0.25");
    ASSERT_FALSE(host().automated.empty());
    // The pair is compared exactly, which works because 0.25 has an exact float value.
    EXPECT_EQ(host().automated.back(), std::make_pair(0, 0.25f));
}

TEST_F(EditorTest, FailureInAnEventDisablesTheEditorForGood) {
    useSkin(knobSkin());
    setMainPage({kKnob5});
    open();
    // The failure is switched on after open(), so it strikes in the change event and not while the
    // controls are built. The event's own handler must catch it, as the exception would otherwise
    // run on into the host.
    plugin->fakeEngine.throwOn = 5;
    CControl* knob = editor->findMainControl(5);
    knob->setValue(0.6f);
    editor->valueChanged(nullptr, knob);
    EXPECT_FALSE(editor->isEnabled());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("Editor::valueChanged"), std::string::npos) << boxes.boxes[0];

    // The host keeps its window; the editor builds nothing any more.
    editor->close();
    // A disabled editor still answers true, so the host does not treat the open as failed, but it
    // makes no frame. The engine is still set to throw for parameter 5 during the setParameter
    // call below, and the box count of 1 shows that it is no longer reached.
    EXPECT_TRUE(editor->open(nullptr));
    EXPECT_EQ(frame(), nullptr);
    editor->setParameter(5, 0.2f);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    plugin->fakeEngine.throwOn = -1;
}

TEST_F(EditorTest, FailuresAreReportedWithTheirEntry) {
    setMainPage({GuiElement(kGuiTextEdit, 4, "Coarse", "", 80, 115, 30, 20), kKnob5});
    open();
    // A failure while showing a host value.
    plugin->fakeEngine.throwOn = 4;
    editor->setParameter(4, 0.5f);
    EXPECT_FALSE(editor->isEnabled());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("Editor::setParameter"), std::string::npos) << boxes.boxes[0];
    plugin->fakeEngine.throwOn = -1;
}

TEST_F(EditorTest, FailuresOfAnotherTypeGetTheUnknownBox) {
    open();
    plugin->fakeEngine.throwUnknownOn = 5;
    // This knob is put into the frame by hand and is not among the page's controls. valueChanged
    // looks at the page's own controls before it goes to the engine, so the tag of 5 alone does
    // not lead to the failure.
    CControl* knob = new CKnob(CRect(0, 0, 10, 10), editor, 5);
    frame()->addView(knob);
    editor->findMainControl(5);
    // A parameter control the page does not know is ignored...
    editor->valueChanged(nullptr, knob);
    EXPECT_TRUE(editor->isEnabled());
    // ...one it knows reaches the engine, which fails.
    setMainPage({kKnob5});
    // A new element list takes effect when the controls are next built, hence the close and open.
    // The knob is then a control the page knows, and its change reaches the engine.
    editor->close();
    useSkin(knobSkin());
    open();
    editor->valueChanged(nullptr, editor->findMainControl(5));
    EXPECT_FALSE(editor->isEnabled());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // What is thrown here is not of a type that carries a message, so the box holds a fixed text
    // without the name of the entry, unlike in the two tests above.
    EXPECT_EQ(boxes.boxes[0], "Exception: Unknown exception");
    plugin->fakeEngine.throwUnknownOn = -1;
}

TEST_F(EditorTest, ClosingEmptiesEverythingButKeepsThePage) {
    useSkin(writeSkin("pages", "SelectButton=sel.bmp\nKnob=knob.bmp\n",
                      {{"sel", solidBmp(40, 24)}, {"knob", solidBmp(40, 1980)}}));
    setMainPage({GuiElement(kGuiModuleSelector, 2, "Two", "", 100, 50, 0, 0),
                 GuiElement(kGuiModuleSelector, 3, "Three", "", 150, 50, 0, 0)});
    setModulePage(2, {kKnob5});
    setModulePage(3, {GuiElement(kGuiKnob, 6, "k", "", 100, 100, 0, 0)});
    open();
    EXPECT_TRUE(editor->getModuleControls().empty());  // page 1 has nothing

    auto* two = dynamic_cast<ModuleSelector*>(editor->getMainControls()[0]);
    ASSERT_NE(two, nullptr);
    // The click changes both numbers: the current page, which is the one chosen, and the built
    // page, which is the one whose controls exist. Page 1 was empty before, so parameter 5 can
    // only be found once page 2 has been built.
    click(two);
    EXPECT_EQ(editor->getCurrentPage(), 2);
    EXPECT_EQ(editor->getBuiltPage(), 2);
    ASSERT_NE(editor->findModuleControl(5), nullptr);
    // An already selected selector ignores further clicks.
    click(two);
    EXPECT_EQ(editor->getBuiltPage(), 2);

    editor->close();
    EXPECT_TRUE(editor->getMainControls().empty());
    EXPECT_TRUE(editor->getModuleControls().empty());
    EXPECT_TRUE(editor->getSkin().empty());
    // The registry is a single instance that outlives the window, so the selectors must leave it
    // on closing, or it would hold pointers to controls that are gone. The page number is kept on
    // purpose, and the next open() builds page 2 again without a click.
    EXPECT_EQ(ModuleSelectorRegistry::instance().size(), 0u);
    EXPECT_EQ(editor->getCurrentPage(), 2);
    open();
    EXPECT_NE(editor->findModuleControl(5), nullptr);
}

TEST_F(EditorTest, ModuleMenuRebuildsTheModulePage) {
    setModulePage(1, {GuiElement(kGuiModuleMenu, 7, "Variant", "", 100, 100, 40, 10, 0.0f, {"a", "b", "c"})});
    open();
    CControl* before = editor->findModuleControl(7);
    ASSERT_NE(before, nullptr);
    // The extra reference also keeps the old control readable after the page is replaced, so that
    // its frame can be checked. It must be matched by the forget() below, and the control must not
    // be used after that.
    before->remember();  // so that the new control cannot take its address
    plugin->setParameter(7, 1.0f);
    CControl* after = editor->findModuleControl(7);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(before->getFrame(), nullptr);
    before->forget();
    // The new menu is built from the value that caused the rebuild: 1.0 x (3 - 1) = 2, the entry
    // "c".
    EXPECT_EQ(dynamic_cast<COptionMenu*>(after)->getCurrent(), 2);
    editor->idle();  // the old page is released after the event
}

TEST_F(EditorTest, RebuildSkinSwapsEveryControlOrChangesNothing) {
    const std::string first = knobSkin(460, 420);
    const std::string second = writeSkin("second", "Background=back.bmp\nKnob=knob.bmp\n",
                                         {{"back", solidBmp(460, 420, 0x405060)}, {"knob", solidBmp(30, 99 * 30)}});
    // The first two skins exist and differ in knob width, 40 against 30, so the width tells which
    // one a knob was built from. The third path is never written and serves as the skin that
    // cannot be read.
    plugin->skinList = {first, second, tempRoot() + "gone.psk"};
    plugin->setSkinIndex(0);
    setMainPage({kKnob5, GuiElement(kGuiSkinMenu, kTagSkinMenu, "SkinMenu", "", 420, 17, 60, 9)});
    open();
    CControl* oldKnob = editor->findMainControl(5);
    EXPECT_EQ(oldKnob->getWidth(), 40);
    oldKnob->remember();  // so that the new control cannot take its address

    plugin->setSkinIndex(1);
    // Setting the index does not touch the window; rebuildSkin() does the swap. Two views in the
    // frame afterwards mean that the old knob and menu were taken out and not just covered by the
    // new ones.
    EXPECT_TRUE(editor->rebuildSkin());
    CControl* newKnob = editor->findMainControl(5);
    EXPECT_NE(newKnob, oldKnob);
    EXPECT_EQ(oldKnob->getFrame(), nullptr);
    oldKnob->forget();
    EXPECT_EQ(newKnob->getWidth(), 30);
    EXPECT_EQ(dynamic_cast<COptionMenu*>(editor->findMainControl(kTagSkinMenu))->getCurrent(), 1);
    EXPECT_EQ(frame()->getBackground(), editor->getSkin().findBitmap("Background"));
    EXPECT_EQ(frame()->getNbViews(), 2);

    plugin->setSkinIndex(2);
    // The new skin has to be read before anything of the old one is given up. On failure the same
    // knob object is still in place, which the comparison of pointers shows.
    EXPECT_FALSE(editor->rebuildSkin());
    EXPECT_EQ(editor->findMainControl(5), newKnob);
    editor->idle();
}

}  // namespace
}  // namespace editortest
