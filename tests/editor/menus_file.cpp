// The File menu and the program controls, driven through the editor's
// valueChanged on the product plug-in with answered file dialogs.
#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/ParameterTable.h"
#include "menus_fixture.h"

#include "editor/controls/Notice.h"

using namespace menustest;
using platform::FileDialogKind;

namespace {

// Joins four bytes with the most significant first, so 00 00 03 E8 reads as 1000. Each byte goes
// through uint8_t before it is widened; where char is signed, a byte from 0x80 up would otherwise
// smear its sign over the higher bits. Nothing checks the range here: the caller must know that
// `at + 3` lies inside the string.
uint32_t bigEndian32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

std::string readAll(const std::string& path) {
    std::string bytes;
    platform::readFile(path, 16u << 20, bytes);
    return bytes;
}

struct FileMenu : MenusTest {
    /// Program `p` made recognisable: a name and a value pattern.
    void shapeProgram(int32_t p, const char* name) {
        // The program has to be current before it is shaped, because setProgramName and
        // setParameter take no program number. A failing ASSERT leaves only this helper; the
        // calling test runs on.
        choose(kTagProgramMenu, p);
        ASSERT_EQ(plugin->getProgram(), p);
        // setProgramName wants a writable char pointer, hence the copy of the literal.
        std::string text = name;
        plugin->setProgramName(&text[0]);
        // Gives values from 0.0 to 1.0 in steps of 0.1. For program 5, parameters 0, 1 and 2 get
        // 0.5, 0.1 and 0.8. As 7 and 11 share no factor, eleven neighbouring parameters all
        // differ, and another `p` shifts the whole pattern unless it differs by a multiple of 11.
        for (int32_t j = 0; j < TolvanePlugin::kNumParams; ++j)
            plugin->setParameter(j, float((j * 7 + p) % 11) / 10.0f);
    }
    std::vector<float> engineValues() {
        std::vector<float> v;
        for (int32_t j = 0; j < TolvanePlugin::kNumParams; ++j) v.push_back(plugin->getParameter(j));
        return v;
    }
    std::string programNameShown() {
        auto* field = dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName));
        return field ? field->text() : "<no field>";
    }
};

TEST_F(FileMenu, SaveProgramProposesItsNameAndWritesTheProgramFile) {
    shapeProgram(5, "Bright Tines");
    // Read before the save, because a successful save moves the program folder.
    const std::string folderBefore = plugin->getProgramFolder();
    TempFolder target;
    const std::string path = target.file("Warm Keys.fxp");
    // The answer must be queued before the menu entry is chosen: the dialog handler takes it while
    // choose() runs, and an empty queue counts as a cancel.
    answer(path);
    choose(kTagFileMenu, 2);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogKind::save);
    EXPECT_EQ(requests[0].extension, "fxp");
    EXPECT_EQ(requests[0].proposedName, "Bright Tines");
    EXPECT_EQ(requests[0].folder, folderBefore);

    // The program takes the file's name; the folder advances to the file's.
    EXPECT_EQ(plugin->getProgram(), 5);
    EXPECT_EQ(plugin->programs[5].name, "Warm Keys");
    EXPECT_EQ(plugin->getProgramFolder(), target.path());
    EXPECT_EQ(programNameShown(), "Warm Keys");
    // The menu numbers programs from one with two digits, so slot 5 appears as "06".
    EXPECT_EQ(menu(kTagProgramMenu)->getEntry(5), "06  Warm Keys");

    const std::string b = readAll(path);
    // Guards the fixed offsets below: the header fields end at byte 59 and the program's chunk
    // starts at byte 60.
    ASSERT_GT(b.size(), 60u);
    EXPECT_EQ(b.substr(0, 4), "CcnK");
    // The length field leaves out the four magic bytes and itself, so a file of 200 bytes would
    // hold 192 here.
    EXPECT_EQ(bigEndian32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 4), "FPCh");
    EXPECT_EQ(bigEndian32(b, 12), 1u);
    EXPECT_EQ(b.substr(16, 4), "Tqvl");
    EXPECT_EQ(bigEndian32(b, 20), 1000u);  // the plug-in version, 1.0.0.0 as the record holds it
    EXPECT_EQ(bigEndian32(b, 24), static_cast<uint32_t>(param::kParameterCount));
    // The name field is 28 bytes wide: nine characters of "Warm Keys" and 19 zeros. Comparing
    // std::strings covers the padding too, where a C string comparison would stop at the first
    // zero.
    EXPECT_EQ(b.substr(28, 28), std::string("Warm Keys") + std::string(19, '\0'));  // for hosts that show it
    // The chunk's own length sits in bytes 56 to 59, directly before the chunk, which runs to the
    // end of the file.
    EXPECT_EQ(bigEndian32(b, 56), b.size() - 60);
    EXPECT_EQ(b.substr(60, 10), "Warm Keys;");
}

TEST_F(FileMenu, AFailedSaveTellsTheUserWhichFileAndWhy) {
    TempFolder target;
    const std::string existing = target.file("Kept.fxp");
    ASSERT_TRUE(platform::writeFileAtomically(existing, "old", 3));
    // Three paths lie in a folder that was never created, and the last uses a regular file as if
    // it were a folder. These fail whatever rights the test runs with. Between them they cover the
    // program, bank and MIDI-learn writers.
    struct Case {
        int32_t tag, entry;
        std::string path;
    } cases[] = {
        {kTagFileMenu, 2, target.file("missing") + platform::kPathSeparator + "Warm Keys.fxp"},
        {kTagFileMenu, 3, target.file("missing") + platform::kPathSeparator + "All.fxb"},
        {kTagMidiLearnMenu, 2, target.file("missing") + platform::kPathSeparator + "midilearn.mcc"},
        {kTagFileMenu, 2, existing + platform::kPathSeparator + "Inside a file.fxp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        answer(c.path);
        choose(c.tag, c.entry);
        // Told over the editor.
        auto* notice = dynamic_cast<NoticeBox*>(editor->getNotice());
        ASSERT_NE(notice, nullptr);
        const std::string& text = notice->getText();
        // With a start position of 0, rfind can only match at the very beginning, so this is a
        // "starts with" test.
        EXPECT_EQ(text.rfind("Could not save\n" + c.path + "\n", 0), 0u) << text;
        // The system's reason follows the path, then what became of an older file.
        const std::string reason = text.substr(text.find(c.path) + c.path.size() + 1);
        // `reason` begins just past the newline after the path, so a newline at index 0 would mean
        // an empty reason line.
        EXPECT_GT(reason.find('\n'), 0u) << text;
        EXPECT_NE(reason.find("left unchanged"), std::string::npos) << text;
        // The notice is cleared before the next case, so that the next getNotice() cannot answer
        // with this one.
        notice->dismiss();
        editor->idle();
    }
    // The fourth case tried to write beneath this file, and its three bytes must have survived.
    EXPECT_EQ(readAll(existing), "old");
    EXPECT_TRUE(boxes.empty()) << "no box of the system's";

    // A save that works says nothing.
    answer(target.file("Fine.fxp"));
    choose(kTagFileMenu, 2);
    editor->idle();
    EXPECT_EQ(editor->getNotice(), nullptr);
}

#ifndef _WIN32
TEST_F(FileMenu, ASaveThroughALinkToADeviceOrAPipeIsRefusedAndSaysWhy) {
    TempFolder target;
    const std::string pipe = target.file("pipe");
    // Opening a pipe for writing normally waits for a reader, and there is none here, so a save
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& to : {std::string("/dev/null"), pipe}) {
        const std::string link = target.file("Linked.fxp");
        // create_symlink throws when the name is taken, so the second round needs the first link
        // gone. In the first round there is nothing to remove, which is no error. remove() takes
        // away the link, not its target.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(to, link);
        answer(link);
        choose(kTagFileMenu, 2);
        auto* notice = dynamic_cast<NoticeBox*>(editor->getNotice());
        ASSERT_NE(notice, nullptr) << to;
        EXPECT_EQ(notice->getText(), FileResult::failed(link, platform::kLinkNotToFileReason).message());
        notice->dismiss();
        editor->idle();
        // is_symlink looks at the link itself, so this fails if the save replaced the link with a
        // regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << to;
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}
#endif

TEST_F(FileMenu, LoadProgramFillsTheCurrentProgramFromTheFile) {
    shapeProgram(5, "Bright Tines");
    const std::vector<float> saved = engineValues();
    TempFolder target;
    const std::string path = target.file("Warm Keys.fxp");
    answer(path);
    choose(kTagFileMenu, 2);
    const ProgramSlot program5 = plugin->programs[5];

    choose(kTagProgramMenu, 9);
    ASSERT_EQ(plugin->getProgram(), 9);
    // Makes sure the load has something to change; with equal values the checks below would prove
    // nothing.
    ASSERT_NE(engineValues(), saved);
    answer(path);
    choose(kTagFileMenu, 0);

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, FileDialogKind::open);
    EXPECT_EQ(requests[1].extension, "fxp");
    EXPECT_EQ(requests[1].proposedName, "");
    EXPECT_EQ(requests[1].folder, target.path());  // where the last file went

    EXPECT_EQ(plugin->getProgram(), 9);
    EXPECT_EQ(plugin->programs[9].name, "Warm Keys");
    // Program 9 now holds the sound in the file: its chunk is the file's chunk.
    void* chunk = nullptr;
    const VstInt32 size = plugin->getChunk(&chunk, true);
    ASSERT_GT(size, 0);
    // Everything from byte 60 on is the chunk. The string is built with an explicit size so that
    // zero bytes inside the chunk do not cut it short.
    EXPECT_EQ(std::string(static_cast<const char*>(chunk), size_t(size)), readAll(path).substr(60));
    // The tolerance stays below the 0.1 step between the values shapeProgram sets.
    for (size_t j = 0; j < saved.size(); ++j) EXPECT_NEAR(engineValues()[j], saved[j], 0.06f) << "parameter " << j;
    EXPECT_EQ(plugin->programs[5].name, program5.name);
    EXPECT_EQ(programNameShown(), "Warm Keys");
}

TEST_F(FileMenu, CancelledDialogsChangeNothing) {
    shapeProgram(3, "Kept");
    const std::vector<ProgramSlot> before = plugin->programs;
    const std::string folderBefore = plugin->getProgramFolder();
    // Entries 0 to 3 are load program, load bank, save program and save bank. Each makes one
    // request, so the index into `requests` below equals the entry.
    for (int32_t entry : {0, 1, 2, 3}) {
        answerCancel();
        choose(kTagFileMenu, entry);
    }
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].kind, FileDialogKind::open);
    EXPECT_EQ(requests[1].extension, "fxb");
    EXPECT_EQ(requests[3].kind, FileDialogKind::save);
    EXPECT_EQ(requests[3].extension, "fxb");
    EXPECT_EQ(requests[3].proposedName, "");
    EXPECT_EQ(plugin->getProgram(), 3);
    EXPECT_EQ(plugin->getProgramFolder(), folderBefore);
    ASSERT_EQ(plugin->programs.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(plugin->programs[i].name, before[i].name);
        EXPECT_EQ(plugin->programs[i].values, before[i].values);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileMenu, SaveBankThenLoadBankRestoresEveryProgram) {
    for (int32_t p = 0; p < TolvanePlugin::kNumPrograms; ++p) plugin->programs[size_t(p)].name = "Bank " + std::to_string(p);
    shapeProgram(6, "Bank 6");
    TempFolder target;
    const std::string path = target.file("All.fxb");
    answer(path);
    choose(kTagFileMenu, 3);
    EXPECT_EQ(plugin->getProgramFolder(), target.path());
    EXPECT_EQ(readAll(path).substr(8, 4), "FBCh");

    const std::vector<ProgramSlot> saved = plugin->programs;
    // Every name is spoilt after the save, so only the file can bring the old ones back.
    for (ProgramSlot& slot : plugin->programs) slot.name = "changed";
    answer(path);
    choose(kTagFileMenu, 1);
    EXPECT_EQ(requests.back().folder, target.path());
    EXPECT_EQ(plugin->getProgram(), 6);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(plugin->programs[i].name, saved[i].name);
    EXPECT_EQ(menu(kTagProgramMenu)->getEntry(63), "64  Bank 63");
}

TEST_F(FileMenu, CopyAndPasteTheCurrentProgram) {
    shapeProgram(2, "Source");
    const std::vector<float> source = plugin->programs[2].values;
    choose(kTagFileMenu, 4);
    // Switching programs between copy and paste shows that the copied program outlives the change
    // of the current one.
    choose(kTagProgramMenu, 7);
    choose(kTagFileMenu, 5);
    EXPECT_EQ(plugin->getProgram(), 7);
    EXPECT_EQ(plugin->programs[7].name, "Source");
    EXPECT_EQ(plugin->programs[7].values, source);
    EXPECT_TRUE(requests.empty());
}

TEST_F(FileMenu, WithoutAnyFileDialogTheUserIsToldAndNothingChanges) {
    shapeProgram(1, "Stays");
    answers.push_back({platform::FileDialogOutcome::unavailable, ""});
    choose(kTagFileMenu, 0);
    // Told over the editor, not in a box of the system's.
    EXPECT_TRUE(boxes.empty());
    auto* notice = dynamic_cast<NoticeBox*>(editor->getNotice());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getText(), platform::fileDialogUnavailableMessage());
    // While it is up the notice is the frame's modal view; dismissing it must give that up again,
    // as checked after Escape.
    EXPECT_EQ(editor->getFrame()->getModalView(), notice);
    EXPECT_EQ(plugin->programs[1].name, "Stays");
    // Escape dismisses it.
    CKeyCode escape;
    escape.virt = kKeyEscape;
    editor->getFrame()->dispatchKeyDown(escape);
    EXPECT_FALSE(editor->getFrame()->isChild(notice));
    EXPECT_EQ(editor->getFrame()->getModalView(), nullptr);
    // A plain cancel says nothing.
    answerCancel();
    choose(kTagFileMenu, 2);
    editor->idle();
    EXPECT_EQ(editor->getNotice(), nullptr);
}

TEST_F(FileMenu, LongProgramNameIsProposedWhole) {
    choose(kTagProgramMenu, 4);
    std::string name = "A Program Name Of Thirty Chars";  // longer than the host's view of names
    ASSERT_EQ(name.size(), 30u);
    plugin->setProgramName(&name[0]);
    // The slot may hold fewer than the 30 characters passed in, so the proposal is compared with
    // the stored name. This line makes sure that the stored name is still a long one.
    ASSERT_GT(plugin->programs[4].name.size(), 26u);
    answerCancel();
    choose(kTagFileMenu, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].proposedName, plugin->programs[4].name);
}

// --- program controls ------------------------------------------------------

TEST_F(FileMenu, StepButtonsActOnThePressOnlyAndMoveTheMenu) {
    choose(kTagProgramMenu, 10);
    CControl* next = editor->findMainControl(kTagNextProgram);
    CControl* previous = editor->findMainControl(kTagPreviousProgram);
    ASSERT_TRUE(next && previous);
    // setValue only changes the button; the test reports the change itself through valueChanged,
    // once with 1.0 for the press and once with 0.0 for the release.
    next->setValue(1.0f);
    editor->valueChanged(nullptr, next);
    EXPECT_EQ(plugin->getProgram(), 11);
    next->setValue(0.0f);  // the release
    editor->valueChanged(nullptr, next);
    EXPECT_EQ(plugin->getProgram(), 11);
    EXPECT_EQ(menu(kTagProgramMenu)->getCurrent(), 11);

    // Goes from 11 back to 10. If the release stepped as well, the program would end at 9.
    previous->setValue(1.0f);
    editor->valueChanged(nullptr, previous);
    previous->setValue(0.0f);
    editor->valueChanged(nullptr, previous);
    EXPECT_EQ(plugin->getProgram(), 10);
    EXPECT_EQ(menu(kTagProgramMenu)->getCurrent(), 10);
}

TEST_F(FileMenu, NameFieldRenamesTheCurrentProgram) {
    choose(kTagProgramMenu, 12);
    auto* field = dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName));
    ASSERT_NE(field, nullptr);
    // Setting the text does not stand for the user's commit; the valueChanged call after it does.
    field->setText("Night Bell");
    editor->valueChanged(nullptr, field);
    EXPECT_EQ(plugin->programs[12].name, "Night Bell");
    EXPECT_EQ(menu(kTagProgramMenu)->getEntry(12), "13  Night Bell");
}

}  // namespace
