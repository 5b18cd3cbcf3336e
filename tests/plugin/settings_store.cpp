/*
 * Checks the settings text format, the per-user settings store and the file helpers of the
 * platform layer by what they return and what they leave on disk. The text tests run purely in
 * memory, and the path tests work on strings alone. The store tests share a fixture that gives
 * them a key of their own and deletes it afterwards. The file tests work in a TempFolder and judge
 * a write by reading the file back or by counting the folder's entries. Cases that need symbolic
 * links or the Linux settings file are built only off Windows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/Directory.h"
#include "platform/Settings.h"
#include "programs_fixture.h"
#include "support/ConfigHome.h"

using programs_test::TempFolder;

namespace {

TEST(SettingsText, AnyTextSurvivesFormatAndParse) {
    // These values hold what a format of name=value lines has to escape: line breaks, backslashes
    // and an equals sign inside a name. The literal backslash followed by n at the end of "multi"
    // must not come back as a line feed.
    const std::map<std::string, std::string> values = {
        {"programPath", "C:\\Users\\me\\My Programs"},
        {"skin", "/home/me/skins/a=b/skin.txt"},
        {"multi", "line one\nline two\r\nend\\n"},
        {"name=with=equals", "="},
        {"empty", ""},
    };
    const std::string text = platform::formatSettingsText(values);
    // Comparing the whole maps also catches a lost or an extra entry, and "empty" has to return as
    // a name that is present with no text.
    EXPECT_EQ(platform::parseSettingsText(text.data(), text.size()), values);
}

// Reading is lenient: a line without an equals sign is dropped, while a line that starts with one
// gives an entry under the empty name. Both kinds of line end occur, and the last line has none.
TEST(SettingsText, ReaderToleratesForeignLines) {
    const std::string text = "# comment\r\nno equals here\nskin=a\r\n\n=nameless\nskin=b\nlast=no line break";
    const auto values = platform::parseSettingsText(text.data(), text.size());
    EXPECT_EQ(values.at("skin"), "b");  // a later line wins
    EXPECT_EQ(values.at(""), "nameless");
    EXPECT_EQ(values.at("last"), "no line break");
    // Uses count because at() would throw for the missing name.
    EXPECT_EQ(values.count("no equals here"), 0u);
}

#ifndef _WIN32
using testsupport::ConfigHome;
#endif

/// A key of its own per test run, removed afterwards.
class SettingsStore : public ::testing::Test {
protected:
    // GoogleTest calls this before it destroys the fixture, so the ConfigHome member still exists
    // while the key is deleted.
    void TearDown() override { platform::deleteUserSettings(key); }
    // GoogleTest builds a new fixture object for each test, so the number is drawn anew each time
    // and one test does not find the values of another.
    const std::string key = "Software\\Kessvik\\TolvaneTest" + std::to_string(std::random_device{}());
#ifndef _WIN32
    ConfigHome home;
#endif
};

TEST_F(SettingsStore, ValuesSurviveAndMissingOnesLeaveTheTargetAlone) {
    std::string value = "unchanged";
    // A failed read must not touch its target, which lets a caller preset a default and ignore the
    // result.
    EXPECT_FALSE(platform::readUserSetting(key, "programPath", value));
    EXPECT_EQ(value, "unchanged");

    const std::string tricky = "folder with = and\nnew line and \\ backslash";
    // The result is the number of values written, here 2 for two pairs and 1 for the single pair
    // below.
    EXPECT_EQ(platform::writeUserSettings(key, {{"programPath", "/p/programs"}, {"skin", tricky}}), 2u);
    // This write names only one value, and the reads below still find the two earlier ones: a
    // write merges into the stored set and does not replace it.
    EXPECT_EQ(platform::writeUserSettings(key, {{"midilearnPath", "/p"}}), 1u);

    ASSERT_TRUE(platform::readUserSetting(key, "programPath", value));
    EXPECT_EQ(value, "/p/programs");
    ASSERT_TRUE(platform::readUserSetting(key, "skin", value));
    EXPECT_EQ(value, tricky);
    ASSERT_TRUE(platform::readUserSetting(key, "midilearnPath", value));
    EXPECT_EQ(value, "/p");
    EXPECT_FALSE(platform::readUserSetting(key, "other", value));

    // Writing an empty value stores it (it reads back empty, not missing).
    EXPECT_EQ(platform::writeUserSettings(key, {{"skin", ""}}), 1u);
    // The target still holds text from an earlier read, so an empty result can only come from the
    // store.
    ASSERT_TRUE(platform::readUserSetting(key, "skin", value));
    EXPECT_EQ(value, "");
}

TEST_F(SettingsStore, OverlongValuesCountAsMissing) {
    // One character over the limit is the shortest length that must be refused.
    const std::string huge(platform::kMaxSettingLength + 1, 'x');
    platform::writeUserSettings(key, {{"skin", huge}, {"programPath", std::string(300, 'p')}});
    std::string value = "kept";
    EXPECT_FALSE(platform::readUserSetting(key, "skin", value));
    EXPECT_EQ(value, "kept");
    // The overlong neighbour written in the same call does not spoil this value.
    ASSERT_TRUE(platform::readUserSetting(key, "programPath", value));
    EXPECT_EQ(value, std::string(300, 'p'));  // no 254-character limit on folders
}

#ifndef _WIN32
TEST_F(SettingsStore, LinuxFileLivesUnderXdgConfigHomeAndIsReplacedWhole) {
    platform::writeUserSettings(key, {{"skin", "a"}});
    const std::string file = platform::userSettingsLocation(key);
    // The last part of the key names the folder: a key ending in "\TolvaneTest123" gives
    // "/Kessvik/TolvaneTest123" below the configuration home.
    const std::string expectedFolder = home.folder().path() + "/Kessvik/" + key.substr(key.rfind('\\') + 1);
    EXPECT_EQ(file, expectedFolder + "/settings.conf");
    EXPECT_TRUE(platform::fileExists(file));
    // Only the settings file (and the lock file of its writers) is there: no
    // temporary file is left behind.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(expectedFolder)) {
        if (entry.path().filename() != "settings.conf.lock") ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(SettingsStore, ACorruptFileReadsAsMissingAndIsRepairedByTheNextWrite) {
    platform::writeUserSettings(key, {{"skin", "a"}});
    const std::string file = platform::userSettingsLocation(key);
    // The explicit length is needed because the first byte is a NUL, at which the plain string
    // constructor would stop and yield an empty string.
    const std::string garbage("\0\xff\x01\n=\\", 6);
    ASSERT_TRUE(programs_test::writeAll(file, garbage));
    std::string value = "kept";
    EXPECT_FALSE(platform::readUserSetting(key, "skin", value));
    // Unreadable old contents must not block a write, so the new value is counted and can be read
    // back.
    EXPECT_EQ(platform::writeUserSettings(key, {{"skin", "b"}}), 1u);
    ASSERT_TRUE(platform::readUserSetting(key, "skin", value));
    EXPECT_EQ(value, "b");
}
#endif

TEST(AtomicWrite, ReplacesTheFileOrLeavesItAlone) {
    TempFolder folder;
    const std::string path = folder.file("bank.fxb");
    ASSERT_TRUE(programs_test::writeAll(path, "first"));
    // The length of 7 keeps the NUL in the middle, which shows that contents are written by size
    // and not as a C string.
    ASSERT_TRUE(programs_test::writeAll(path, std::string("se\0cond", 7)));
    EXPECT_EQ(programs_test::readAll(path), std::string("se\0cond", 7));

    // A target that cannot be written (a folder) or lies in a missing folder fails cleanly.
    EXPECT_FALSE(programs_test::writeAll(folder.path(), "x"));
    EXPECT_TRUE(platform::isDirectory(folder.path()));
    EXPECT_FALSE(programs_test::writeAll(folder.file(std::string("missing") + platform::kPathSeparator + "a.fxp"), "x"));

    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    // The one entry is bank.fxb, so neither the two successful writes nor the refused ones add
    // anything.
    EXPECT_EQ(entries, 1u) << "no temporary file may be left behind";
}

#ifndef _WIN32
TEST(AtomicWrite, ALinkedFileIsReplacedAndTheLinkKept) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("store"));
    const std::string target = folder.file("store/settings.conf");
    const std::string link = folder.file("settings.conf");
    ASSERT_TRUE(programs_test::writeAll(target, "old"));
    std::filesystem::create_symlink(target, link);
    // Writing through the link has to change the file it points to; renaming a new file over the
    // link would destroy it and leave the target old.
    ASSERT_TRUE(programs_test::writeAll(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(programs_test::readAll(target), "new");

    // A link to a missing file is replaced by the file: the save is not lost.
    const std::string dangling = folder.file("dangling.fxp");
    // A symbolic link can be created without its target, so this one leads nowhere.
    std::filesystem::create_symlink(folder.file("store/gone.fxp"), dangling);
    ASSERT_TRUE(programs_test::writeAll(dangling, "saved"));
    EXPECT_EQ(programs_test::readAll(dangling), "saved");
}
#endif

TEST(AtomicWrite, UnchangedContentsAreNotRewritten) {
    TempFolder folder;
    const std::string path = folder.file("tolvane.mcc");
    ASSERT_TRUE(programs_test::writeAll(path, "same"));
    const auto written = std::filesystem::last_write_time(path);
    // Moves the time back by an hour so that a rewrite shows even where file times are coarse. The
    // time is then read again, since the file system may round what it stores.
    std::filesystem::last_write_time(path, written - std::chrono::hours(1));
    const auto backdated = std::filesystem::last_write_time(path);
    // True means that the file holds the contents, whether or not anything had to be written.
    EXPECT_TRUE(platform::writeFileIfChanged(path, "same", 4));
    EXPECT_EQ(std::filesystem::last_write_time(path), backdated);
    EXPECT_TRUE(platform::writeFileIfChanged(path, "other", 5));
    EXPECT_EQ(programs_test::readAll(path), "other");
}

TEST(ReadFile, RefusesFilesAboveTheBound) {
    TempFolder folder;
    const std::string path = folder.file("big.fxp");
    ASSERT_TRUE(programs_test::writeAll(path, std::string(1000, 'a')));
    // Starts with text so that the empty check proves that a refused read clears the buffer. The
    // bound is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
    std::string bytes = "old";
    EXPECT_EQ(platform::readFile(path, 999, bytes), platform::ReadFileResult::tooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(platform::readFile(path, 1000, bytes), platform::ReadFileResult::ok);
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(platform::readFile(folder.file("none.fxp"), 1000, bytes), platform::ReadFileResult::missing);
}

TEST(ListFiles, MatchesTheExtensionInAnyCaseAndSortsByName) {
    TempFolder folder;
    // "A.FXP" must match despite its case, and "x.fxpx" must not match although its extension
    // begins the same way.
    for (const char* name : {"b.fxp", "A.FXP", "c.fxb", "a2.fxp", "notes.txt", "x.fxpx"}) {
        ASSERT_TRUE(programs_test::writeAll(folder.file(name), "x"));
    }
    // A folder with a matching name must not be listed as a file.
    std::filesystem::create_directory(folder.file("folder.fxp"));
    EXPECT_EQ(platform::listFiles(folder.path(), ".fxp"), (std::vector<std::string>{"A.FXP", "a2.fxp", "b.fxp"}));
    EXPECT_TRUE(platform::listFiles(folder.file("missing"), ".fxp").empty());
}

TEST(PathText, FolderAndNameOfAPath) {
    const char s = platform::kPathSeparator;
    const std::string warm = std::string("C:") + s + "p" + s + "Warm Keys.fxp";
    EXPECT_EQ(platform::folderOfPath(warm), std::string("C:") + s + "p");
    EXPECT_EQ(platform::nameFromPath(warm), "Warm Keys");
    // Without a separator the folder is the whole path. Only the last extension is cut, so
    // "bank.v2.fxb" gives "bank.v2", and the dot in "dir.d" does not count because it lies in the
    // folder part. A trailing separator gives an empty name.
    struct Case {
        std::string path, folder, name;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"bank.v2.fxb", "bank.v2.fxb", "bank.v2"},
        {std::string("dir.d") + s + "noext", "dir.d", "noext"},
        {std::string(1, s) + "top.fxp", "", "top"},
        {std::string("a") + s, "a", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::folderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::nameFromPath(c.path), c.name) << c.path;
    }
}

}  // namespace
