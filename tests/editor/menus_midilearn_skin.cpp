// The MIDI-learn menu, the skin menu, the module popup and the settings the
// menus leave for the next start, on the product plug-in.
#include "menus_fixture.h"

#include <algorithm>
#include <filesystem>

#include "editor/controls/ModuleSelector.h"

using namespace menustest;
using platform::FileDialogKind;

namespace {

std::string readAll(const std::string& path) {
    std::string bytes;
    platform::readFile(path, 1u << 20, bytes);
    return bytes;
}

struct MidiLearnMenu : MenusTest {
    // The map belongs to the process-wide globals, not to the plug-in object, so these helpers
    // work on the same map that the menu's export, import and clear act on.
    MidiLearnMap& map() { return pluginGlobals().midiLearnMap; }
    /// Binds `controller` to `parameter` by learning, as a click and a controller do.
    void learn(int32_t parameter, int32_t controller) {
        // The mode is remembered and put back, so a test can make a binding without changing what
        // the menu should show.
        const bool was = plugin->isMidiLearn();
        plugin->setMidiLearn(true);
        // The order matters: the parameter is named first, and the controller that arrives next is
        // bound to it.
        plugin->learnParameter(parameter);
        map().onController(controller);
        plugin->setMidiLearn(was);
    }
    /// The value a parameter takes when `controller` sends `value`.
    float routed(int32_t controller, int32_t parameter, float value) {
        // Starting from zero makes the result tell whether the controller got through: for
        // controller 7 sending 1.0 to the gain, 1.0 means bound and 0.0 means nothing was routed.
        plugin->setParameter(parameter, 0.0f);
        map().route(controller, value, *plugin);
        return plugin->getParameter(parameter);
    }
};

TEST_F(MidiLearnMenu, OnAndOffSwitchLearning) {
    // Checks what the menu shows as well as the plug-in's own state, since the two could drift
    // apart.
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "Off");
    choose(kTagMidiLearnMenu, 1);
    EXPECT_TRUE(plugin->isMidiLearn());
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    choose(kTagMidiLearnMenu, 0);
    EXPECT_FALSE(plugin->isMidiLearn());
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "Off");
}

// The program dialogs' rule: the user's documents, never beside the plug-in,
// and the folder is made when a dialog first opens in it.
TEST_F(MidiLearnMenu, TheFirstExportStartsInTheUsersDocumentsNotBesideThePlugin) {
    const std::string documents = platform::userDocumentsFolder() + platform::kPathSeparator + "Tolvane";
    // The default is checked first, before the globals are pointed elsewhere below.
    EXPECT_EQ(plugin->getMidiLearnFolder(), documents);
    const std::string expected = folder.file("documents") + platform::kPathSeparator + "Tolvane";
    // Both globals are moved to a folder under the test's temporary folder that does not exist
    // yet, so the folder the dialog makes lands there and not in real documents.
    pluginGlobals().userProgramFolder = expected;
    pluginGlobals().midiLearnFolder = expected;
    answerCancel();
    choose(kTagMidiLearnMenu, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, expected);
    // The dialog was cancelled and the folder is there all the same: opening the dialog makes it,
    // not a finished save.
    EXPECT_TRUE(platform::isDirectory(expected)) << "made for the dialog";
}

TEST_F(MidiLearnMenu, ExportWhileLearningWritesTheFileShowsOffAndKeepsLearning) {
    learn(param::kDetune, 74);
    // learn() has put the mode back to off, so learning is switched on here for the export to run
    // under.
    choose(kTagMidiLearnMenu, 1);
    const std::string folderBefore = plugin->getMidiLearnFolder();
    TempFolder target;
    const std::string path = target.file("mine.mcc");
    answer(path);
    choose(kTagMidiLearnMenu, 2);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogKind::save);
    EXPECT_EQ(requests[0].extension, "mcc");
    EXPECT_EQ(requests[0].proposedName, "midilearn");
    EXPECT_EQ(requests[0].folder, folderBefore);

    // A binding is written as controller:parameter, so 74:12 is controller 74 on the detune
    // parameter.
    EXPECT_NE(readAll(path).find("Tolvane::Tolvane;74:12;"), std::string::npos);
    EXPECT_EQ(plugin->getMidiLearnFolder(), target.path());
    // The menu shows the mode: learning stays on until "Off" is chosen.
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    EXPECT_TRUE(plugin->isMidiLearn());
}

TEST_F(MidiLearnMenu, ImportAddsTheFilesBindingsAndClearStopsThem) {
    TempFolder source;
    const std::string path = source.file("keys.mcc");
    {
        // Binds controller 7 to parameter 1, the gain, which the routing check below relies on.
        const std::string text = "Tolvane::Tolvane;7:1;\n\n";
        ASSERT_TRUE(platform::writeFileAtomically(path, text.data(), text.size()));
    }
    choose(kTagMidiLearnMenu, 1);
    answer(path);
    choose(kTagMidiLearnMenu, 3);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogKind::open);
    EXPECT_EQ(requests[0].extension, "mcc");
    EXPECT_EQ(requests[0].proposedName, "");
    EXPECT_EQ(plugin->getMidiLearnFolder(), source.path());
    // Import is an action and not a mode, so the menu must go back to the entry for the mode
    // instead of resting on the one just picked.
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    EXPECT_FLOAT_EQ(routed(7, param::kGain, 1.0f), 1.0f);

    choose(kTagMidiLearnMenu, 4);
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    EXPECT_FLOAT_EQ(routed(7, param::kGain, 1.0f), 0.0f);
    // Clear stops routing; what an export writes stays.
    EXPECT_NE(map().saveText().find("7:1;"), std::string::npos);
}

TEST_F(MidiLearnMenu, CancelledExportAndImportLeaveEverythingAndShowTheMode) {
    // Gives the map something to lose; with an empty one the comparison of the saved text would
    // say little.
    learn(param::kVeloCurve, 20);
    const std::string folderBefore = plugin->getMidiLearnFolder();
    const std::string storeBefore = map().saveText();
    for (int32_t entry : {2, 3}) {
        // choose() moves the menu onto the export or import entry, so "On" afterwards means that
        // the editor put it back.
        choose(kTagMidiLearnMenu, 1);
        answerCancel();
        choose(kTagMidiLearnMenu, entry);
        EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");
    }
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(plugin->getMidiLearnFolder(), folderBefore);
    EXPECT_EQ(map().saveText(), storeBefore);
    // This is the file an export would have made from the proposed name and extension in the old
    // folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folderBefore) / "midilearn.mcc"));
}

// --- skins -----------------------------------------------------------------------

struct SkinMenu : MenusTest {
    // Answers -1 for a path that is not in the list, so callers assert the result before using it
    // as an index. Looking the skin up avoids relying on the order of the scan.
    int32_t indexOf(const std::string& path) {
        const std::vector<std::string>& list = plugin->getSkinList();
        const auto it = std::find(list.begin(), list.end(), path);
        return it == list.end() ? -1 : int32_t(it - list.begin());
    }
    // The packed "Blue" differs from the folder skin in this colour, so it tells which skin is
    // really loaded, whatever the index says.
    CColor labelColour() const { return editor->getSkin().findColor("LabelColor"); }
};

TEST_F(SkinMenu, ChoosingASkinRebuildsTheWindowWithIt) {
    const int32_t blue = indexOf(bluePath);
    ASSERT_GE(blue, 0);
    // With exactly two skins, `1 - blue` below is the index of the other one: 0 gives 1 and 1
    // gives 0.
    ASSERT_EQ(plugin->getSkinList().size(), 2u);
    const int32_t folderSkin = 1 - blue;
    // Which skin is loaded at the start is not assumed; the folder skin is chosen only when it is
    // not current already.
    if (plugin->getSkinIndex() != folderSkin) choose(kTagSkinMenu, folderSkin);
    ASSERT_EQ(plugin->getSkinIndex(), folderSkin);
    EXPECT_EQ(labelColour(), (CColor{0xED, 0xE3, 0xD0, 255}));
    EXPECT_EQ(currentEntryText(kTagSkinMenu), "Tolvane");

    choose(kTagSkinMenu, blue);
    EXPECT_EQ(plugin->getSkinIndex(), blue);
    EXPECT_EQ(plugin->getSkinPath(), bluePath);
    EXPECT_EQ(labelColour(), (CColor{0x30, 0x50, 0xFF, 255}));
    // The menu is looked up again by its tag, because a pointer taken before the change would
    // belong to the old window's controls.
    EXPECT_EQ(menu(kTagSkinMenu)->getCurrent(), blue);  // the rebuilt menu
    EXPECT_EQ(currentEntryText(kTagSkinMenu), "Blue");
    EXPECT_NE(editor->findMainControl(kTagFileMenu), nullptr);
}

TEST_F(SkinMenu, APackedSkinDeletedAfterTheScanKeepsTheOldSkinAndEntry) {
    const int32_t blue = indexOf(bluePath);
    ASSERT_GE(blue, 0);
    const int32_t folderSkin = 1 - blue;
    if (plugin->getSkinIndex() != folderSkin) choose(kTagSkinMenu, folderSkin);
    // The file goes after the scan, so the menu still offers a skin that can no longer be loaded.
    ASSERT_TRUE(platform::removeFile(bluePath));

    COptionMenu* before = menu(kTagSkinMenu);
    choose(kTagSkinMenu, blue);
    EXPECT_EQ(plugin->getSkinIndex(), folderSkin);
    EXPECT_EQ(plugin->getSkinPath(), plugin->getSkinList()[size_t(folderSkin)]);
    EXPECT_EQ(labelColour(), (CColor{0xED, 0xE3, 0xD0, 255}));
    EXPECT_EQ(menu(kTagSkinMenu), before);  // nothing was rebuilt
    // choose() had already set the menu to the deleted skin, so the editor must have moved it
    // back.
    EXPECT_EQ(menu(kTagSkinMenu)->getCurrent(), folderSkin);
    EXPECT_TRUE(boxes.empty());
}

// --- what the next start finds --------------------------------------------------------

TEST_F(SkinMenu, FoldersAndSkinChosenInTheMenusAreThereAtTheNextStart) {
    const int32_t blue = indexOf(bluePath);
    ASSERT_GE(blue, 0);
    // Two separate folders, so that a mix-up between the program path and the MIDI-learn path
    // would show.
    TempFolder programs, learned;
    answer(programs.file("One.fxp"));
    choose(kTagFileMenu, 2);
    answer(learned.file("midilearn.mcc"));
    choose(kTagMidiLearnMenu, 2);
    choose(kTagSkinMenu, blue);
    // Stored at once, not only when the plug-in closes: a host that crashes
    // later does not lose them.
    std::string stored;
    // Read while the plug-in is still open; after stopPlugin() these checks could not tell an
    // immediate store from the one made on closing.
    ASSERT_TRUE(platform::readUserSetting(kTestSettingsKey, "programPath", stored));
    EXPECT_EQ(stored, programs.path());
    ASSERT_TRUE(platform::readUserSetting(kTestSettingsKey, "midilearnPath", stored));
    EXPECT_EQ(stored, learned.path());
    ASSERT_TRUE(platform::readUserSetting(kTestSettingsKey, "skin", stored));
    EXPECT_EQ(stored, bluePath);

    stopPlugin();
    PluginGlobals& g = pluginGlobals();
    // The globals outlive the plug-in object. Without clearing them the second start could simply
    // find the old values, and the test would not prove that they came from the settings.
    g.programFolder.clear();
    g.midiLearnFolder.clear();
    g.skinPath.clear();
    g.skinIndex = 0;
    startPlugin();
    EXPECT_EQ(plugin->getProgramFolder(), programs.path());
    EXPECT_EQ(plugin->getMidiLearnFolder(), learned.path());
    EXPECT_EQ(plugin->getSkinPath(), bluePath);
    EXPECT_EQ(menu(kTagSkinMenu)->getCurrent(), blue);
    EXPECT_EQ(labelColour(), (CColor{0x30, 0x50, 0xFF, 255}));
}

// --- module popup ----------------------------------------------------------------------

struct ModulePopup : MenusTest {
    /// A selector for module page `page`, on the editor's frame, reporting to the editor.
    ModuleSelector* addSelector(int32_t page) {
        // The selector is given the address of `selectorPage`, which is a fixture member and not a
        // local so that the pointer stays valid after this helper returns.
        auto* s = new ModuleSelector(plugin.get(), CRect(400, 380, 440, 396), editor, kTagNoAction, nullptr, "Voice", 0,
                                     page, &selectorPage);
        editor->getFrame()->addView(s);
        return s;
    }
    /// A right click on the selector, with the popup answering `entry`.
    void pick(ModuleSelector* s, int32_t entry) {
        // The choice is queued before the click, because the popup is opened and answered while
        // the mouse events are dispatched.
        backend->menuChoices.push_back(entry);
        const CRect& r = s->getViewSize();
        const CPoint p(r.left + 5, r.top + 5);
        editor->getFrame()->dispatchMouseDown(p, kRButton);
        editor->getFrame()->dispatchMouseUp(p, 0);
    }
    /// The parameters the voices own, in table order.
    static std::vector<int32_t> voiceParameters() {
        std::vector<int32_t> ids;
        // Walks the table in ascending order, so index k here and index k in voiceValues() mean
        // the same parameter.
        for (int32_t j = 0; j < param::kParameterCount; ++j)
            if (param::find(j)->owner == ParameterOwner::kVoice) ids.push_back(j);
        return ids;
    }
    std::vector<float> voiceValues() {
        std::vector<float> v;
        for (int32_t j : voiceParameters()) v.push_back(plugin->getParameter(j));
        return v;
    }
    int32_t selectorPage = 1;
};

TEST_F(ModulePopup, EntriesReachTheModuleOperationsOfPageMinusOne) {
    ModuleSelector* s = addSelector(3);
    // The selector for page 3 must act on module 2, as pages count from one and modules from zero.
    // The spy notes each call and then passes it on to the real operation.
    pick(s, 2);
    ASSERT_EQ(backend->menusShown.size(), 1u);
    EXPECT_EQ(backend->menusShown[0].entries, (std::vector<std::string>{"Copy", "Paste", "Undo"}));
    EXPECT_EQ(plugin->moduleCalls, (std::vector<std::string>{"undo 2"}));
    pick(s, 0);
    pick(s, 1);
    EXPECT_EQ(plugin->moduleCalls, (std::vector<std::string>{"undo 2", "copy 2", "paste 2"}));
}

TEST_F(ModulePopup, CopyPasteUndoMoveTheVoiceSettings) {
    ModuleSelector* s = addSelector(2);
    for (int32_t j : voiceParameters()) plugin->setParameter(j, 0.25f);
    // The values are read back instead of assuming 0.25, since a parameter may not return exactly
    // what was set.
    const std::vector<float> copied = voiceValues();
    pick(s, 0);
    for (int32_t j : voiceParameters()) plugin->setParameter(j, 0.75f);
    const std::vector<float> changed = voiceValues();
    // If both settings read back the same, neither the paste nor the undo could be seen to do
    // anything.
    ASSERT_NE(copied, changed);

    // Values pass through the parameters' real values, so they come back
    // within a rounding step.
    pick(s, 1);
    const std::vector<float> pasted = voiceValues();
    // The module's first run ends before Bw; the voice rows appended to the
    // table later travel with it.
    for (size_t k = 0; k < pasted.size(); ++k) {
        const int32_t id = voiceParameters()[k];
        // Bw is not carried by the copy, so it must keep the later value exactly, while the other
        // voice parameters return to the copied ones.
        if (id != param::kBw) EXPECT_NEAR(pasted[k], copied[k], 1e-5f) << "parameter " << id;
        else EXPECT_EQ(pasted[k], changed[k]) << "parameter " << id;
    }

    // Undo takes back the paste alone: the values return to those set just before it, not to the
    // ones that were copied.
    pick(s, 2);
    const std::vector<float> undone = voiceValues();
    for (size_t k = 0; k < undone.size(); ++k)
        EXPECT_NEAR(undone[k], changed[k], 1e-5f) << "parameter " << voiceParameters()[k];
}

}  // namespace
