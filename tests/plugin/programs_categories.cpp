// The factory programs' categories: "@category" lines of the bank source, the
// index the bank builder writes beside the programs, and its reader.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BankSource.h"
#include "platform/Directory.h"
#include "plugin/ProgramIndex.h"

namespace {

TEST(ProgramCategories, CategoryLinesFileTheProgramsAfterThem) {
    const std::string source =
        "# header\n[Loose]\nGain = 1\n@category Classic tines  # a comment\n[A]\nGain = 1\n[B]\n"
        "@category\tBells\n[C]\n@categoryX\n@category   \n@other\n";
    std::vector<std::string> errors;
    const std::vector<SourceProgram> programs = parseBankSource(source, errors);
    ASSERT_EQ(programs.size(), 4u);
    // A program ahead of the first category line is kept, with an empty category.
    EXPECT_EQ(programs[0].category, "");
    EXPECT_EQ(programs[1].category, "Classic tines");
    EXPECT_EQ(programs[2].category, "Classic tines");
    EXPECT_EQ(programs[3].category, "Bells");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "line 10: a category line is @category Name");
    EXPECT_EQ(errors[2], "line 12: a category line is @category Name");
}

TEST(ProgramCategories, TheIndexReaderSkipsWhatIsNoEntry) {
    // An entry is a category, one tab and a name, neither of them empty. Of these eight lines only
    // the second and the last qualify, and the second loses its carriage return.
    const std::string text = std::string("# comment\nClassic tines\tClassic Tine\r\nno tab\n\tNo category\nBells\t\n") +
                             "Bells\tGlass\tBell\nCtrl\x01\tX\nBasses\tDeep";
    const std::vector<ProgramIndexEntry> entries = programindex::parse(text.data(), text.size());
    ASSERT_EQ(entries.size(), 2u) << "a name with a tab or a control character is none";
    EXPECT_EQ(entries[0].category, "Classic tines");
    EXPECT_EQ(entries[0].name, "Classic Tine");
    EXPECT_EQ(entries[1].name, "Deep") << "the last line needs no line end";
    // A null pointer gives no entries, even with a length that says otherwise.
    EXPECT_TRUE(programindex::parse(nullptr, 10).empty());
}

TEST(ProgramCategories, TheBuiltBankFilesEveryProgramUnderACategory) {
    const std::string folder = std::string(TOLVANE_BINARY_DIR) + "/out/programs";
    std::string list, index;
    ASSERT_EQ(platform::readFile(folder + "/factory.list", 1 << 16, list), platform::ReadFileResult::ok);
    ASSERT_EQ(platform::readFile(folder + "/factory.index", 1 << 16, index), platform::ReadFileResult::ok);
    const std::vector<ProgramIndexEntry> entries = programindex::parse(index.data(), index.size());
    std::vector<std::string> names;
    std::set<std::string> categories;
    for (const ProgramIndexEntry& e : entries) {
        names.push_back(e.name);
        categories.insert(e.category);
    }
    std::string joined;
    // Every name gets a line end, the last included, so factory.list must end with one too. An
    // entry the parser dropped would show here as a missing line.
    for (const std::string& n : names) joined += n + "\n";
    EXPECT_EQ(joined, list) << "the same programs, in the same order";
    EXPECT_GE(categories.size(), 5u);
}

}  // namespace
