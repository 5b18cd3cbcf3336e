// Per-user files are regular files only: a save follows a link only to a
// regular file, and a pipe, device or folder in a file's place is refused at
// once, never waited on and never changed.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/Directory.h"
#include "platform/FileLock.h"
#include "support/ChildProcess_posix.h"
#include "support/TempFolder.h"

namespace {

using testsupport::ChildOutcome;
using testsupport::TempFolder;

// Runs the platform's file calls against regular files, links, pipes, folders and devices, then
// checks both the answer and the type of what was there. Calls that might block on a pipe run in a
// child process limited by kPatience, so a hang becomes one failed expectation and not a stuck
// run. The child hands back only its outcome; types, entry counts and contents are checked
// afterwards by the parent, on the file system both share. The lock test uses such children as
// rivals for a lock the parent holds.
constexpr std::chrono::milliseconds kPatience(5000);  // a hang, not a slow machine

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses lstat, so a link is reported as a link and not as its target. 0 means nothing could be
// looked up.
mode_t typeOf(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Counts direct entries of any type, so a leftover file shows up whatever its name. Throws if the
// folder cannot be opened.
size_t entriesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(PerUserFiles, ASaveFollowsALinkOnlyToARegularFile) {
    TempFolder folder;
    const std::string file = folder.file("target.conf"), fifo = folder.file("fifo"), sub = folder.file("sub");
    // The unnamed stream closes at the end of the statement, so "old" is written out before any
    // save runs.
    std::ofstream(file) << "old";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(sub);
    struct Case {
        const char* what;
        std::string linkTo;  // empty: the entry itself is `entry`
        std::string entry;
        const char* reason;  // null: written
    } cases[] = {
        {"a link to a regular file", file, "", nullptr},
        {"a link to a device", "/dev/null", "", platform::kLinkNotToFileReason},
        {"a link to a pipe", fifo, "", platform::kLinkNotToFileReason},
        {"a link to a folder", sub, "", platform::kLinkNotToFileReason},
        {"a pipe", "", fifo, platform::kNotRegularFileReason},
        {"a folder", "", sub, platform::kNotRegularFileReason},
    };
    for (const Case& c : cases) {
        std::string path = c.entry;
        if (!c.linkTo.empty()) {
            path = folder.file("link");
            // The link rows share one name, and create_symlink throws if it is taken. remove
            // deletes the link itself, never its target.
            std::filesystem::remove(path);
            std::filesystem::create_symlink(c.linkTo, path);
        }
        // For a link row this is the target, so the type check below covers the file behind the
        // link.
        const std::string named = c.linkTo.empty() ? c.entry : c.linkTo;
        const mode_t before = typeOf(named);
        // Counted after the link is made, or the link itself would look like a leftover.
        const size_t entries = entriesIn(folder.path());
        // In a child: a save that opened the pipe would wait for a reader.
        const ChildOutcome outcome = testsupport::runInChild(kPatience, [&] {
            std::string reason;
            const bool written = platform::writeFileIfChanged(path, "new", 3, &reason);
            // A refusal must also give the expected reason, so failing for some other cause does
            // not pass.
            return c.reason == nullptr ? written : !written && reason == c.reason;
        });
        EXPECT_EQ(outcome, ChildOutcome::passed) << c.what << ": " << testsupport::describe(outcome);
        EXPECT_EQ(typeOf(named), before) << c.what << ": what it names is unchanged";
        if (!c.linkTo.empty()) {
            // A save that renamed its new file over the path would leave a regular file here.
            EXPECT_EQ(typeOf(path), mode_t(S_IFLNK)) << c.what << ": the link stays";
        }
        EXPECT_EQ(entriesIn(folder.path()), entries) << c.what << ": no temporary file is left";
    }
    EXPECT_EQ(contents(file), "new");
    EXPECT_EQ(typeOf("/dev/null"), mode_t(S_IFCHR));
}

TEST(PerUserFiles, APipeInAFilesPlaceIsRefusedAtOnce) {
    TempFolder folder;
    const std::string fifo = folder.file("tolvane.mcc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder.file("linked.mcc"));
    struct Step {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so the path has to come in
        // as an argument.
        bool (*run)(const std::string& path);
    } steps[] = {
        {"read", [](const std::string& p) {
             std::string bytes;
             return platform::readFile(p, 100, bytes) == platform::ReadFileResult::notRegular;
         }},
        {"write", [](const std::string& p) { return !platform::writeFileIfChanged(p, "x", 1); }},
        {"append", [](const std::string& p) { return !platform::appendToFile(p, "x"); }},
        {"lock", [](const std::string& p) { return !platform::FileLock(p, 100).held(); }},
    };
    for (const std::string& path : {fifo, folder.file("linked.mcc")}) {
        for (const Step& s : steps) {
            // Each step gets its own child, so one that hangs fails alone and the others still
            // run.
            const ChildOutcome outcome = testsupport::runInChild(kPatience, [&] { return s.run(path); });
            EXPECT_EQ(outcome, ChildOutcome::passed) << s.what << " " << path << ": " << testsupport::describe(outcome);
        }
    }
    EXPECT_EQ(typeOf(fifo), mode_t(S_IFIFO));
    std::string bytes;
    // No child is needed here: opening this device or a folder for reading does not wait for
    // another process, as opening a pipe does.
    EXPECT_EQ(platform::readFile("/dev/zero", 100, bytes), platform::ReadFileResult::notRegular);
    EXPECT_EQ(platform::readFile(folder.path(), 100, bytes), platform::ReadFileResult::notRegular);
    EXPECT_EQ(platform::readFile(folder.file("absent"), 100, bytes), platform::ReadFileResult::missing);
}

TEST(FileLock, OneHolderAtATimeAndAStuckOneIsWaitedForOnlySoLong) {
    TempFolder folder;
    const std::string lock = platform::lockPathFor(folder.file("tolvane.mcc"));
    // Held through a pointer so that the lock can be let go in the middle of the test.
    auto held = std::make_unique<platform::FileLock>(lock);
    ASSERT_TRUE(held->held());
    // Another process waits its bounded time and goes on without the lock.
    EXPECT_EQ(testsupport::runInChild(kPatience, [&] { return !platform::FileLock(lock, 50).held(); }),
              ChildOutcome::passed);
    held.reset();
    // Shows that the first child was refused because of the holder, not because the lock can never
    // be taken.
    EXPECT_EQ(testsupport::runInChild(kPatience, [&] { return platform::FileLock(lock, 50).held(); }),
              ChildOutcome::passed);
}

}  // namespace
#endif
