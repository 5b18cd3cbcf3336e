/*
 * These tests drive a complete shell with a fake engine through chunks, program and bank files,
 * the programs folder and the clipboard. A typical test fills slots with known values, sends them
 * out as text or a file, brings them back into another slot or shell, and compares names, slot
 * values and engine values. Others offer damaged or foreign data and compare with a snapshot taken
 * before. A shell fills its slots from the programs folder when it is constructed, so files for
 * that must be written first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "plugin/ProgramFile.h"
#include "programs_fixture.h"

using programs_test::FakeEngine;
using programs_test::GlobalsScope;
using programs_test::ShellUnderTest;
using programs_test::TempFolder;

namespace {

constexpr int32_t kId = fourCharCode("Tqvl");

uint32_t bigEndianAt(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

/// The header fields a file written by the shell must carry: magic values,
/// sizes, format version 1, our ID, plug-in version 1, the count, zeros (a
/// program file's name field holds the program's name, NUL-padded).
void expectShellHeader(const std::string& bytes, const char* magic, uint32_t count, size_t headerSize,
                       const std::string& name = std::string()) {
    // Also keeps the subtraction below from wrapping around. A failed ASSERT leaves this helper
    // only, and the calling test goes on.
    ASSERT_GE(bytes.size(), headerSize);
    const size_t text = bytes.size() - headerSize;
    EXPECT_EQ(bytes.substr(0, 4), "CcnK");
    EXPECT_EQ(bigEndianAt(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), magic);
    EXPECT_EQ(bigEndianAt(bytes, 12), 1u);
    EXPECT_EQ(bigEndianAt(bytes, 16), static_cast<uint32_t>(kId));
    EXPECT_EQ(bigEndianAt(bytes, 20), 1u);
    EXPECT_EQ(bigEndianAt(bytes, 24), count);
    // The field runs from offset 28 to the last four bytes of the header: 28 bytes for a program,
    // 128 for a bank. `name` must fit in it.
    std::string reserved(headerSize - 32, '\0');
    reserved.replace(0, name.size(), name);
    EXPECT_EQ(bytes.substr(28, headerSize - 32), reserved);
    EXPECT_EQ(bigEndianAt(bytes, headerSize - 4), text);
}

/// A plug-in whose programs folder is an empty temporary folder.
class ProgramStore : public ::testing::Test {
protected:
    // Builds the path only. Tests that want program files at start create the folder themselves.
    std::string programsFolder() const { return folder.file("programs"); }
    std::string programFile(const std::string& name) const {
        return programsFolder() + platform::kPathSeparator + name;
    }

    /// Gives program `index` distinct values and a name.
    static void fillProgram(ShellUnderTest& shell, int index, const std::string& name) {
        // Leaves `index` as the current program, so callers that need another one select it
        // afterwards.
        shell.setProgram(index);
        // Gives hundredths from 0.00 to 1.00: program 3, parameter 5 is 116 % 101 = 15, so 0.15.
        // As 101 is prime and there are fewer programs and parameters than that, no two programs
        // share a value at the same parameter, and no value repeats within a program. Data landing
        // in the wrong slot or position therefore shows.
        for (int p = 0; p < FakeEngine::kParameters; ++p) shell.setParameter(p, (index * 37 + p) % 101 / 100.0f);
        // setProgramName takes a writable, zero-terminated buffer, so the name is copied and ended
        // by hand.
        std::vector<char> text(name.begin(), name.end());
        text.push_back(0);
        shell.setProgramName(text.data());
    }

    // Returns a copy, which stays usable whatever the shell later does with its own buffer.
    static std::string bankChunk(ShellUnderTest& shell) {
        void* data = nullptr;
        const VstInt32 size = shell.getChunk(&data, false);
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }

    // The order of these two members matters. `globals` is built from the folder's path, and being
    // declared second it is destroyed before the folder.
    TempFolder folder;
    GlobalsScope globals{folder.path()};
};

TEST_F(ProgramStore, BankChunkRestoresEveryProgramAndKeepsTheCurrentOne) {
    ShellUnderTest source;
    for (int i = 0; i < 64; ++i) fillProgram(source, i, "Program " + std::to_string(i));
    source.setProgram(17);
    const std::string chunk = bankChunk(source);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(chunk.rfind("Program 0;", 0), 0u);
    EXPECT_EQ(source.getProgram(), 17);
    size_t at = 0;
    for (int i = 0; i < 64; ++i) {
        // Each search starts at the previous match, so names out of order are not found. The
        // semicolon keeps "Program 1" from matching "Program 10".
        at = chunk.find("Program " + std::to_string(i) + ";", at);
        ASSERT_NE(at, std::string::npos) << "name " << i << " in order";
    }

    ShellUnderTest target;
    // Differs from the 17 selected in the source, so a bank chunk that moved the selection would
    // be noticed.
    target.setProgram(5);
    // setChunk returns 1 for accepted data and 0 for refused data.
    ASSERT_EQ(target.setChunk(const_cast<char*>(chunk.data()), static_cast<VstInt32>(chunk.size()), false), 1);
    EXPECT_EQ(target.getProgram(), 5);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(target.programs[i].name, source.programs[i].name);
        for (int p = 0; p < FakeEngine::kParameters; ++p) {
            ASSERT_NEAR(target.programs[i].values[p], source.programs[i].values[p], 0.00005f) << i << ":" << p;
        }
    }
    // The engine plays the current program's values.
    for (int p = 0; p < FakeEngine::kParameters; ++p) {
        EXPECT_FLOAT_EQ(target.fake.values[p], target.programs[5].values[p]);
    }
}

TEST_F(ProgramStore, ProgramChunkIsReadByLengthNotByTerminator) {
    ShellUnderTest shell;
    fillProgram(shell, 3, "Glass");
    void* data = nullptr;
    const VstInt32 size = shell.getChunk(&data, true);
    std::string chunk(static_cast<const char*>(data), static_cast<size_t>(size));
    EXPECT_EQ(chunk.rfind("Glass;1.0;", 0), 0u);

    // The bytes after the chunk are not a terminator but more text that must
    // not be read: cut the chunk before its last item, follow it with junk.
    const std::string cut = chunk.substr(0, chunk.size() - 1);
    std::vector<char> noZero(cut.begin(), cut.end());
    // The digit right after the cut makes an overrun visible. The last value of program 3 is (111
    // + 36) % 101 = 46, written as 0.4600. Reading one byte too far would give 0.46009, which is
    // outside the tolerance.
    for (const char c : std::string("9;9;9;9;")) noZero.push_back(c);
    shell.setProgram(8);
    ASSERT_EQ(shell.setChunk(noZero.data(), static_cast<VstInt32>(cut.size()), true), 1);
    EXPECT_EQ(shell.programs[8].name, "Glass");
    for (int p = 0; p < FakeEngine::kParameters - 1; ++p) {
        EXPECT_NEAR(shell.programs[8].values[p], shell.programs[3].values[p], 0.00005f);
    }
    // The last item ends at byteSize, without its ";": read as it stands.
    EXPECT_NEAR(shell.programs[8].values[36], shell.programs[3].values[36], 0.00005f);
}

TEST_F(ProgramStore, RefusedChunksChangeNothing) {
    ShellUnderTest shell;
    for (int i = 0; i < 64; ++i) fillProgram(shell, i, "P" + std::to_string(i));
    shell.setProgram(2);
    const std::string bank = bankChunk(shell);
    // Snapshots of the slots and of the engine, since a refused chunk must leave both alone.
    const std::vector<ProgramSlot> before = shell.programs;
    const std::vector<float> engineBefore = shell.fake.values;

    // The second case has two names where 64 are needed. The overlong item gets 400 extra digits,
    // more than the 254 characters the fake engine takes for one item. A bank that lost its last
    // three bytes is refused, although a program chunk whose last item has no semicolon is
    // accepted.
    struct Case {
        const char* what;
        std::string bytes;
        bool preset;
    } cases[] = {
        {"program name without ;", "no terminator at all", true},
        {"bank with too few names", "A;1.0;B;1.0;", false},
        {"bank cut in the last program", bank.substr(0, bank.size() - 3), false},
        {"bank cut in the middle", bank.substr(0, bank.size() / 2), false},
        {"bank with an overlong item", bank.substr(0, 40) + std::string(400, '7') + bank.substr(40), false},
    };
    for (const auto& c : cases) {
        std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(shell.setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), c.preset), 0) << c.what;
        EXPECT_EQ(shell.getProgram(), 2) << c.what;
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(shell.programs[i].name, before[i].name) << c.what;
            // Compared exactly, without the rounding tolerance, because nothing may have been
            // written at all.
            ASSERT_EQ(shell.programs[i].values, before[i].values) << c.what;
        }
        EXPECT_EQ(shell.fake.values, engineBefore) << c.what;
    }
    char one = 'x';
    // Null data, a size of zero and a negative size are refused as well.
    EXPECT_EQ(shell.setChunk(nullptr, 10, true), 0);
    EXPECT_EQ(shell.setChunk(&one, 0, true), 0);
    EXPECT_EQ(shell.setChunk(&one, -5, false), 0);
}

TEST_F(ProgramStore, SavedProgramFileHasTheLayoutAndLoadsIntoAnotherSlot) {
    ShellUnderTest shell;
    fillProgram(shell, 5, "Before");
    const std::string path = folder.file("Warm Keys.fxp");
    shell.saveProgram(path);
    // Saving renames the slot after the file, without folder or extension, so "Before" is gone.
    // The folder of the path is remembered too.
    EXPECT_EQ(shell.programs[5].name, "Warm Keys");
    EXPECT_EQ(shell.getProgramFolder(), folder.path());

    const std::string bytes = programs_test::readAll(path);
    ASSERT_GT(bytes.size(), 60u);
    EXPECT_EQ(bytes.substr(8, 4), "FPCh");
    // The count field of a program file holds the number of parameters, 37 or 0x25.
    EXPECT_EQ(bytes.substr(24, 4), std::string("\0\0\0\x25", 4));
    EXPECT_EQ(bytes.substr(60, 10), "Warm Keys;");
    expectShellHeader(bytes, "FPCh", 37, 60, "Warm Keys");

    shell.setProgram(9);
    // Program 5 holds 0.91 here, since (185 + 7) % 101 = 91, so the load has to change this value
    // visibly.
    shell.setParameter(7, 0.0f);
    shell.loadProgram(path, true);
    EXPECT_EQ(shell.programs[9].name, "Warm Keys");
    EXPECT_EQ(shell.getProgram(), 9);
    for (int p = 0; p < FakeEngine::kParameters; ++p) {
        EXPECT_NEAR(shell.programs[9].values[p], shell.programs[5].values[p], 0.00005f);
        // Slot and engine get the same parsed numbers, so no rounding tolerance is needed between
        // them.
        EXPECT_FLOAT_EQ(shell.fake.values[p], shell.programs[9].values[p]);
    }
}

TEST_F(ProgramStore, NamesUpToThirtyCharactersSurviveSaveAndLoad) {
    ShellUnderTest shell;
    const std::string name = "Thirty characters long name 30";
    ASSERT_EQ(name.size(), 30u);
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    shell.setProgramName(text.data());
    void* data = nullptr;
    const VstInt32 size = shell.getChunk(&data, true);
    const std::string chunk(static_cast<const char*>(data), static_cast<size_t>(size));
    shell.setProgram(1);
    ASSERT_EQ(shell.setChunk(const_cast<char*>(chunk.data()), size, true), 1);
    EXPECT_EQ(shell.programs[1].name, name);
}

TEST_F(ProgramStore, ForeignProgramFilesAndBanksAreIgnored) {
    ShellUnderTest shell;
    fillProgram(shell, 0, "Mine");
    shell.saveProgram(folder.file("Mine.fxp"));
    shell.saveBank(folder.file("All.fxb"));
    std::string foreign = programs_test::readAll(folder.file("Mine.fxp"));
    // Offset 16 holds the plug-in ID. The rest of the file stays valid, so the ID alone must cause
    // the refusal.
    foreign.replace(16, 4, "Abcd");
    ASSERT_TRUE(programs_test::writeAll(folder.file("Foreign.fxp"), foreign));

    // Filling slot 4 also selects it, which makes it the target of the loads below.
    fillProgram(shell, 4, "Kept");
    const ProgramSlot kept = shell.programs[4];
    // One file with another ID, one bank offered as a program and one path that does not exist.
    for (const char* name : {"Foreign.fxp", "All.fxb", "Missing.fxp"}) {
        shell.loadProgram(folder.file(name), false);
        EXPECT_EQ(shell.programs[4].name, kept.name) << name;
        EXPECT_EQ(shell.programs[4].values, kept.values) << name;
    }
    // A program file offered as a bank changes nothing either.
    const std::vector<ProgramSlot> before = shell.programs;
    shell.loadBank(folder.file("Mine.fxp"));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(shell.programs[i].values, before[i].values);
}

TEST_F(ProgramStore, BankFileRoundTrip) {
    ShellUnderTest shell;
    for (int i = 0; i < 64; ++i) fillProgram(shell, i, "Bank " + std::to_string(i));
    shell.setProgram(30);
    const std::string path = folder.file("Set.fxb");
    shell.saveBank(path);
    const std::string bytes = programs_test::readAll(path);
    ASSERT_GT(bytes.size(), 160u);
    // For a bank the count field holds the number of programs, and the name field stays zero.
    expectShellHeader(bytes, "FBCh", 64, 160);
    EXPECT_EQ(bytes.substr(160, 7), "Bank 0;");

    ShellUnderTest other;
    other.setProgram(12);
    other.loadBank(path);
    // Loading a bank replaces the slots but not the selection. Like saving, it updates the
    // remembered folder.
    EXPECT_EQ(other.getProgram(), 12);
    EXPECT_EQ(other.getProgramFolder(), folder.path());
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(other.programs[i].name, "Bank " + std::to_string(i));
        for (int p = 0; p < FakeEngine::kParameters; ++p)
            ASSERT_NEAR(other.programs[i].values[p], shell.programs[i].values[p], 0.00005f);
    }
}

TEST_F(ProgramStore, AFailedSaveKeepsTheOldFile) {
    ShellUnderTest shell;
    const std::string path = folder.file("Keep.fxp");
    ASSERT_TRUE(programs_test::writeAll(path, "old contents"));
    // A folder where the file should be: the save cannot complete.
    std::filesystem::create_directory(folder.file("Busy.fxb"));
    shell.saveBank(folder.file("Busy.fxb"));
    // The failed save must neither remove the folder nor put a file in its place.
    EXPECT_TRUE(platform::isDirectory(folder.file("Busy.fxb")));
    shell.saveProgram(folder.file(std::string("no such folder") + platform::kPathSeparator + "Keep.fxp"));
    EXPECT_EQ(programs_test::readAll(path), "old contents");
}

TEST_F(ProgramStore, ProgramsFolderFillsTheSlotsInNameOrderUpTo64) {
    std::filesystem::create_directory(programsFolder());
    ShellUnderTest writer;
    // Six files more than there are slots. The two-digit numbers make name order equal to number
    // order, and parameter 6 carries the number so that each slot can be traced to its file.
    for (int i = 0; i < 70; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d", i);
        writer.setParameter(6, i / 100.0f);
        writer.saveProgram(programFile(std::string(name) + ".fxp"));
    }
    // A damaged file keeps its place in the listing (its slot stays empty, the
    // later files keep their numbers); a bank file is not listed.
    ASSERT_TRUE(programs_test::writeAll(programFile("P00a broken.fxp"), "CcnK"));
    writer.saveBank(programFile("Bank.fxb"));

    // Constructed after the files are written, because the folder is read at start.
    ShellUnderTest shell;
    EXPECT_EQ(shell.getProgram(), 0);
    EXPECT_EQ(shell.programs[0].name, "P00");
    EXPECT_EQ(shell.programs[1].name, "empty");
    EXPECT_FLOAT_EQ(shell.programs[1].values[6], 0.5f);  // the fake engine's default
    // The damaged file shifts the rest by one, so slot i holds file i - 1. Slot 63 gets "P62", and
    // "P63" to "P69" find no room.
    for (int i = 2; i < 64; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d", i - 1);
        EXPECT_EQ(shell.programs[i].name, name);
        EXPECT_NEAR(shell.programs[i].values[6], (i - 1) / 100.0f, 0.00005f);
    }
    // The first program is also handed to the engine at start, without a call to setProgram.
    EXPECT_FLOAT_EQ(shell.fake.values[6], shell.programs[0].values[6]);
}

TEST_F(ProgramStore, SlotsWithoutAFileKeepTheEngineDefaults) {
    std::filesystem::create_directory(programsFolder());
    ShellUnderTest writer;
    writer.setParameter(3, 0.25f);
    writer.saveProgram(programFile("Only.fxp"));

    ShellUnderTest shell;
    EXPECT_EQ(shell.programs[0].name, "Only");
    EXPECT_NEAR(shell.programs[0].values[3], 0.25f, 0.00005f);
    for (int i = 1; i < 64; ++i) {
        EXPECT_EQ(shell.programs[i].name, "empty");
        EXPECT_FLOAT_EQ(shell.programs[i].values[3], 0.5f);  // the fake engine's default
    }
}

TEST_F(ProgramStore, ClipboardCopiesAcrossInstancesUntilTheSourceCloses) {
    // Held by pointer so that the source can be closed in the middle of the test.
    auto first = std::make_unique<ShellUnderTest>();
    fillProgram(*first, 6, "Shared");
    first->copyCurrentProgram();
    // The clipboard refers to the slot: a later change is what gets pasted.
    first->setParameter(2, 0.875f);

    ShellUnderTest second;
    second.setProgram(40);
    // Pastes into the current slot, 40, and passes the values on to the engine.
    second.pasteProgram();
    EXPECT_EQ(second.programs[40].name, "Shared");
    EXPECT_EQ(second.programs[40].values, first->programs[6].values);
    EXPECT_FLOAT_EQ(second.fake.values[2], 0.875f);

    // The clipboard refers to a slot of this instance, so closing it must empty the clipboard. The
    // next paste then changes nothing.
    first.reset();
    second.setProgram(41);
    const ProgramSlot before = second.programs[41];
    second.pasteProgram();
    EXPECT_EQ(second.programs[41].name, before.name);
    EXPECT_EQ(second.programs[41].values, before.values);
}

TEST_F(ProgramStore, SeededMutationsOfAProgramFileNeverCorruptTheOtherPrograms) {
    ShellUnderTest shell;
    for (int i = 0; i < 64; ++i) fillProgram(shell, i, "M" + std::to_string(i));
    shell.setProgram(0);
    const std::string good = folder.file("Good.fxp");
    shell.saveProgram(good);
    const std::string original = programs_test::readAll(good);
    // Taken after saveProgram, which has renamed slot 0 to "Good".
    const std::vector<ProgramSlot> before = shell.programs;
    const std::string mutated = folder.file("Mutated.fxp");

    std::mt19937 random(1222);
    // Slot 63 takes all the loads. A mutated file can still be valid, for instance with one digit
    // changed, so this slot may change and is left out of the comparison.
    shell.setProgram(63);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = original;
        // Even rounds cut the file at a random length, from nothing to the whole. Odd rounds flip
        // bits.
        if (round % 2 == 0) {
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            // The bound is drawn again on each pass. It is at least 1 and at most 6, so a round
            // makes one to six flips.
            for (int f = 0; f < 1 + static_cast<int>(random() % 6); ++f) {
                const size_t at = random() % bytes.size();
                bytes[at] = static_cast<char>(bytes[at] ^ (1u << (random() % 8)));
            }
        }
        ASSERT_TRUE(programs_test::writeAll(mutated, bytes));
        shell.loadProgram(mutated, false);
        ASSERT_EQ(shell.getProgram(), 63);
        for (int i = 0; i < 63; ++i) ASSERT_EQ(shell.programs[i].values, before[i].values) << "round " << round;
    }
}

}  // namespace
