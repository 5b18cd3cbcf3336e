// The failure box texts and the crash-log report, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "plugin/ErrorReport.h"

namespace {

namespace fs = std::filesystem;

struct Box {
    std::string caption, text;
};

// Records every box instead of showing it, for as long as it lives.
class BoxRecorder {
public:
    // The handler captures this recorder and pushes into its boxes, so the recorder must stay in
    // place until its destructor restores the previous handler.
    BoxRecorder() {
        previous_ = platform::setMessageBoxHandler(
            [this](const std::string& caption, const std::string& text) { boxes.push_back({caption, text}); });
    }
    ~BoxRecorder() { platform::setMessageBoxHandler(std::move(previous_)); }
    std::vector<Box> boxes;

private:
    platform::MessageBoxHandler previous_;
};

class TempFolder {
public:
    TempFolder() {
        // The counter separates folders whose objects end up at the same stack address one after
        // the other, which the address alone would not.
        path_ = fs::temp_directory_path() /
                ("tolvane-error-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                 std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of a destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// Binary mode leaves the line ends as they are on disk, so expected texts go through lines()
// before they are compared.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line ends the log has on this system (it is a text file).
std::string lines(std::string text) {
#ifdef _WIN32
    std::string out;
    for (char c : text) {
        // Text-mode output on Windows writes \r\n for each \n, and the expected bytes need the
        // same.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

const std::string kStars(80, '*');
const std::string kFiftySpaces(50, ' ');
// "See log file for more info." is 27 characters: 11 spaces before, 12 after.
const std::string kSeeLog = std::string(11, ' ') + "See log file for more info." + std::string(12, ' ');

// An exception as thrown by code, without a fault record or registers.
vstexception::Exception withContext(const std::string& message, const std::string& context) {
    vstexception::Exception e(message);
    e.addContext(context);
    return e;
}

TEST(ExceptionBox, CentresTheFailureLineInFiftyColumns) {
    struct Case {
        std::string message, context, line;
    };
    const Case cases[] = {
        // 6 characters: 44 spaces, 22 on each side.
        {"A", "B", std::string(22, ' ') + "A in B" + std::string(22, ' ')},
        // 7 characters: the odd space goes after the line.
        {"AB", "C", std::string(21, ' ') + "AB in C" + std::string(22, ' ')},
        // 49 characters: the one space goes after the line.
        {std::string(38, 'x'), "Ctx::fn", std::string(38, 'x') + " in Ctx::fn" + " "},
        // 50 and 51 characters stay as they are.
        {std::string(39, 'x'), "Ctx::fn", std::string(39, 'x') + " in Ctx::fn"},
        {"Access violation", "VSTPellinBase::processReplacing", "Access violation in VSTPellinBase::processReplacing"},
        // 46 characters: 2 and 2.
        {"Int Divide by Zero", "varuzi::processReplacing", "  Int Divide by Zero in varuzi::processReplacing  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new recorder for each case, so the count of one box holds for every line tried.
        BoxRecorder recorder;
        showExceptionBox(withContext(c.message, c.context));
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, "Exception");
        EXPECT_EQ(recorder.boxes[0].text, kFiftySpaces + "\n" + c.line + "\n" + kSeeLog);
    }
}

TEST(ExceptionBox, UnknownFailureBox) {
    BoxRecorder recorder;
    showUnknownExceptionBox();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Exception");
    EXPECT_EQ(recorder.boxes[0].text, "Unknown exception");
}

// Contexts are added from the inside out as an exception travels up, so keeping the first one
// names the place nearest the failure. The getters are read from a copy, which must carry the
// message, context, fault record and registers along.
TEST(ExceptionContext, FirstContextWinsAndCopiesKeepEverything) {
    vstexception::FaultRecord record;
    record.code = vstexception::kAccessViolation;
    record.faultAddress = 0x1234;
    // 1 stands for a write and 0 for a read; the report prints them as "wr" and "rw".
    record.info0 = 1;
    record.info1 = 0x10;
    vstexception::Registers regs;
    regs.eax = 7;
    regs.flags = 0x246;
    vstexception::Exception e(vstexception::faultMessage(record.code), record, regs);
    e.addContext("varuzi::processReplacing");
    e.addContext("VSTPellinBase::processReplacing");
    const vstexception::Exception copy(e);
    EXPECT_STREQ(copy.what(), "Access violation");
    EXPECT_EQ(copy.context(), "varuzi::processReplacing");
    EXPECT_EQ(copy.faultAddress(), 0x1234u);
    EXPECT_EQ(copy.accessKind(), 1);
    EXPECT_EQ(copy.accessAddress(), 0x10u);
    EXPECT_EQ(copy.registers().eax, 7u);
    EXPECT_EQ(copy.registers().flags, 0x246u);

    // A fault that is not an access violation carries no access part.
    record.code = vstexception::kIntegerDivideByZero;
    // The record still holds 1 and 0x10 from above, yet the results must be -1 and 0: the code
    // decides whether these fields count, not their contents.
    const vstexception::Exception div(vstexception::faultMessage(record.code), record, regs);
    EXPECT_STREQ(div.what(), "Int Divide by Zero");
    EXPECT_EQ(div.accessKind(), -1);
    EXPECT_EQ(div.accessAddress(), 0u);
}

// The texts are compared character by character, since they end up in the box and in the log. The
// last two codes, 0xC0000006 and 0, have no text of their own and get the fallback.
TEST(FaultMessages, TranslationTable) {
    const std::pair<uint32_t, const char*> table[] = {
        {0x80000002u, "Datatype Misalignment"}, {0xC0000005u, "Access violation"},
        {0xC000001Du, "Illegal Instruction"},   {0xC0000025u, "Nonccontinuable Exception"},
        {0xC000008Du, "Denormal"},              {0xC000008Eu, "Divide by Zero"},
        {0xC000008Fu, "Inexact Result"},        {0xC0000090u, "Invalid Operation"},
        {0xC0000091u, "Overflow"},              {0xC0000092u, "Stack Check"},
        {0xC0000093u, "Underflow"},             {0xC0000094u, "Int Divide by Zero"},
        {0xC0000095u, "Int Overflow"},          {0xC0000096u, "Priv Instruction"},
        {0xC00000FDu, "Stack Overflow"},        {0xC0000006u, "Unknown Exception"},
        {0u, "Unknown Exception"},
    };
    for (const auto& [code, message] : table) EXPECT_STREQ(vstexception::faultMessage(code), message) << std::hex << code;
}

// A fixture fault with hexadecimal letters in every field, to show the cases.
vstexception::Exception fixtureFault(uint32_t code, uintptr_t info0, const std::string& context) {
    vstexception::FaultRecord record;
    record.code = code;
    record.faultAddress = 0x0040abcd;
    record.info0 = info0;
    // Reaches the report only when code is an access violation.
    record.info1 = 0x10;
    vstexception::Registers r;
    r.eax = 0xdeadbeef;
    // Short values such as this one show the padding with zeros to eight digits.
    r.ebx = 0x1;
    r.ecx = 0xabc;
    r.edx = 0xffffffff;
    r.edi = 0x12345678;
    r.esi = 0x9abcdef0;
    r.ebp = 0x0012ff80;
    r.eip = 0x0040abcd;
    r.esp = 0x0012ff00;
    r.cs = 0x1b;
    r.ss = 0x23;
    r.ds = 0x23;
    r.es = 0x23;
    r.fs = 0x3b;
    r.gs = 0;
    r.flags = 0x10246;
    vstexception::Exception e(vstexception::faultMessage(code), record, r);
    e.addContext(context);
    return e;
}

// These are the values set in fixtureFault, so the two must be changed together. The empty line at
// the end belongs to the report and separates it from the next.
const std::string kRegisterLines =
    "Registers.\n"
    "EAX: deadbeef EBX: 00000001 ECX: 00000abc EDX: ffffffff\n"
    "EDI: 12345678 ESI: 9abcdef0 EBP: 0012ff80 EIP: 0040abcd ESP: 0012ff00\n"
    "CS: 0000001b SS: 00000023 DS: 00000023 ES: 00000023 FS: 0000003b GS: 00000000\n"
    "Flags: 00010246\n"
    "\n";

// The whole file is compared after each stage, so a report that overwrote, reordered or
// reformatted an earlier one would show.
TEST(CrashLog, ReportsAreAppendedLineForLine) {
    TempFolder folder;
    const fs::path log = folder.path() / "Tolvane.log";

    // The log doesn't exist yet; the first report creates it. The 1 makes the access a write,
    // hence "wr" in the expected text.
    writeCrashLog(fixtureFault(vstexception::kAccessViolation, 1, "VSTPellinBase::processReplacing"),
                  folder.path().string(), "Tolvane");
    const std::string first = kStars + "\n" +
                              "Access violation in VSTPellinBase::processReplacing\n"
                              "Address: 0040ABCD wr 00000010\n" +
                              kRegisterLines;
    EXPECT_EQ(readBytes(log), lines(first));

    // A second failure (another instance) appends; the first report stays.
    writeCrashLog(fixtureFault(vstexception::kAccessViolation, 0, "Editor::open"), folder.path().string(), "Tolvane");
    // Passes 1 as well, but a division has no access part, so its address line ends after the
    // address.
    writeCrashLog(fixtureFault(vstexception::kIntegerDivideByZero, 1, "varuzi::processReplacing"),
                  folder.path().string(), "Tolvane");
    const std::string second = kStars + "\nAccess violation in Editor::open\nAddress: 0040ABCD rw 00000010\n" +
                               kRegisterLines;
    const std::string third = kStars + "\nInt Divide by Zero in varuzi::processReplacing\nAddress: 0040ABCD\n" +
                              kRegisterLines;
    EXPECT_EQ(readBytes(log), lines(first + second + third));

    // The product name is used as given, never lower-cased.
    writeCrashLog(fixtureFault(vstexception::kAccessViolation, 1, "X::y"), folder.path().string(), "MixedCase");
    EXPECT_TRUE(fs::exists(folder.path() / "MixedCase.log"));
}

// A thrown exception uses the same layout as a fault, with its address and registers all zero.
TEST(CrashLog, RaisedExceptionHasZeroAddressAndNoAccessPart) {
    TempFolder folder;
    writeCrashLog(withContext("Bad chunk", "VSTPellinBase::setChunk"), folder.path().string(), "Tolvane");
    const std::string expected = kStars + "\nBad chunk in VSTPellinBase::setChunk\nAddress: 00000000\nRegisters.\n" +
                                 "EAX: 00000000 EBX: 00000000 ECX: 00000000 EDX: 00000000\n"
                                 "EDI: 00000000 ESI: 00000000 EBP: 00000000 EIP: 00000000 ESP: 00000000\n"
                                 "CS: 00000000 SS: 00000000 DS: 00000000 ES: 00000000 FS: 00000000 GS: 00000000\n"
                                 "Flags: 00000000\n\n";
    EXPECT_EQ(readBytes(folder.path() / "Tolvane.log"), lines(expected));
}

// Eight digits are the least a value gets, not the most. The address 0x00007f12345678ab prints as
// 7F12345678AB, twelve digits, with its leading zeros dropped.
TEST(CrashLog, SixtyFourBitValuesKeepAllTheirDigits) {
    // The test ends here where pointers have 32 bits, as the casts below would cut the values off.
    if (sizeof(uintptr_t) < 8) GTEST_SKIP() << "32-bit build";
    vstexception::FaultRecord record;
    record.code = vstexception::kAccessViolation;
    record.faultAddress = static_cast<uintptr_t>(0x00007f12345678abULL);
    record.info0 = 0;
    record.info1 = static_cast<uintptr_t>(0x00007ffc0000beefULL);
    vstexception::Registers r;
    r.eax = static_cast<uintptr_t>(0xffffffff00000001ULL);
    vstexception::Exception e("Access violation", record, r);
    e.addContext("X::y");
    TempFolder folder;
    writeCrashLog(e, folder.path().string(), "Tolvane");
    const std::string log = readBytes(folder.path() / "Tolvane.log");
    EXPECT_NE(log.find(lines("Address: 7F12345678AB rw 7ffc0000beef\n")), std::string::npos) << log;
    // A wide value and a padded one can stand side by side in the same line.
    EXPECT_NE(log.find("EAX: ffffffff00000001 EBX: 00000000"), std::string::npos) << log;
}

// A separator is added only if the folder doesn't already end in one, and an empty folder gives
// the bare file name, which the system then looks up in the current folder.
TEST(CrashLog, PathBesideThePluginOrInTheCurrentFolder) {
#ifdef _WIN32
    EXPECT_EQ(crashLogPath("C:\\Plugins\\Tolvane", "Tolvane"), "C:\\Plugins\\Tolvane\\Tolvane.log");
    EXPECT_EQ(crashLogPath("C:\\Plugins\\", "Tolvane"), "C:\\Plugins\\Tolvane.log");
#else
    EXPECT_EQ(crashLogPath("/usr/lib/vst", "Tolvane"), "/usr/lib/vst/Tolvane.log");
    EXPECT_EQ(crashLogPath("/usr/lib/vst/", "Tolvane"), "/usr/lib/vst/Tolvane.log");
#endif
    EXPECT_EQ(crashLogPath("", "Tolvane"), "Tolvane.log");

    // An empty folder writes into the current folder.
    TempFolder folder;
    // The current folder belongs to the whole process, so it is put back right after the write,
    // before a check can fail and before the temporary folder is removed.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    writeCrashLog(withContext("Failure", "X::y"), "", "Tolvane");
    fs::current_path(previous);
    // The 80 stars, the newline and the F make 82 characters. On Windows the line end takes two,
    // so the same 82 stop before the F; both sides are cut alike.
    EXPECT_EQ(readBytes(folder.path() / "Tolvane.log").substr(0, 82), lines(kStars + "\nF").substr(0, 82));
}

// Reporting a failure must not cause another, so a log that can't be opened raises nothing, and
// the missing folders are not created for it.
TEST(CrashLog, UnwritableLogIsLostSilently) {
    TempFolder folder;
    const fs::path missing = folder.path() / "no" / "such" / "folder";
    EXPECT_NO_THROW(writeCrashLog(withContext("Failure", "X::y"), missing.string(), "Tolvane"));
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
