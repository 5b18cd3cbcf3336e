// A program's keyboard tuning travels with it: in program and bank chunks and
// files, through the clipboard, and back when the program is selected again.
// Programs saved before tunings existed load in equal temperament.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Directory.h"
#include "programs_fixture.h"
#include "support/OpenShell.h"
#include "tolvane/TolvanePlugin.h"

using programs_test::GlobalsScope;
using programs_test::TempFolder;
using programs_test::chunk;
using programs_test::give;

namespace {

const std::string kTunings = std::string(TOLVANE_SOURCE_DIR) + "/tests/fixtures/tuning/";

class ProgramTuning : public ::testing::Test {
protected:

    // The folder is declared before the globals scope because the scope is built from its path;
    // members are destroyed in reverse, so the folder outlives the scope.
    TempFolder folder;
    GlobalsScope globals{folder.path()};
};

}  // namespace

TEST_F(ProgramTuning, ChunksAndFilesKeepEachProgramsTuning) {
    OpenShell<TolvanePlugin> source(nullptr);
    source.setProgram(3);
    // loadTuning returns an error text, empty on success, and acts on the current program, so the
    // setProgram call before it decides who gets the tuning.
    ASSERT_EQ(source.loadTuning(EditorFile::scale, kTunings + "19-tet.scl"), "");
    source.setProgram(5);
    ASSERT_EQ(source.loadTuning(EditorFile::keyboardMap, kTunings + "a440-skip.kbm"), "");
    // Only a keyboard map was loaded here, so the scale part stays 12-TET and the map's file name
    // follows the slash.
    EXPECT_EQ(source.tuningName(), "12-TET / a440-skip.kbm");
    // Program 4 lies between two tuned programs and must not pick up the tuning of the one
    // selected before it.
    source.setProgram(4);
    EXPECT_EQ(source.tuningName(), "12-TET");
    source.setProgram(3);
    EXPECT_EQ(source.tuningName(), "19 tone equal temperament");

    // The program chunk holds the current program, so program 3 has to be selected at this point.
    const std::string bank = chunk(source, false), program = chunk(source, true);
    OpenShell<TolvanePlugin> fromBank(nullptr);
    ASSERT_EQ(give(fromBank, bank, false), 1);
    fromBank.setProgram(3);
    EXPECT_EQ(fromBank.tuningName(), "19 tone equal temperament");
    fromBank.setProgram(5);
    EXPECT_EQ(fromBank.tuningName(), "12-TET / a440-skip.kbm");
    fromBank.setProgram(6);
    EXPECT_EQ(fromBank.tuningName(), "12-TET");
    // The source stands on program 3 and this plug-in on 6, so equal bytes also mean that the
    // selection leaves no trace in a bank.
    EXPECT_EQ(chunk(fromBank, false), bank);

    OpenShell<TolvanePlugin> fromProgram(nullptr);
    // Program 9 instead of 3 shows that a program chunk goes to the receiver's current program,
    // not to the slot it came from.
    fromProgram.setProgram(9);
    ASSERT_EQ(give(fromProgram, program, true), 1);
    EXPECT_EQ(fromProgram.tuningName(), "19 tone equal temperament");

    // A program file, and the program clipboard.
    const std::string file = folder.path() + "/tuned.fxp";
    ASSERT_TRUE(source.saveFile(EditorFile::program, file).ok);
    OpenShell<TolvanePlugin> fromFile(nullptr);
    fromFile.openFile(EditorFile::program, file);
    EXPECT_EQ(fromFile.tuningName(), "19 tone equal temperament");
    // The source is still on program 3; the paste goes to program 10, selected in between.
    source.copyCurrentProgram();
    source.setProgram(10);
    source.pasteProgram();
    EXPECT_EQ(source.tuningName(), "19 tone equal temperament");

    // Back to equal temperament.
    source.resetTuning();
    EXPECT_EQ(source.tuningName(), "12-TET");
    // The reset touched program 10 alone: program 3 keeps the tuning that was copied from it.
    source.setProgram(3);
    EXPECT_EQ(source.tuningName(), "19 tone equal temperament");
}

TEST_F(ProgramTuning, RefusedFilesAndOldProgramsKeepOrGiveEqualTemperament) {
    OpenShell<TolvanePlugin> plugin(nullptr);
    ASSERT_EQ(plugin.loadTuning(EditorFile::scale, kTunings + "19-tet.scl"), "");
    const std::string bad = folder.path() + "/bad.scl";
    // The file announces 3 notes but lists one, so it is refused. Its length is 5 + 2 + 4 = 11
    // bytes.
    ASSERT_TRUE(platform::writeFileAtomically(bad, "name\n3\n100\n", 11, nullptr));
    EXPECT_NE(plugin.loadTuning(EditorFile::scale, bad), "");
    EXPECT_NE(plugin.loadTuning(EditorFile::keyboardMap, folder.path() + "/missing.kbm"), "");
    EXPECT_EQ(plugin.tuningName(), "19 tone equal temperament");

    // The first release's program chunk holds no tuning.
    std::string old;
    ASSERT_EQ(platform::readFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/fixtures/release-1.0/program.chunk",
                                 1u << 20, old),
              platform::ReadFileResult::ok);
    // The plug-in still holds the 19-tone scale here, so 12-TET afterwards can only come from
    // loading the chunk.
    ASSERT_EQ(give(plugin, old, true), 1);
    EXPECT_EQ(plugin.tuningName(), "12-TET");
    // A damaged stored tuning reads as equal temperament; the values load.
    std::string tuned = chunk(plugin, true);
    const size_t at = tuned.find("Tuning=");
    // Without this stop a missing key would go unnoticed: npos + 7 wraps round to 6, a valid place
    // to insert.
    ASSERT_NE(at, std::string::npos);
    // "Tuning=" has 7 characters, so the damage lands at the very start of the stored value.
    tuned.insert(at + 7, "%zz|x");
    ASSERT_EQ(give(plugin, tuned, true), 1);
    EXPECT_EQ(plugin.tuningName(), "12-TET");
}
