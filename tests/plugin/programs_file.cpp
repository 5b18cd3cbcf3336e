/*
 * The first tests build program and bank files in memory from a chunk and compare the header with
 * the expected bytes at fixed offsets. The reading tests feed whole, damaged and randomly mutated
 * files back through the readers, and check both the status and what happened to the output
 * string. Program headers take 60 bytes and bank headers 160, with numbers stored high byte first.
 * The last test covers how a name is split from the text that follows it. No test depends on
 * another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>

#include "plugin/ProgramFile.h"
#include "vst/AEffect.h"

namespace {

using programfile::ReadStatus;

constexpr int32_t kId = fourCharCode("Tqvl");

// Going through unsigned char keeps a byte above 0x7F from being sign-extended into the higher
// bits. The caller must make sure that four bytes exist at `at`. Bytes 00 00 00 25 give 37.
uint32_t bigEndianAt(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Overwrites four existing bytes with shifts of 24, 16, 8 and 0, so the length of the string does
// not change.
void setBigEndian(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

TEST(ProgramFileLayout, FxpHeaderMatchesTheFormat) {
    const std::string chunk = "Warm Keys;1.0;Voices=16;";
    const std::string file = programfile::makeProgramFile(chunk, {kId, 1, 37});
    ASSERT_EQ(file.size(), 60 + chunk.size());
    EXPECT_EQ(file.substr(0, 4), "CcnK");
    // The size field leaves out the magic and itself, 8 bytes in all, hence 60 - 8 = 52. This
    // chunk has 24 characters, so the file has 84 bytes and the field holds 76.
    EXPECT_EQ(bigEndianAt(file, 4), chunk.size() + 52);
    EXPECT_EQ(file.substr(8, 4), "FPCh");
    EXPECT_EQ(bigEndianAt(file, 12), 1u);
    EXPECT_EQ(file.substr(16, 4), "Tqvl");
    EXPECT_EQ(bigEndianAt(file, 20), 1u);
    // The length is given because the literal starts with a zero byte and would otherwise become
    // an empty string.
    EXPECT_EQ(file.substr(24, 4), std::string("\0\0\0\x25", 4));  // 37
    EXPECT_EQ(file.substr(28, 28), std::string(28, '\0'));
    EXPECT_EQ(bigEndianAt(file, 56), chunk.size());
    EXPECT_EQ(file.substr(60), chunk);
}

TEST(ProgramFileLayout, FxbHeaderMatchesTheFormat) {
    const std::string chunk(1234, 'x');
    const std::string file = programfile::makeBankFile(chunk, {kId, 1, 64});
    ASSERT_EQ(file.size(), 160 + chunk.size());
    EXPECT_EQ(file.substr(0, 4), "CcnK");
    // Same rule as for a program: 160 - 8 = 152, so 1234 bytes of chunk give 1386.
    EXPECT_EQ(bigEndianAt(file, 4), chunk.size() + 152);
    EXPECT_EQ(file.substr(8, 4), "FBCh");
    EXPECT_EQ(bigEndianAt(file, 12), 1u);
    EXPECT_EQ(file.substr(16, 4), "Tqvl");
    EXPECT_EQ(bigEndianAt(file, 20), 1u);
    EXPECT_EQ(bigEndianAt(file, 24), 64u);
    EXPECT_EQ(file.substr(28, 128), std::string(128, '\0'));
    EXPECT_EQ(bigEndianAt(file, 156), chunk.size());
    EXPECT_EQ(file.substr(160), chunk);
}

TEST(ProgramFileRead, RoundTripKeepsEveryByteAndIgnoresTrailingData) {
    const std::string chunk("a;\0b;\xff;", 7);  // embedded zero: read by length
    std::string out;
    const std::string fxp = programfile::makeProgramFile(chunk, {kId, 1, 37});
    ASSERT_EQ(programfile::readProgramFile(fxp.data(), fxp.size(), kId, out), ReadStatus::ok);
    EXPECT_EQ(out, chunk);
    // The file is now 8 bytes longer than its sizes say. The chunk size decides where the data
    // ends, so the extra bytes must not reach the output.
    const std::string fxb = programfile::makeBankFile(chunk, {kId, 1, 64}) + "trailing";
    ASSERT_EQ(programfile::readBankFile(fxb.data(), fxb.size(), kId, out), ReadStatus::ok);
    EXPECT_EQ(out, chunk);
    // The fields other than magic values and ID are not compared.
    std::string other = fxp;
    setBigEndian(other, 4, 0);  // a byte size below the data's is tolerated
    setBigEndian(other, 12, 7);
    setBigEndian(other, 20, 99);
    setBigEndian(other, 24, 3);
    EXPECT_EQ(programfile::readProgramFile(other.data(), other.size(), kId, out), ReadStatus::ok);
}

TEST(ProgramFileRead, RefusesForeignTruncatedAndHostileFilesWithoutTouchingTheOutput) {
    const std::string chunk = "Name;1.0;";
    const std::string fxp = programfile::makeProgramFile(chunk, {kId, 1, 37});
    const std::string fxb = programfile::makeBankFile(chunk, {kId, 1, 64});
    // Both helpers take the bytes by value, so each case damages its own copy and `fxp` and `fxb`
    // stay intact.
    auto withInt = [](std::string bytes, size_t at, uint32_t v) {
        setBigEndian(bytes, at, v);
        return bytes;
    };
    auto withText = [](std::string bytes, size_t at, const char* text) { return bytes.replace(at, 4, text); };
    // The 9-byte chunk sets the limits. A chunk size of 10 is one too many, and the byte size
    // fxp.size() - 7 = 62 claims a file of 70 bytes where there are 69. Sizes that are zero,
    // negative as signed numbers or gigantic get their own status instead of `truncated`. The
    // program offered as a bank is padded to 169 bytes, so it is long enough for a bank header and
    // must be refused for its format.
    struct Case {
        const char* what;
        std::string bytes;
        bool bank;
        ReadStatus expected;
    } cases[] = {
        {"empty", "", false, ReadStatus::truncated},
        {"header cut", fxp.substr(0, 59), false, ReadStatus::truncated},
        {"chunk cut", fxp.substr(0, fxp.size() - 1), false, ReadStatus::truncated},
        {"bank header cut", fxb.substr(0, 159), true, ReadStatus::truncated},
        {"chunk size beyond the file", withInt(fxp, 56, 10), false, ReadStatus::truncated},
        {"bank chunk size beyond the file", withInt(fxb, 156, 100), true, ReadStatus::truncated},
        {"byte size beyond the file", withInt(fxp, 4, static_cast<uint32_t>(fxp.size() - 7)), false,
         ReadStatus::truncated},
        {"bank byte size beyond the file", withInt(fxb, 4, 0xFFFFFFFFu), true, ReadStatus::truncated},
        {"negative chunk size", withInt(fxp, 56, 0x80000000u), false, ReadStatus::badChunkSize},
        {"zero chunk size", withInt(fxp, 56, 0), false, ReadStatus::badChunkSize},
        {"gigantic chunk size", withInt(fxp, 56, 0x7FFFFFFFu), false, ReadStatus::badChunkSize},
        {"gigantic bank chunk size", withInt(fxb, 156, 0x40000000u), true, ReadStatus::badChunkSize},
        {"not a chunk file", withText(fxp, 0, "RIFF"), false, ReadStatus::notChunkFile},
        {"parameter-list program", withText(fxp, 8, "FxCk"), false, ReadStatus::wrongFormat},
        {"bank offered as program", fxb, false, ReadStatus::wrongFormat},
        {"program offered as bank", fxp + std::string(100, '\0'), true, ReadStatus::wrongFormat},
        {"another plug-in", withText(fxp, 16, "Abcd"), false, ReadStatus::wrongPlugin},
        {"another plug-in's bank", withText(fxb, 16, "tqvl"), true, ReadStatus::wrongPlugin},
    };
    for (const auto& c : cases) {
        // Prefilled so that a reader which writes or clears the output before it refuses the file
        // is caught.
        std::string out = "untouched";
        const ReadStatus got = c.bank ? programfile::readBankFile(c.bytes.data(), c.bytes.size(), kId, out)
                                      : programfile::readProgramFile(c.bytes.data(), c.bytes.size(), kId, out);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
    std::string out;
    // A null pointer must be refused even when the length claims there is data.
    EXPECT_EQ(programfile::readProgramFile(nullptr, 100, kId, out), ReadStatus::truncated);
}

TEST(ProgramFileRead, SeededMutationsNeverReadOutsideTheData) {
    std::string chunk;
    for (int i = 0; i < 64; ++i) chunk += "Program " + std::to_string(i) + ";1.0;Voices=16;0.50;";
    const std::string original = programfile::makeBankFile(chunk, {kId, 1, 64});
    // The fixed seed gives the same mutations on every run, so a failing round can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 10000; ++round) {
        std::string bytes = original;
        const int kind = round % 3;
        if (kind == 0) {
            // The + 1 lets the full length be drawn as well as zero.
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            // One to eight single-bit flips. Two of them can hit the same bit and cancel out, so
            // an unchanged file is possible and `ok` is a valid result.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f) {
                // Mostly inside the header, where the sizes are.
                const size_t at = (random() % 2) ? random() % 160 : random() % bytes.size();
                bytes[at] = static_cast<char>(bytes[at] ^ (1u << (random() % 8)));
            }
        }
        // A copy without slack, so ASan sees any read past the end.
        std::vector<char> exact(bytes.begin(), bytes.end());
        std::string out;
        const ReadStatus status = programfile::readBankFile(exact.data(), exact.size(), kId, out);
        if (status == ReadStatus::ok) {
            // An accepted chunk has to fit behind the 160-byte header and equal the bytes found
            // there.
            ASSERT_LE(out.size() + 160, exact.size());
            ASSERT_EQ(out, std::string(exact.data() + 160, out.size()));
        } else {
            ASSERT_TRUE(out.empty());
        }
        std::string program;
        // The same bytes also go through the program reader. Here only the memory accesses matter,
        // so its status is not compared.
        programfile::readProgramFile(exact.data(), exact.size(), kId, program);
    }
}

TEST(ProgramChunkName, ReadsUpToTheSemicolonAndRefusesAnUnendedName) {
    std::istringstream two("Warm Keys;1.0;");
    std::string name;
    ASSERT_TRUE(programchunk::readName(two, name));
    EXPECT_EQ(name, "Warm Keys");
    // The semicolon has been consumed, so the stream stands at the first character of the next
    // item.
    EXPECT_EQ(two.get(), '1');

    std::istringstream unended("no semicolon");
    name = "kept";
    EXPECT_FALSE(programchunk::readName(unended, name));
    EXPECT_EQ(name, "kept");

    const std::string longName(40, 'n');
    std::istringstream longOne(longName + ";next;");
    ASSERT_TRUE(programchunk::readName(longOne, name));
    EXPECT_EQ(name, longName);  // longer than 30 characters survives whole
    // The name is cut to the maximum, but the rest of it is still skipped up to the semicolon.
    // Otherwise the next read would start among the leftover letters instead of at 'x'.
    std::istringstream hugeOne(std::string(10000, 'h') + ";x;");
    ASSERT_TRUE(programchunk::readName(hugeOne, name));
    EXPECT_EQ(name.size(), programchunk::kMaxNameLength);
    EXPECT_EQ(hugeOne.get(), 'x');

    // A semicolon ends the name in the chunk, so one inside a name has to be replaced before
    // writing.
    EXPECT_EQ(programchunk::nameForChunk("A;B"), "A,B");
}

}  // namespace
