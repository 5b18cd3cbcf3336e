// Programs and banks that users saved with the first release load into this
// build with every value where it was: a bank chunk, a program chunk, an fxp
// and an fxb, checked against the display texts that release showed for
// every parameter of every program (tests/fixtures/release-1.0/, saved by
// that release's library through its host interface).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ParameterTable.h"
#include "platform/Directory.h"
#include "programs_fixture.h"
#include "support/OpenShell.h"
#include "tolvane/TolvanePlugin.h"

using programs_test::GlobalsScope;
using programs_test::TempFolder;

namespace {

const std::string kFixtures = std::string(TOLVANE_SOURCE_DIR) + "/tests/fixtures/release-1.0/";

std::string fixture(const std::string& name) {
    std::string bytes;
    EXPECT_EQ(platform::readFile(kFixtures + name, 1u << 20, bytes), platform::ReadFileResult::ok) << name;
    return bytes;
}

struct SavedProgram {
    std::string name;
    std::vector<std::string> texts;  // by index, as that release displayed them
};

/// displays.tsv: one line per program, "index TAB name TAB text 0 TAB text 1 ...".
std::vector<SavedProgram> savedPrograms() {
    std::vector<SavedProgram> programs;
    const std::string table = fixture("displays.tsv");
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        std::vector<std::string> fields;
        size_t f = at;
        for (;;) {
            const size_t tab = table.find('\t', f);
            if (tab == std::string::npos || tab > end) {
                fields.push_back(table.substr(f, end - f));
                break;
            }
            fields.push_back(table.substr(f, tab - f));
            f = tab + 1;
        }
        programs.push_back({fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())});
        at = end + 1;
    }
    return programs;
}

class SavedFiles : public ::testing::Test {
protected:
    /// Every parameter of the plug-in's program `program` shows what the
    /// release showed; parameters the release did not have show their
    /// defaults.
    void expectProgram(OpenShell<TolvanePlugin>& plugin, int program, const SavedProgram& saved,
                       const std::string& where) {
        plugin.setProgram(program);
        ASSERT_EQ(saved.texts.size(), 37u);
        for (int32_t i = 0; i < param::kParameterCount; ++i) {
            const Parameter* record = plugin.getParameterRecord(i);
            ASSERT_NE(record, nullptr) << i;
            const std::string expected = static_cast<size_t>(i) < saved.texts.size()
                                             ? saved.texts[static_cast<size_t>(i)]
                                             : record->displayTextFor(record->valueFor(record->defaultValue()));
            EXPECT_EQ(plugin.parameterText(i).value, expected)
                << where << ": program " << program << " (" << saved.name << "), " << param::find(i)->key;
        }
    }

    TempFolder folder;
    GlobalsScope globals{folder.path()};
    const std::vector<SavedProgram> saved = savedPrograms();
};

TEST_F(SavedFiles, BankChunkAndBankFileRestoreEveryProgram) {
    ASSERT_EQ(saved.size(), 64u);
    const std::string chunk = fixture("bank.chunk");
    OpenShell<TolvanePlugin> fromChunk(nullptr);
    std::vector<char> bytes(chunk.begin(), chunk.end());
    ASSERT_EQ(fromChunk.setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), false), 1);

    OpenShell<TolvanePlugin> fromFile(nullptr);
    fromFile.loadBank(kFixtures + "bank.fxb");

    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(fromChunk.programs[static_cast<size_t>(p)].name, saved[static_cast<size_t>(p)].name);
        EXPECT_EQ(fromFile.programs[static_cast<size_t>(p)].name, saved[static_cast<size_t>(p)].name);
        expectProgram(fromChunk, p, saved[static_cast<size_t>(p)], "bank chunk");
        expectProgram(fromFile, p, saved[static_cast<size_t>(p)], "bank file");
    }
}

TEST_F(SavedFiles, ProgramChunkAndProgramFileRestoreTheProgram) {
    const SavedProgram& glass = saved.at(13);  // the current program when the files were saved
    const std::string chunk = fixture("program.chunk");
    OpenShell<TolvanePlugin> fromChunk(nullptr);
    fromChunk.setProgram(40);
    std::vector<char> bytes(chunk.begin(), chunk.end());
    ASSERT_EQ(fromChunk.setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), true), 1);
    EXPECT_EQ(fromChunk.programs[40].name, glass.name);
    expectProgram(fromChunk, 40, glass, "program chunk");

    OpenShell<TolvanePlugin> fromFile(nullptr);
    fromFile.setProgram(7);
    fromFile.loadProgram(kFixtures + "Glass Shimmer.fxp", false);
    EXPECT_EQ(fromFile.programs[7].name, glass.name);
    expectProgram(fromFile, 7, glass, "program file");
}

TEST_F(SavedFiles, TheSameTextsAreSavedAgain) {
    // As long as no parameter has been appended, a restored bank is saved
    // byte for byte as that release saved it.
    if (param::kParameterCount != 37) GTEST_SKIP() << "parameters were appended: newer texts hold more";
    const std::string chunk = fixture("bank.chunk");
    OpenShell<TolvanePlugin> plugin(nullptr);
    std::vector<char> bytes(chunk.begin(), chunk.end());
    ASSERT_EQ(plugin.setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), false), 1);
    plugin.setProgram(13);
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, false);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), chunk);
    const VstInt32 programSize = plugin.getChunk(&data, true);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(programSize)), fixture("program.chunk"));
}

}  // namespace
