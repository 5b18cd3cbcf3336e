// Folder listings with a folder flag, case-insensitive file lookup and bounded
// byte reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Directory.h"

namespace {

namespace fs = std::filesystem;

/// A fresh folder under the build tree, removed again at the end.
class Scratch {
public:
    // Clears what an aborted run may have left under the same name, then creates the folder and
    // its parents. Each test passes a name of its own; two tests sharing one and running at once
    // would delete each other's files.
    explicit Scratch(const std::string& name) : path_(fs::path(TOLVANE_BINARY_DIR) / "test-scratch" / name) {
        std::error_code ec;
        fs::remove_all(path_, ec);
        // This overload throws, so a folder that cannot be created fails the test here, while
        // errors from the removal above are ignored.
        fs::create_directories(path_);
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return str() + platform::kPathSeparator + name; }
    // ASSERT_NE returns from this helper only: the failure is recorded, but the calling test runs
    // on. Binary mode stops Windows from turning "\n" into "\r\n", which would change the byte
    // counts.
    void write(const std::string& name, const std::string& bytes) const {
        std::FILE* f = std::fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void folder(const std::string& name) const { fs::create_directories(path_ / name); }

private:
    fs::path path_;
};

// Reduces entries to pairs, which compare with == and sort by name first, so whole listings can be
// checked at once. The order of the entries is kept.
std::vector<std::pair<std::string, bool>> namesAndFlags(const std::vector<platform::DirectoryEntry>& entries) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : entries) out.emplace_back(e.name, e.isDirectory);
    return out;
}

}  // namespace

TEST(ListEntries, GivesEveryEntryWithItsFolderFlag) {
    Scratch dir("entries-list");
    dir.write("b.psk", "x");
    dir.write("B.txt", "x");
    dir.write("a", "");
    dir.folder("Dark");
    // A folder named like a file: the flag has to come from the file system, not from the
    // extension.
    dir.folder("dark.psk");
    // Three stale entries go in; the exact comparison below fails if the listing is appended to
    // them instead of replacing them.
    std::vector<platform::DirectoryEntry> entries(3);
    ASSERT_TRUE(platform::listEntries(dir.str(), entries));
    auto got = namesAndFlags(entries);
    // Byte order puts '.' (0x2E) before capitals and capitals before small letters, so "Dark"
    // (0x44) precedes "a" (0x61).
    const std::vector<std::pair<std::string, bool>> sorted = {
        {".", true}, {"..", true}, {"B.txt", false}, {"Dark", true}, {"a", false}, {"b.psk", false}, {"dark.psk", true}};
#ifndef _WIN32
    EXPECT_EQ(got, sorted);  // plain byte order, whatever order readdir has
#else
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, sorted);
#endif
    // A trailing separator lists the same folder.
    std::vector<platform::DirectoryEntry> again;
    ASSERT_TRUE(platform::listEntries(dir.str() + platform::kPathSeparator, again));
    EXPECT_EQ(again.size(), entries.size());
}

TEST(ListEntries, MissingFolderOrFileIsRefusedAndEmptyMeansTheCurrentFolder) {
    Scratch dir("entries-missing");
    dir.write("plain", "x");
    // Filled beforehand, so that the checks for an empty vector prove that a refused listing
    // clears it.
    std::vector<platform::DirectoryEntry> entries(2);
    EXPECT_FALSE(platform::listEntries(dir.file("absent"), entries));
    EXPECT_TRUE(entries.empty());
    entries.resize(2);
    EXPECT_FALSE(platform::listEntries(dir.file("plain"), entries));
    EXPECT_TRUE(entries.empty());

    ASSERT_TRUE(platform::listEntries("", entries));
    std::vector<platform::DirectoryEntry> dot;
    ASSERT_TRUE(platform::listEntries(".", dot));
    EXPECT_FALSE(entries.empty());
    // Compared unsorted, so both calls must also give the same order.
    EXPECT_EQ(namesAndFlags(entries), namesAndFlags(dot));
}

#ifndef _WIN32
TEST(ListEntries, LinkCountsAsWhatItNames) {
    Scratch dir("entries-links");
    dir.folder("real");
    dir.write("file", "x");
    fs::create_directory_symlink(fs::path(dir.str()) / "real", fs::path(dir.str()) / "toFolder");
    fs::create_symlink(fs::path(dir.str()) / "file", fs::path(dir.str()) / "toFile");
    // The target is never created. Such a link must still be listed, flagged as no folder.
    fs::create_symlink(fs::path(dir.str()) / "gone", fs::path(dir.str()) / "dangling");
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listEntries(dir.str(), entries));
    const std::vector<std::pair<std::string, bool>> expected = {{".", true},      {"..", true},    {"dangling", false},
                                                                {"file", false},  {"real", true},  {"toFile", false},
                                                                {"toFolder", true}};
    EXPECT_EQ(namesAndFlags(entries), expected);
}
#endif

TEST(FindFileIgnoringCase, AnswersTheStoredNameOfAFileOnly) {
    Scratch dir("entries-find");
    dir.write("Skin.TXT", "x");
    dir.folder("back.bmp");
    dir.folder("sub");
    // The folder "sub" has to exist by now, since fopen creates no folders.
    dir.write("sub" + std::string(1, platform::kPathSeparator) + "inner.txt", "x");
    const std::string sep(1, platform::kPathSeparator);
    // An empty `found` means that no file matches.
    struct Case {
        std::string name, found;
    } cases[] = {
        {"skin.txt", "Skin.TXT"},
        {"SKIN.TXT", "Skin.TXT"},
        {"Skin.TXT", "Skin.TXT"},
        {"skin.tx", ""},
        {"skin.txt.bak", ""},
        {"back.bmp", ""},  // a folder is not a file
        {"", ""},
        {".", ""},
        {"..", ""},
        // Names that could reach other files than the one they name.
        {"sub/inner.txt", ""},
        {"sub" + sep + "inner.txt", ""},
        {".." + sep + "entries-find" + sep + "Skin.TXT", ""},
        {"*", ""},
        {"sk?n.txt", ""},
        {"*.txt", ""},
        {"skin<txt", ""},
        {"skin.txt:stream", ""},
    };
    // On Windows `*`, `?` and `<` can act as wildcards in a file search and `:` introduces a
    // stream name, so a lookup handing these names to the system could match "Skin.TXT".
    for (const Case& c : cases) EXPECT_EQ(platform::findFileIgnoringCase(dir.str(), c.name), c.found) << c.name;
    EXPECT_EQ(platform::findFileIgnoringCase(dir.str() + sep, "skin.txt"), "Skin.TXT");
    EXPECT_EQ(platform::findFileIgnoringCase(dir.file("absent"), "skin.txt"), "");
    EXPECT_EQ(platform::findFileIgnoringCase(dir.file("sub"), "INNER.txt"), "inner.txt");
}

#ifndef _WIN32
// Needs three files whose names differ in case alone; a file system that ignores case would keep
// them as one.
TEST(FindFileIgnoringCase, ExactNameWinsOverOneDifferingInCase) {
    Scratch dir("entries-exact");
    dir.write("SKIN.txt", "a");
    dir.write("skin.txt", "b");
    dir.write("Skin.txt", "c");
    EXPECT_EQ(platform::findFileIgnoringCase(dir.str(), "skin.txt"), "skin.txt");
    EXPECT_EQ(platform::findFileIgnoringCase(dir.str(), "Skin.txt"), "Skin.txt");
    // No stored name matches exactly, so all three are candidates. "SKIN.txt" comes first because
    // 'K' (0x4B) sorts before 'k' (0x6B).
    EXPECT_EQ(platform::findFileIgnoringCase(dir.str(), "skin.TXT"), "SKIN.txt");  // the first in byte order
}
#endif

TEST(ReadFile, ByteVectorsKeepEveryByteAndHoldTheBound) {
    Scratch dir("entries-read");
    std::string content(200000, '\0');  // several reads' worth
    // Multiplying by 7 runs through all 256 values in each 256-byte block, and i / 256 shifts
    // every block by one: byte 0 is 0, byte 256 is 1. Neighbouring blocks therefore differ, and a
    // chunk read twice or out of place shows up unless it is off by a multiple of 65536 bytes.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    dir.write("data.bin", content);
    dir.write("empty.bin", "");

    std::vector<uint8_t> bytes = {1, 2, 3};
    // The bound is inclusive: a file of exactly 200000 bytes passes, and with a bound of 199999
    // the same file is refused with nothing kept.
    ASSERT_EQ(platform::readFile(dir.file("data.bin"), content.size(), bytes), platform::ReadFileResult::ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

    bytes = {1, 2, 3};
    EXPECT_EQ(platform::readFile(dir.file("data.bin"), content.size() - 1, bytes), platform::ReadFileResult::tooLarge);
    EXPECT_TRUE(bytes.empty());
    bytes = {1};
    EXPECT_EQ(platform::readFile(dir.file("absent.bin"), 10, bytes), platform::ReadFileResult::missing);
    EXPECT_TRUE(bytes.empty());
    // An empty file fits even a bound of 0 and counts as read, not as missing.
    EXPECT_EQ(platform::readFile(dir.file("empty.bin"), 0, bytes), platform::ReadFileResult::ok);
    EXPECT_TRUE(bytes.empty());
    bytes = {1};
    // Only success is ruled out; which failure a folder gives is left open.
    EXPECT_NE(platform::readFile(dir.str(), 10, bytes), platform::ReadFileResult::ok);  // a folder
    EXPECT_TRUE(bytes.empty());
}

TEST(CaseInsensitiveText, ComparesAsciiLettersOnly) {
    // '@' and '`' (0x40, 0x60), '[' and '{' (0x5B, 0x7B) and the bytes 0xC4 and 0xE4 differ by
    // 0x20, just as 'A' and 'a' do. A comparison that merely masks that bit would wrongly call
    // them equal.
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"skin.txt", "SKIN.TXT", true}, {"Skin.Txt", "sKIN.tXT", true}, {"", "", true},
        {"skin.txt", "skin.tx", false}, {"skin.txt", "skin.txu", false}, {"@", "`", false},
        {"[", "{", false},              {"\xC4", "\xE4", false},        {"a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Swapped as well, so that a comparison running over the length of one side only is caught
        // when the other is longer, as with "a" and "".
        EXPECT_EQ(platform::equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}
