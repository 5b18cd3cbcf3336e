// What a musician does to a control beside dragging it, on the product
// plug-in and its shipped skin: the right-click menu (learn this control,
// forget its controller, reset), typed values, and undo and redo.
#include <cmath>
#include <string>
#include <thread>

#include "editor/controls/ParameterControls.h"
#include "editor/controls/ValueReadout.h"
#include "engine/ParameterTable.h"
#include "menus_fixture.h"

using namespace menustest;

namespace {

// Works mostly on one knob, the decay, whose value is displayed in seconds with two decimals.
// Mouse and key helpers go through the frame, as real input does, while the tests read the results
// from the plug-in.
struct Interactions : MenusTest {
    CControl* knob() const { return editor->findMainControl(param::kFDecay); }
    CPoint centre(const CControl* c) const {
        const CRect& r = c->getViewSize();
        return CPoint(r.left + r.width() / 2, r.top + r.height() / 2);
    }
    float value() const { return plugin->getParameter(param::kFDecay); }
    std::string shown() const { return plugin->parameterText(param::kFDecay).value; }

    // Positive distances go up, since y grows downwards, and negative ones go down.
    void drag(CControl* c, int32_t pixelsUp) {
        const CPoint p = centre(c);
        editor->getFrame()->dispatchMouseDown(p, kLButton);
        // Multiplying before dividing makes the last move land exactly on the target: 30 pixels
        // give 7, 15, 22 and 30.
        for (int32_t step = 1; step <= 4; ++step)
            editor->getFrame()->dispatchMouseMoved(CPoint(p.h, p.v - pixelsUp * step / 4), kLButton);
        editor->getFrame()->dispatchMouseUp(CPoint(p.h, p.v - pixelsUp), 0);
    }
    /// Right-clicks the control and picks the entry whose text starts with
    /// `entry` (none: the menu is dismissed); answers the entries shown.
    std::vector<std::string> contextMenu(CControl* c, const std::string& entry) {
        // With no queued choice the first popup is dismissed, so looking at the entries changes
        // nothing.
        backend->menuChoices.clear();
        // The popup is answered from the queue: run it once to see the
        // entries, then again with the choice.
        editor->getFrame()->dispatchMouseDown(centre(c), kRButton);
        editor->getFrame()->dispatchMouseUp(centre(c), 0);
        EXPECT_FALSE(backend->menusShown.empty());
        // EXPECT does not stop the function, so this return keeps back() off an empty list.
        if (backend->menusShown.empty()) return {};
        // A copy is needed because the second popup may add to menusShown. It also means the
        // caller gets the entries as they stood before the choice took effect.
        const std::vector<std::string> entries = backend->menusShown.back().entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Only the start has to match, and every match is clicked, so the prefix should fit a
            // single entry. If none fits, nothing is chosen.
            if (!entry.empty() && entries[i].compare(0, entry.size(), entry) == 0) {
                backend->menuChoices = {int32_t(i)};
                editor->getFrame()->dispatchMouseDown(centre(c), kRButton);
                editor->getFrame()->dispatchMouseUp(centre(c), 0);
            }
        }
        return entries;
    }
    void key(uint8_t virt, int32_t character = 0) {
        CKeyCode k;
        k.virt = virt;
        k.character = character;
        editor->getFrame()->dispatchKeyDown(k);
    }
    void type(const std::string& text) {
        // A space is sent with its virtual key as well as its character; other characters have no
        // virtual key.
        for (char c : text) key(c == ' ' ? kKeySpace : 0, c);
    }
};

// Four distinct values, v0 to v3, mark the state before and after three gestures, so each undo or
// redo can be checked by value alone.
TEST_F(Interactions, UndoAndRedoWalkADragATypedValueAndAResetAsOneStepEach) {
    CControl* k = knob();
    ASSERT_NE(k, nullptr);
    const float v0 = value();
    drag(k, 40);
    const float v1 = value();
    ASSERT_NE(v1, v0);

    ASSERT_TRUE(editor->openValueEntry(param::kFDecay));
    type("350 ms");
    key(kKeyReturn);
    // The typed unit is converted: 350 ms is 0.35 s.
    EXPECT_EQ(shown(), "0.35");
    const float v2 = value();

    contextMenu(k, "Reset to default");
    const float v3 = value();
    EXPECT_FLOAT_EQ(v3, param::info(param::kFDecay).defaultValue);
    // If the reset changed nothing, the first undo below could not be told from no undo at all.
    ASSERT_NE(v3, v2);

    // Back, one gesture at a time; the knob follows each step.
    for (float expected : {v2, v1, v0}) {
        // No idle runs between the undo and the checks, so the knob has to be updated by the undo
        // itself.
        ASSERT_TRUE(editor->undo());
        EXPECT_FLOAT_EQ(value(), expected);
        EXPECT_FLOAT_EQ(k->getValue(), expected);
    }
    // Three undos use up the history, so the drag's four moves and the typed characters did not
    // become steps of their own.
    EXPECT_FALSE(editor->undo());
    for (float expected : {v1, v2, v3}) {
        ASSERT_TRUE(editor->redo());
        EXPECT_FLOAT_EQ(value(), expected);
    }
    EXPECT_FALSE(editor->redo());

    // The keys and the File menu reach the same history, and name the step.
    const COptionMenu* file = menu(kTagFileMenu);
    ASSERT_NE(file, nullptr);
    // The undo entry is second from the end and carries the parameter's name. From here the value
    // goes v3, v2 by Ctrl+Z, v3 by Ctrl+Y, v2 by the menu, and v3 by Ctrl+Shift+Z.
    EXPECT_EQ(file->getEntry(file->getNbEntries() - 2), "Undo Fundamental Decay");
    VstKeyCode z{'z', 0, MODIFIER_CONTROL};
    EXPECT_EQ(editor->onKeyDown(z), 1);
    EXPECT_FLOAT_EQ(value(), v2);
    VstKeyCode y{'y', 0, MODIFIER_CONTROL};
    EXPECT_EQ(editor->onKeyDown(y), 1);
    EXPECT_FLOAT_EQ(value(), v3);
    choose(kTagFileMenu, file->getNbEntries() - 2);
    EXPECT_FLOAT_EQ(value(), v2);
    VstKeyCode shiftZ{'Z', 0, MODIFIER_CONTROL | MODIFIER_SHIFT};
    EXPECT_EQ(editor->onKeyDown(shiftZ), 1);
    EXPECT_FLOAT_EQ(value(), v3);
}

TEST_F(Interactions, HostChangesStayOutOfTheHistoryAndAProgramLoadClearsIt) {
    drag(knob(), 30);
    ASSERT_TRUE(editor->getHistory().canUndo());
    const float edited = value();
    plugin->setParameter(param::kDrive, 0.9f);  // host automation
    ASSERT_TRUE(editor->undo());
    EXPECT_FLOAT_EQ(plugin->getParameter(param::kDrive), 0.9f) << "the host's change is not undone";
    EXPECT_NE(value(), edited);
    // Puts the edit back on the undo side, so the program choice below has something to clear.
    ASSERT_TRUE(editor->redo());

    choose(kTagProgramMenu, 3);
    EXPECT_FALSE(editor->getHistory().canUndo());
    EXPECT_FALSE(editor->getHistory().canRedo());
    // A load the host makes from another thread clears it at the next idle.
    drag(knob(), 30);
    ASSERT_TRUE(editor->getHistory().canUndo());
    // Joining first means the load is finished before idle runs, so the result does not depend on
    // timing.
    std::thread([&] { plugin->setProgram(4); }).join();
    editor->idle();
    EXPECT_FALSE(editor->getHistory().canUndo());
}

TEST_F(Interactions, TypedTextThatIsNoValueChangesNothingAndEscapeCancels) {
    const float before = value();
    // One text is no number, one is beyond the range of a float (about 3.4e38), and one has a unit
    // that does not fit a time.
    for (const char* nonsense : {"abc", "1e40", "3 Hz"}) {
        ASSERT_TRUE(editor->openValueEntry(param::kFDecay)) << nonsense;
        type(nonsense);
        key(kKeyReturn);
        // Compared exactly, because a rejected text must not write the value at all, not even a
        // rounded copy.
        EXPECT_EQ(value(), before) << nonsense;
        editor->idle();
        // The field opens again with what was typed, to be corrected.
        ASSERT_NE(editor->getValueEntry(), nullptr) << nonsense;
        EXPECT_EQ(editor->getValueEntry()->text(), nonsense);
        key(kKeyEscape);
        editor->idle();
        EXPECT_EQ(editor->getValueEntry(), nullptr) << nonsense;
    }
    // Rejected entries leave no undo step behind.
    EXPECT_FALSE(editor->getHistory().canUndo());

    ASSERT_TRUE(editor->openValueEntry(param::kFDecay));
    // This text would be valid, so the unchanged value comes from Escape and not from a rejection.
    type("2");
    key(kKeyEscape);
    EXPECT_EQ(value(), before);
    ASSERT_TRUE(editor->openValueEntry(param::kFDecay));
    type("2 s");
    key(kKeyReturn);
    EXPECT_EQ(shown(), "2.00");
}

TEST_F(Interactions, TheReadoutsDoubleClickAndEnterOverAKnobOpenItsField) {
    CControl* k = knob();
    // A drag shows the readout; it stays while the mouse rests there.
    editor->getFrame()->dispatchMouseDown(centre(k), kLButton);
    // Idle runs while the button is still down, which brings the readout up without any movement.
    editor->idle();
    editor->getFrame()->dispatchMouseUp(centre(k), 0);
    editor->idle();
    const ValueReadout* readout = editor->getReadout();
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(readout->isVisible());
    const CRect r = readout->getViewSize();
    const CPoint onReadout(r.left + r.width() / 2, r.top + r.height() / 2);
    editor->getFrame()->dispatchMouseDown(onReadout, kLButton);
    editor->getFrame()->dispatchMouseUp(onReadout, 0);
    EXPECT_EQ(editor->getValueEntry(), nullptr) << "a single click does not";
    // The second press at the same point completes the double click.
    editor->getFrame()->dispatchMouseDown(onReadout, kLButton);
    editor->getFrame()->dispatchMouseUp(onReadout, 0);
    ASSERT_NE(editor->getValueEntry(), nullptr);
    EXPECT_EQ(editor->getValueEntry()->text(), shown() + " s") << "what the readout shows";
    key(kKeyEscape);
    editor->idle();
    ASSERT_EQ(editor->getValueEntry(), nullptr);

    // Enter over a knob.
    editor->getFrame()->dispatchMouseMoved(centre(k), 0);
    key(kKeyReturn);
    ASSERT_NE(editor->getValueEntry(), nullptr);
    // A number without a unit is taken in the displayed unit, seconds here.
    type("1.5");
    key(kKeyReturn);
    EXPECT_EQ(shown(), "1.50");
}

TEST_F(Interactions, TheMenuLearnsForThisControlAloneAndForgetsItsController) {
    MidiLearnMap& map = pluginGlobals().midiLearnMap;
    CControl* k = knob();
    const std::vector<std::string> entries = contextMenu(k, "MIDI learn");
    ASSERT_EQ(entries.size(), 3u) << "no controller bound yet: nothing to forget";
    EXPECT_EQ(entries[2], "Enter value...");
    EXPECT_FALSE(plugin->isMidiLearn()) << "the global learn mode stays off";
    // Arming belongs to the map in the plug-in globals, so it can be set while the plug-in's learn
    // mode is off. The knob shows its mark only after the next idle.
    EXPECT_EQ(map.armedParameter(), param::kFDecay);
    editor->idle();
    EXPECT_TRUE(dynamic_cast<MidiLearnControl*>(k)->isArmed());

    // Other controls drag as ever while it waits; Escape cancels the wait.
    CControl* other = editor->findMainControl(param::kDrive);
    ASSERT_NE(other, nullptr);
    const float drive = plugin->getParameter(param::kDrive);
    drag(other, -30);
    EXPECT_NE(plugin->getParameter(param::kDrive), drive);
    EXPECT_EQ(map.armedParameter(), param::kFDecay);
    // An empty entry only looks at the menu. While the control is armed, the first entry offers to
    // cancel.
    EXPECT_EQ(contextMenu(k, "")[0], "Cancel MIDI learn");
    key(kKeyEscape);
    EXPECT_EQ(map.armedParameter(), -1);
    editor->idle();
    EXPECT_FALSE(dynamic_cast<MidiLearnControl*>(k)->isArmed());

    // Armed again, the next controller binds it, and its menu forgets it.
    contextMenu(k, "MIDI learn");
    map.onController(74);
    EXPECT_EQ(map.activeBindings(74), std::vector<int32_t>{param::kFDecay});
    EXPECT_EQ(map.armedParameter(), -1);
    // Binding controller 74 has disarmed the map, so a second controller finds nothing waiting.
    map.onController(75);
    EXPECT_TRUE(map.activeBindings(75).empty()) << "one controller only";
    // The entry is still in the returned list, which was read before the choice; the next check
    // shows that the binding is gone.
    EXPECT_EQ(contextMenu(k, "Forget CC 74")[1], "Forget CC 74");
    EXPECT_TRUE(map.activeBindings(74).empty());
}

// With the mode on, one press both arms the knob and starts the drag, so the value moves although
// learning is active.
TEST_F(Interactions, InLearnModeAKnobArmsAndStillDrags) {
    MidiLearnMap& map = pluginGlobals().midiLearnMap;
    plugin->setMidiLearn(true);
    const float before = value();
    drag(knob(), 30);
    EXPECT_EQ(map.armedParameter(), param::kFDecay);
    EXPECT_NE(value(), before);
    // Learning is switched off again so that the test does not end with the mode on.
    plugin->setMidiLearn(false);
}

}  // namespace
