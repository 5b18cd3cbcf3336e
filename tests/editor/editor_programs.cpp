// The program controls of the header on the product plug-in with the factory
// bank the build writes: categories as menus of their own, "Init", the user's
// programs, the edited mark and the place in the bank, stepping round, and
// the folder saving starts in.
#include <filesystem>
#include <string>
#include <vector>

#include "editor/controls/ProgramMenu.h"
#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "menus_fixture.h"

using namespace menustest;

namespace {

struct ProgramControls : MenusTest {
    void SetUp() override {
        MenusTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path built = fs::path(TOLVANE_BINARY_DIR) / "out" / "programs";
        ASSERT_TRUE(fs::exists(built / "factory.index")) << "the build writes the factory bank";
        fs::create_directories(fs::path(folder.file("programs")));
        for (const auto& entry : fs::directory_iterator(built))
            fs::copy_file(entry.path(), fs::path(folder.file("programs")) / entry.path().filename());
        plugin->loadProgramFolder();
        plugin->setProgram(0);
    }
    CControl* programMenu() const { return editor->findMainControl(kTagProgramMenu); }
    ProgramNameField* nameField() const {
        return dynamic_cast<ProgramNameField*>(editor->findMainControl(kTagProgramName));
    }
    /// Opens the program menu, answering its popups in turn with `choices`.
    void openMenu(std::vector<int32_t> choices) {
        backend->menusShown.clear();
        backend->menuChoices = std::move(choices);
        click(programMenu());
    }
    int32_t indexOf(const std::vector<std::string>& entries, const std::string& text) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == text) return int32_t(i);
        return -1;
    }
    void click(CControl* c) {
        const CRect& r = c->getViewSize();
        const CPoint p(r.left + r.width() / 2, r.top + r.height() / 2);
        editor->getFrame()->dispatchMouseDown(p, kLButton);
        editor->getFrame()->dispatchMouseUp(p, 0);
    }
};

TEST_F(ProgramControls, CategoriesOpenAsMenusOfTheirOwnAndLeadBack) {
    openMenu({});  // dismissed: only the first level shows
    ASSERT_EQ(backend->menusShown.size(), 1u);
    const std::vector<std::string> top = backend->menusShown[0].entries;
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(top[0], "Init");
    EXPECT_EQ(top[2], "Classic tines  >");
    EXPECT_TRUE(backend->menusShown[0].checked[2]) << "the category of the current program";
    EXPECT_EQ(top.back(), "User  >");
    const int32_t bells = indexOf(top, "Bells and glass  >");
    ASSERT_GT(bells, 2);
    EXPECT_EQ(indexOf(top, "Other  >"), -1) << "every factory program has its category";

    // Into a category, back out, into it again and pick its second program.
    openMenu({bells, 0, bells, 3});
    ASSERT_EQ(backend->menusShown.size(), 4u);
    const std::vector<std::string> inner = backend->menusShown[1].entries;
    EXPECT_EQ(inner[0], "< Bells and glass");
    EXPECT_EQ(backend->menusShown[2].entries, top);
    const std::string picked = inner[3].substr(4);  // "NN  Name"
    EXPECT_EQ(plugin->programs[size_t(plugin->getProgram())].name, picked);
    EXPECT_EQ(nameField()->getPlace(), inner[3].substr(0, 2) + "/64");

    // A renamed program leaves its category for "Other".
    std::string renamed = "Mine";
    plugin->setProgramName(&renamed[0]);
    openMenu({});
    const int32_t other = indexOf(backend->menusShown[0].entries, "Other  >");
    ASSERT_GT(other, 0);
    openMenu({other});
    EXPECT_NE(indexOf(backend->menusShown[1].entries, menu(kTagProgramMenu)->getEntry(plugin->getProgram())), -1);
}

TEST_F(ProgramControls, InitSetsEveryParameterToItsDefault) {
    plugin->setProgram(5);
    openMenu({0});
    EXPECT_EQ(plugin->getProgram(), 5) << "in the current slot";
    EXPECT_EQ(plugin->programs[5].name, "Init");
    for (int32_t i = 0; i < param::kParameterCount; ++i) {
        const Parameter* p = plugin->getParameterRecord(i);
        EXPECT_EQ(p->value(), p->valueFor(p->defaultValue())) << p->name();
    }
    EXPECT_FALSE(nameField()->isEdited());
}

TEST_F(ProgramControls, TheUsersProgramsAreListedAndLoad) {
    // The user's folder inside the test's own (the real documents stay untouched).
    const std::string user = folder.file("documents");
    pluginGlobals().userProgramFolder = user;
    openMenu({int32_t(0)});  // Init, so the saved program differs from slot 0's
    std::filesystem::create_directories(user);
    plugin->saveProgram(user + platform::kPathSeparator + "My Keys.fxp");
    plugin->setProgram(2);

    openMenu({});
    const int32_t userEntry = int32_t(backend->menusShown[0].entries.size()) - 1;
    openMenu({userEntry, 2});
    ASSERT_EQ(backend->menusShown.size(), 2u);
    EXPECT_EQ(backend->menusShown[1].entries[0], "< User");
    EXPECT_EQ(backend->menusShown[1].entries[2], "My Keys");
    EXPECT_EQ(plugin->getProgram(), 2);
    EXPECT_EQ(plugin->programs[2].name, "My Keys");
    const Parameter* cutoff = plugin->getParameterRecord(param::kCutoff);
    EXPECT_EQ(cutoff->value(), cutoff->valueFor(cutoff->defaultValue())) << "the saved Init program";
}

TEST_F(ProgramControls, TheNameFieldMarksAnEditedProgramAndShowsItsPlace) {
    ProgramNameField* field = nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getPlace(), "01/64");
    EXPECT_FALSE(field->isEdited());

    CControl* knob = editor->findMainControl(param::kFDecay);
    const CRect& r = knob->getViewSize();
    const CPoint p(r.left + r.width() / 2, r.top + r.height() / 2);
    editor->getFrame()->dispatchMouseDown(p, kLButton);
    editor->getFrame()->dispatchMouseMoved(CPoint(p.h, p.v - 20), kLButton);
    editor->getFrame()->dispatchMouseUp(CPoint(p.h, p.v - 20), 0);
    EXPECT_TRUE(field->isEdited());
    EXPECT_EQ(field->text(), plugin->programs[0].name) << "the mark is drawn, not part of the name";
    ASSERT_TRUE(editor->undo());
    EXPECT_FALSE(field->isEdited()) << "back as loaded";
    ASSERT_TRUE(editor->redo());
    plugin->setParameter(param::kDrive, 0.1f);
    EXPECT_TRUE(field->isEdited());

    // Previous and next go round the ends; a load is unedited.
    click(editor->findMainControl(kTagPreviousProgram));
    EXPECT_EQ(plugin->getProgram(), 63);
    EXPECT_EQ(field->getPlace(), "64/64");
    EXPECT_FALSE(field->isEdited());
    click(editor->findMainControl(kTagNextProgram));
    EXPECT_EQ(plugin->getProgram(), 0);
    EXPECT_EQ(field->getPlace(), "01/64");
}

TEST_F(ProgramControls, SavingStartsInTheUsersDocumentsNotBesideThePlugin) {
    const std::string documents = platform::userDocumentsFolder() + platform::kPathSeparator + "Tolvane";
    EXPECT_EQ(plugin->getProgramFolder(), documents);
    EXPECT_EQ(pluginGlobals().userProgramFolder, documents);
    // The same with a user folder inside the test's own, which the dialog makes.
    const std::string expected = folder.file("documents") + platform::kPathSeparator + "Tolvane";
    pluginGlobals().userProgramFolder = expected;
    pluginGlobals().programFolder = expected;
    answerCancel();
    choose(kTagFileMenu, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, expected);
    EXPECT_TRUE(platform::isDirectory(expected)) << "made for the dialog";
    EXPECT_EQ(requests[0].folder.find(folder.file("programs")), std::string::npos);
}

}  // namespace
