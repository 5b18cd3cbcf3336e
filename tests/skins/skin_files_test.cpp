// Finding skins, packed skin files, skin folders and loading either kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "skin_support.h"
#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "skins/SkinResources.h"

using skintest::ScratchFolder;
using skintest::writeFile;

namespace {

// Returns the uncompressed stream that the tests below patch at fixed offsets. As they use it, the
// header takes 40 bytes with the name at 4 and the text size at 36, and the text follows. Each
// record then has a 36-byte header, with its tag at 0, name at 4 and data size at 32, followed by
// its data. Record names carry no extension.
std::vector<uint8_t> packedBytes(const std::string& name, const std::string& text,
                                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& records) {
    SkinPackage p;
    p.name = name;
    p.text = text;
    for (const auto& r : records) {
        SkinBitmapRecord rec;
        rec.name = r.first;
        rec.data = r.second;
        p.bitmaps.push_back(rec);
    }
    return p.serialise();
}

// Overwrites four bytes in place, lowest byte first, so 0x12345678 becomes 78 56 34 12. The caller
// must keep at + 4 within the buffer.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

}  // namespace

// The expected list pins the matching rules. A packed file needs the lower-case ending ".psk" with
// no earlier dot in its name, so Red.PSK and a.b.psk are left out. The text file of a folder skin
// matches in either case and keeps its own spelling in the result.
TEST(SkinDiscovery, ListsFolderSkinsAndPackedFilesOnly) {
    ScratchFolder skins("discovery");
    const std::string sep(1, skinPathSeparator());
    writeFile(skins.path() / "Dark" / "skin.txt", "LabelColor=1\n");
    std::filesystem::create_directories(skins.path() / "Empty");
    // One byte is no valid packed skin, yet the file is expected in the list: discovery goes by
    // name and leaves the content to loading.
    writeFile(skins.path() / "Blue.psk", "x");
    writeFile(skins.path() / "Old.psk.bak", "x");
    writeFile(skins.path() / "notes.txt", "x");
    writeFile(skins.path() / "Red.PSK", "x");
    writeFile(skins.path() / "a.b.psk", "x");
    writeFile(skins.path() / "noextension", "x");
    writeFile(skins.path() / "Upper" / "SKIN.TXT", "LabelColor=1\n");
    // The entry already present shows that findSkins appends to the list instead of replacing it.
    std::vector<std::string> list = {"kept"};
    findSkins(skins.str(), list);
    // Directory order is not fixed, so the found entries are sorted. Starting at the second
    // element leaves "kept" in front, where it must have remained.
    std::sort(list.begin() + 1, list.end());
    std::vector<std::string> expected = {"kept", skins.str() + "Blue.psk", skins.str() + "Dark" + sep + "skin.txt",
                                         skins.str() + "Upper" + sep + "SKIN.TXT"};
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(list, expected);
    // The upper-case text file loads like any other.
    writeFile(skins.path() / "Upper" / "back.bmp", skintest::solidBmp(2, 2, 0xFF000000u));
    SkinResources r;
    // This succeeds because back.bmp has just been added; a folder skin without a bitmap is
    // refused, as the SkinFolder test shows.
    EXPECT_TRUE(loadSkin(r, skins.str() + "Upper" + sep + "SKIN.TXT"));
    EXPECT_TRUE(r.hasColor("LabelColor"));
}

TEST(SkinDiscovery, SkinTextInTheSkinsFolderIsFoundThroughDot) {
    ScratchFolder skins("discovery-dot");
    writeFile(skins.path() / "skin.txt", "LabelColor=0x0000FF\n");
    writeFile(skins.path() / "back.bmp", skintest::solidBmp(2, 2, 0xFFFFFFFFu));
    std::vector<std::string> list;
    findSkins(skins.str(), list);
    // The entry keeps the "." as its folder part, giving "<skins>/./skin.txt" where the separator
    // is a slash, and loadSkin has to accept that form as it stands.
    const std::string dotEntry = skins.str() + "." + skinPathSeparator() + "skin.txt";
    ASSERT_NE(std::find(list.begin(), list.end(), dotEntry), list.end());
    SkinResources r;
    EXPECT_TRUE(loadSkin(r, dotEntry));
    EXPECT_EQ(r.findColor("LabelColor").blue, 255);
}

TEST(SkinDiscovery, MissingFolderLeavesTheListAsItIs) {
    std::vector<std::string> list = {"a"};
    findSkins(std::string(TOLVANE_BINARY_DIR) + "/no-such-folder" + skinPathSeparator(), list);
    EXPECT_EQ(list, std::vector<std::string>{"a"});
}

TEST(SkinPaths, PackedKindAndMenuNames) {
    const std::string s(1, skinPathSeparator());
    // A path is packed when it ends in exactly ".psk", and its menu name is then the file name up
    // to the first dot, so a.b.psk gives "a". Other paths take the name of the folder holding the
    // file, which is why Blue.PSK gives "skins". Without a separator there is no folder and the
    // name is empty.
    struct Case {
        std::string path;
        bool packed;
        std::string name;
    } cases[] = {
        {s + "skins" + s + "Blue.psk", true, "Blue"},
        {s + "skins" + s + "Dark" + s + "skin.txt", false, "Dark"},
        {s + "skins" + s + "Upper" + s + "SKIN.TXT", false, "Upper"},
        {s + "skins" + s + "Blue.PSK", false, "skins"},
        {s + "skins" + s + "a.b.psk", true, "a"},
        {"noDot", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPackedSkin(c.path), c.packed) << c.path;
        EXPECT_EQ(skinDisplayName(c.path), c.name) << c.path;
    }
}

TEST(PackedSkin, RoundTripsThroughTheGzipFile) {
    ScratchFolder dir("packed-roundtrip");
    auto bmp = skintest::solidBmp(5, 4, 0xFF102030u);
    SkinPackage p;
    p.name = "Blue";
    // The text refers to "back.bmp" while the record is named "back": lookup drops the extension.
    // The CR LF line ends must come back byte for byte in q.text.
    p.text = "Background=back.bmp\r\nLabelColor=0x0000FF\r\n";
    SkinBitmapRecord rec;
    rec.name = "back";
    rec.data = bmp;
    p.bitmaps.push_back(rec);
    std::string path = (dir.path() / "Blue.psk").string();
    ASSERT_TRUE(writePackedSkin(p, path));

    SkinPackage q;
    ASSERT_TRUE(q.readPackedSkin(path));
    EXPECT_EQ(q.name, "Blue");
    EXPECT_EQ(q.text, p.text);
    ASSERT_EQ(q.bitmaps.size(), 1u);
    EXPECT_EQ(q.bitmaps[0].name, "back");
    EXPECT_EQ(q.bitmaps[0].data, bmp);

    // The first half checked the raw package; this goes through loadSkin as well, so the text is
    // parsed and the record decoded.
    SkinResources r;
    ASSERT_TRUE(loadSkin(r, path));
    ASSERT_NE(r.findBitmap("Background"), nullptr);
    EXPECT_EQ(r.findBitmap("Background")->getWidth(), 5);
    EXPECT_EQ(r.findColor("LabelColor").blue, 255);

    // zlib's reader also takes the same bytes uncompressed.
    writeFile(dir.path() / "Plain.psk", p.serialise());
    SkinPackage plain;
    ASSERT_TRUE(plain.readPackedSkin((dir.path() / "Plain.psk").string()));
    EXPECT_EQ(plain.bitmaps.size(), 1u);
}

TEST(PackedSkin, RecordsEndAtAForeignTagAndMissingBitmapsAreEmpty) {
    auto bmp = skintest::solidBmp(2, 2, 0xFF0000FFu);
    std::vector<uint8_t> bytes = packedBytes("X", "Knob=knob.bmp\nBackground=gone.bmp\n", {{"knob", bmp}, {"later", bmp}});
    // Replace the second record's tag.
    size_t second = 40 + 34 + 36 + bmp.size();
    // The offset skips the 40-byte header, 34 bytes of text and the first record with its 36-byte
    // header. Changing one letter of the tag is enough for the reader to stop there.
    std::memcpy(&bytes[second], "Bmq ", 4);
    SkinPackage p;
    // A foreign tag is a normal end of the records, not an error, so the call succeeds and keeps
    // what came before.
    ASSERT_TRUE(p.readPackedData(bytes.data(), bytes.size()));
    ASSERT_EQ(p.bitmaps.size(), 1u);
    EXPECT_EQ(p.bitmaps[0].name, "knob");

    ScratchFolder dir("packed-foreign");
    std::string path = (dir.path() / "X.psk").string();
    skintest::writeGzip(path, bytes);
    SkinResources r;
    ASSERT_TRUE(loadSkin(r, path));
    ASSERT_NE(r.findBitmap("Knob"), nullptr);
    EXPECT_EQ(r.findBitmap("Knob")->getWidth(), 2);
    // No record is named "gone", yet the key is defined with a 0 x 0 bitmap, so callers that look
    // it up get an object and not null.
    ASSERT_NE(r.findBitmap("Background"), nullptr);
    EXPECT_EQ(r.findBitmap("Background")->getWidth(), 0);
    EXPECT_EQ(r.findBitmap("Background")->getHeight(), 0);
}

TEST(PackedSkin, HostileStreamsGiveTheSpecifiedFallback) {
    auto bmp = skintest::solidBmp(2, 2, 0xFF0000FFu);
    const std::vector<uint8_t> good = packedBytes("Name", "Knob=knob.bmp\n", {{"knob", bmp}});

    {  // a record size beyond the stream: the data is zero-filled up to it
        std::vector<uint8_t> b = good;
        // With 14 bytes of text the record starts at 54, which puts its size field at 86.
        put32(b, 40 + 14 + 32, uint32_t(bmp.size() + 1000));
        SkinPackage p;
        ASSERT_TRUE(p.readPackedData(b.data(), b.size()));
        ASSERT_EQ(p.bitmaps.size(), 1u);
        EXPECT_EQ(p.bitmaps[0].data.size(), bmp.size() + 1000);
        EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), p.bitmaps[0].data.begin()));
        EXPECT_EQ(p.bitmaps[0].data.back(), 0);
    }
    {  // an absurd record size ends the records instead of allocating it
        std::vector<uint8_t> b = good;
        put32(b, 40 + 14 + 32, 0xFFFFFFF0u);
        SkinPackage p;
        // The outcome differs from the oversized text below: here the call succeeds and the text
        // is kept, and just the record is dropped.
        ASSERT_TRUE(p.readPackedData(b.data(), b.size()));
        EXPECT_TRUE(p.bitmaps.empty());
        EXPECT_EQ(p.text, "Knob=knob.bmp\n");
    }
    {  // an absurd text size is refused
        std::vector<uint8_t> b = good;
        // Offset 36 holds the text size. The records are located by it, so nothing after the
        // header could be placed and the whole read fails.
        put32(b, 36, 0xFFFFFFF0u);
        SkinPackage p;
        EXPECT_FALSE(p.readPackedData(b.data(), b.size()));
    }
    {  // names without NUL are cut to 27 characters
        std::vector<uint8_t> b = good;
        // Both name fields are 28 bytes long. Filling them completely leaves no terminator, and
        // the reader keeps the last byte for one, hence 27 characters.
        std::memset(&b[4], 'n', 28);
        std::memset(&b[40 + 14 + 4], 'b', 28);
        SkinPackage p;
        ASSERT_TRUE(p.readPackedData(b.data(), b.size()));
        EXPECT_EQ(p.name, std::string(27, 'n'));
        ASSERT_EQ(p.bitmaps.size(), 1u);
        EXPECT_EQ(p.bitmaps[0].name, std::string(27, 'b'));
    }
    {  // endless empty records end at the record limit
        std::vector<uint8_t> b = packedBytes("Many", "", {});
        for (size_t k = 0; k < SkinPackage::kMaxBitmaps + 500; ++k) {
            // The elements not listed are zero, so the name is "x" and the size field is 0. No
            // data follows, and the next 36 bytes start another record.
            const uint8_t record[36] = {'B', 'm', 'p', ' ', 'x'};
            b.insert(b.end(), record, record + sizeof record);
        }
        SkinPackage p;
        ASSERT_TRUE(p.readPackedData(b.data(), b.size()));
        // Reaching the limit stops the reading but does not fail it; the 500 records beyond it are
        // dropped.
        EXPECT_EQ(p.bitmaps.size(), SkinPackage::kMaxBitmaps);
    }
    {  // every truncation reads without crashing
        for (size_t n = 0; n <= good.size(); ++n) {
            SkinPackage p;
            // The result is ignored because shorter prefixes may be accepted or refused. What must
            // hold for each length from 0 to the full stream is that no more than the single
            // record appears.
            p.readPackedData(good.data(), n);
            EXPECT_LE(p.bitmaps.size(), 1u);
        }
    }
    ScratchFolder dir("packed-hostile");
    {  // a corrupt gzip stream: the bytes read before the damage count
        std::string path = (dir.path() / "Bad.psk").string();
        skintest::writeGzip(path, good);
        std::vector<uint8_t> z;
        {
            // The compressed bytes are read back raw, without zlib, so that they can be damaged
            // below.
            std::FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            uint8_t c;
            while (std::fread(&c, 1, 1, f) == 1) z.push_back(c);
            std::fclose(f);
        }
        // The cuts fall inside the 10-byte gzip header, halfway through the file, and inside the
        // 8-byte trailer that holds checksum and length.
        for (size_t cut : {size_t(5), z.size() / 2, z.size() - 6}) {
            std::vector<uint8_t> t(z.begin(), z.begin() + cut);
            writeFile(path, t);
            SkinResources r;
            loadSkin(r, path);  // a clean result either way
        }
        std::vector<uint8_t> flipped = z;
        // Starting at 12 leaves the gzip header intact, so zlib still inflates the file instead of
        // passing it through as plain bytes. XOR with a non-zero value guarantees that each byte
        // touched really changes.
        for (size_t i = 12; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
        writeFile(path, flipped);
        SkinResources r;
        loadSkin(r, path);
    }
    SkinPackage p;
    EXPECT_FALSE(p.readPackedSkin(""));
    EXPECT_FALSE(p.readPackedSkin((dir.path() / "absent.psk").string()));
    SkinResources untouched;
    // A colour set beforehand shows that a failed load does not clear what the resources already
    // hold.
    untouched.insertColor("LabelColor", CColor{9, 9, 9, 255});
    EXPECT_FALSE(loadSkin(untouched, (dir.path() / "absent.psk").string()));
    EXPECT_EQ(untouched.colors.size(), 1u);
}

TEST(SkinFolder, ReadsTextAndBitmapsAndFailsWithoutEither) {
    ScratchFolder skins("folder");
    const char sep = skinPathSeparator();
    writeFile(skins.path() / "Dark" / "skin.txt", "Background=back.bmp\nKnob=knob.bmp\n");
    writeFile(skins.path() / "Dark" / "back.bmp", skintest::solidBmp(6, 5, 0xFF445566u));
    // The extension of a bitmap file may be in upper case, unlike in the skin text, where
    // "knob.BMP" makes a colour line.
    writeFile(skins.path() / "Dark" / "knob.v2.BMP", skintest::solidBmp(3, 297, 0xFF778899u));
    writeFile(skins.path() / "NoBitmaps" / "skin.txt", "LabelColor=1\n");
    std::filesystem::create_directories(skins.path() / "NoText");
    writeFile(skins.path() / "NoText" / "back.bmp", skintest::solidBmp(1, 1, 0));

    SkinPackage p;
    ASSERT_TRUE(p.readSkinFolder(skins.str() + "Dark"));
    // The name read from a folder keeps the separator in front of it, unlike the name stored in a
    // packed skin.
    EXPECT_EQ(p.name, std::string(1, sep) + "Dark");
    // The two image files become records; skin.txt goes into the text and is not counted.
    ASSERT_EQ(p.bitmaps.size(), 2u);
    SkinResources r;
    ASSERT_TRUE(loadSkin(r, skins.str() + "Dark" + sep + "skin.txt"));
    ASSERT_NE(r.findBitmap("Background"), nullptr);
    EXPECT_EQ(r.findBitmap("Background")->getWidth(), 6);
    ASSERT_NE(r.findBitmap("Knob"), nullptr);
    EXPECT_EQ(r.findBitmap("Knob")->getHeight(), 297);  // "knob.v2.BMP" is named knob

    // One object takes all the failing loads, so the final empty check covers them together.
    // NoBitmaps has a valid colour line, which must not get through when the skin is refused.
    SkinResources none;
    EXPECT_FALSE(loadSkin(none, skins.str() + "NoBitmaps" + sep + "skin.txt"));
    EXPECT_FALSE(loadSkin(none, skins.str() + "NoText" + sep + "skin.txt"));
    EXPECT_FALSE(loadSkin(none, ""));  // no skins at all
    EXPECT_TRUE(none.empty());
    SkinPackage empty;
    EXPECT_FALSE(empty.readSkinFolder(""));
    // A bitmap file that cannot be read must not leave a half-filled record behind.
    EXPECT_FALSE(empty.readSkinBitmapFile(skins.str() + "absent.bmp"));
    EXPECT_TRUE(empty.bitmaps.empty());
}
