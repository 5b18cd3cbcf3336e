// The handler seam and the contract of chooseOpenFile / chooseSaveFile.
#include <gtest/gtest.h>

#include <vector>

#include "platform/FileDialog.h"

using platform::FileDialogKind;
using platform::FileDialogOutcome;
using platform::FileDialogRequest;
using platform::FileDialogResult;

namespace {

// Puts a handler in place of the system dialog, so these tests run alike on every platform and
// open no window. The handler captures the fixture, so TearDown has to restore the previous one.
struct AnsweredDialogs : ::testing::Test {
    std::vector<FileDialogRequest> seen;
    FileDialogResult answer;
    platform::FileDialogHandler previous;

    void SetUp() override {
        previous = platform::setFileDialogHandler([this](const FileDialogRequest& r) {
            // Stored as a copy, because the request is a reference that need not outlive the call.
            seen.push_back(r);
            return answer;
        });
    }
    void TearDown() override { platform::setFileDialogHandler(previous); }
};

TEST_F(AnsweredDialogs, ChooseFunctionsPassTheRequestAndReturnThePath) {
    answer = {FileDialogOutcome::chosen, "/p/Warm Keys.fxp"};
    std::string path = "stale";
    EXPECT_TRUE(platform::chooseSaveFile(path, "Warm Keys", "fxp", "/p", 77));
    EXPECT_EQ(path, "/p/Warm Keys.fxp");
    // Called without an owner, which must reach the handler as 0. The path from the save call is
    // still in the variable here.
    EXPECT_TRUE(platform::chooseOpenFile(path, "", "fxb", "/q"));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, FileDialogKind::save);
    EXPECT_EQ(seen[0].proposedName, "Warm Keys");
    EXPECT_EQ(seen[0].extension, "fxp");
    EXPECT_EQ(seen[0].folder, "/p");
    EXPECT_EQ(seen[0].owner, 77u);
    EXPECT_EQ(seen[1].kind, FileDialogKind::open);
    EXPECT_EQ(seen[1].extension, "fxb");
    EXPECT_EQ(seen[1].owner, 0u);
}

TEST_F(AnsweredDialogs, EveryOutcomeButChosenGivesAnEmptyPath) {
    // A handler that reports a path with a cancel, or "chosen" without a path,
    // must not leak a path to the caller.
    const FileDialogResult cases[] = {
        {FileDialogOutcome::cancelled, "/leftover"},
        {FileDialogOutcome::failed, "/leftover"},
        {FileDialogOutcome::unavailable, ""},
        {FileDialogOutcome::chosen, ""},
    };
    // Each case goes through both entry points: chooseOpenFile must clear the stale path, and
    // runFileDialog must itself drop the leftover path and turn "chosen" without a path into
    // another outcome.
    for (const FileDialogResult& c : cases) {
        answer = c;
        std::string path = "stale";
        EXPECT_FALSE(platform::chooseOpenFile(path, "", "mcc", "/m"));
        EXPECT_EQ(path, "");
        const FileDialogResult r = platform::runFileDialog(FileDialogRequest{});
        EXPECT_TRUE(r.path.empty());
        EXPECT_NE(r.outcome, FileDialogOutcome::chosen);
    }
}

// Slashes and control characters become one underscore each and dots stay, so "../../etc/passwd"
// turns into ".._.._etc_passwd" and can't leave the folder. Backslash and colon are replaced on
// Windows, where they have a meaning in paths, and kept elsewhere.
TEST_F(AnsweredDialogs, ProposedNameReachesTheDialogAsABareFileName) {
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"Warm Keys", "Warm Keys"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"line\nbreak\ttab", "line_break_tab"},
#ifdef _WIN32
        {"C:\\x\\y?*", "C__x_y__"},
#else
        {"back\\slash: ok", "back\\slash: ok"},
#endif
    };
    for (const Case& c : cases) {
        std::string path;
        // The result is ignored, since the name is cleaned before the handler is called.
        platform::chooseSaveFile(path, c.name, "fxp", "/p");
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().proposedName, c.shown);
    }
}

}  // namespace
