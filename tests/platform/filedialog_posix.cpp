// Linux file dialogs: the argument vectors given to zenity and kdialog, the
// answers they give back, and a real child process that receives exactly
// those arguments, however hostile the names are.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/FileDialog_posix.h"

using namespace platform;
using namespace platform::posix;
using Args = std::vector<std::string>;

namespace {

// Callers check for the empty string that stands for a failed mkdtemp, since with it a path such
// as folder + "/zenity" would point at the root folder.
std::string makeTempFolder() {
    // mkdtemp writes the chosen letters over the six X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/tolvane-filedialog-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? made : "";
}

// The temporary stream closes at the end of its statement. The file is therefore complete and no
// longer open for writing before it becomes executable, which matters because Linux refuses to
// execute a file that some process still holds open for writing.
void writeFile(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable) ::chmod(path.c_str(), 0755);
}

// Reads in binary through the stream buffer, so NUL bytes and newlines survive; loggedArguments
// depends on that. A file that can't be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fills the request without cleaning or joining anything, so a test sees exactly what the code
// under test makes of its strings. An owner of 0 means no owner window, and the expected vectors
// then hold no attach argument.
FileDialogRequest request(FileDialogKind kind, std::string name, std::string ext, std::string folder,
                          uintptr_t owner = 0) {
    FileDialogRequest r;
    r.kind = kind;
    r.proposedName = std::move(name);
    r.extension = std::move(ext);
    r.folder = std::move(folder);
    r.owner = owner;
    return r;
}

// The first case has an owner, and 0x2a00001 must appear in decimal as 44040193. The first two
// folders differ in their final slash: one is added before the name when it is missing, and an
// existing one is not doubled. The filter lists the extension in both cases because the patterns
// are matched by letter case.
TEST(FileDialogPosix, ZenityArguments) {
    struct Case {
        FileDialogRequest request;
        Args expected;
    } cases[] = {
        {request(FileDialogKind::save, "Warm Keys", "fxp", "/home/u/programs", 0x2a00001),
         {"/z", "--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
          "--filename=/home/u/programs/Warm Keys", "--file-filter=fxp | *.fxp *.FXP", "--modal",
          "--attach=44040193"}},
        {request(FileDialogKind::open, "", "fxb", "/home/u/programs/"),
         {"/z", "--file-selection", "--title=Open", "--filename=/home/u/programs/",
          "--file-filter=fxb | *.fxb *.FXB", "--modal"}},
        // No folder and no name: the dialog's own start.
        {request(FileDialogKind::open, "", "mcc", ""),
         {"/z", "--file-selection", "--title=Open", "--file-filter=mcc | *.mcc *.MCC", "--modal"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileDialogArguments(DialogTool::zenity, "/z", c.request, dialogStartPath(c.request)), c.expected);
    }
}

// kdialog takes the start path and the filter by position after the mode option. With neither
// folder nor name a "." must hold the first place, or the filter would be read as the start path.
// The owner is a separate argument here, not joined with "=" as for zenity.
TEST(FileDialogPosix, KdialogArguments) {
    const FileDialogRequest save = request(FileDialogKind::save, "midilearn", "mcc", "/m", 7);
    EXPECT_EQ(fileDialogArguments(DialogTool::kdialog, "/k", save, dialogStartPath(save)),
              (Args{"/k", "--title", "Save As", "--attach", "7", "--getsavefilename", "/m/midilearn",
                    "*.mcc *.MCC|mcc"}));
    const FileDialogRequest open = request(FileDialogKind::open, "", "fxp", "");
    EXPECT_EQ(fileDialogArguments(DialogTool::kdialog, "/k", open, dialogStartPath(open)),
              (Args{"/k", "--title", "Open", "--getopenfilename", ".", "*.fxp *.FXP|fxp"}));
}

// A relative start gets "./" in front, so a leading dash can't be parsed as an option. "-rf" is a
// folder without a name and also gains a final slash, giving "./-rf/". "/p/-x" already begins with
// a slash and needs no prefix.
TEST(FileDialogPosix, StartPathNeverLooksLikeAnOption) {
    EXPECT_EQ(dialogStartPath(request(FileDialogKind::save, "--help", "fxp", "")), "./--help");
    EXPECT_EQ(dialogStartPath(request(FileDialogKind::open, "", "fxp", "-rf")), "./-rf/");
    EXPECT_EQ(dialogStartPath(request(FileDialogKind::save, "-x", "fxp", "/p")), "/p/-x");
}

TEST(FileDialogPosix, FindProgramSearchesAbsoluteFoldersForExecutables) {
    const std::string a = makeTempFolder(), b = makeTempFolder();
    ASSERT_FALSE(a.empty());
    // Written without the execute bit, so the search has to pass over this match and go on to the
    // second folder.
    writeFile(a + "/zenity", "not executable");
    writeFile(b + "/zenity", "#!/bin/sh\n", true);
    ::mkdir((a + "/kdialog").c_str(), 0755);  // a folder is not a program
    // The list also holds an empty entry, between the two colons, and a relative one. Shells read
    // an empty PATH entry as the current folder; here the result must come from the absolute
    // folder b.
    EXPECT_EQ(findProgram("zenity", a + "::relative:" + b), b + "/zenity");
    EXPECT_EQ(findProgram("kdialog", a + ":" + b), "");
    // A name with a path in it is refused, so the search can't leave the listed folders.
    EXPECT_EQ(findProgram("../zenity", b), "");
}

// --- the answers, through the runner seam --------------------------------

struct ScriptedRunner : ::testing::Test {
    // The sole entry of PATH during a test, so a zenity or kdialog installed on the machine can't
    // be found and change the result.
    std::string tools;
    std::string savedPath;
    // Taken from the front, one for each process the code under test starts.
    std::deque<ProcessResult> answers;
    std::vector<Args> calls;
    ProcessRunner previous;

    // PATH is saved before it is replaced. The runner then stands in for process creation, so the
    // program lookup works on real files while nothing is executed.
    void SetUp() override {
        tools = makeTempFolder();
        ASSERT_FALSE(tools.empty());
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        ::setenv("PATH", tools.c_str(), 1);
        previous = setProcessRunner([this](const Args& argv) {
            calls.push_back(argv);
            // With the queue empty the reply is exit status 1, which counts as a cancel. An
            // unexpected extra call thus ends the dialog, and the recorded calls show it.
            if (answers.empty()) return ProcessResult{true, 1, ""};
            ProcessResult r = answers.front();
            answers.pop_front();
            return r;
        });
    }
    void TearDown() override {
        // The installed runner captures this fixture, so it must be taken out before the fixture
        // is destroyed.
        setProcessRunner(previous);
        ::setenv("PATH", savedPath.c_str(), 1);
    }
    // The script body plays no part, because the scripted runner answers in its place; what counts
    // is that the file exists and is executable.
    void install(const std::string& name) { writeFile(tools + "/" + name, "#!/bin/sh\nexit 1\n", true); }
};

TEST_F(ScriptedRunner, NoDialogProgramIsUnavailable) {
    const FileDialogResult r = runSystemFileDialog(request(FileDialogKind::open, "", "fxp", "/p"));
    EXPECT_EQ(r.outcome, FileDialogOutcome::unavailable);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ScriptedRunner, ZenityIsPreferredAndKdialogIsTheFallback) {
    install("kdialog");
    // The programs end their answer with a newline, which must be gone from the returned path.
    answers = {{true, 0, "/p/a.fxp\n"}};
    FileDialogResult r = runSystemFileDialog(request(FileDialogKind::open, "", "fxp", "/p"));
    EXPECT_EQ(r.outcome, FileDialogOutcome::chosen);
    EXPECT_EQ(r.path, "/p/a.fxp");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], tools + "/kdialog");

    // kdialog is still installed, so this call shows the preference, and also that the lookup is
    // repeated for a new request instead of remembered.
    install("zenity");
    answers = {{true, 0, "/p/b.fxp\n"}};
    r = runSystemFileDialog(request(FileDialogKind::open, "", "fxp", "/p"));
    EXPECT_EQ(r.path, "/p/b.fxp");
    EXPECT_EQ(calls.back()[0], tools + "/zenity");
}

// Status 0 needs a path as well to count as chosen; without one it is a cancel, like status 1.
// Other statuses, and a process that did not start, are failures, and text they printed is
// dropped, as "/p/garbage" shows.
TEST_F(ScriptedRunner, ExitCodesGiveOutcomes) {
    install("zenity");
    struct Case {
        ProcessResult process;
        FileDialogOutcome outcome;
        std::string path;
    } cases[] = {
        {{true, 0, "/p/x y.fxb\n"}, FileDialogOutcome::chosen, "/p/x y.fxb"},
        {{true, 1, ""}, FileDialogOutcome::cancelled, ""},
        {{true, 0, ""}, FileDialogOutcome::cancelled, ""},
        {{true, 255, "/p/garbage"}, FileDialogOutcome::failed, ""},
        {{true, -1, ""}, FileDialogOutcome::failed, ""},
        {{false, -1, ""}, FileDialogOutcome::failed, ""},
    };
    for (const Case& c : cases) {
        answers = {c.process};
        const FileDialogResult r = runFileDialog(request(FileDialogKind::open, "", "fxb", "/p"));
        EXPECT_EQ(r.outcome, c.outcome) << c.process.output;
        EXPECT_EQ(r.path, c.path);
    }
}

TEST_F(ScriptedRunner, SaveAppendsTheDefaultExtensionToATypedName) {
    install("zenity");
    // "Warm Keys" has no dot, so ".fxp" is added. No file of that name exists in the fresh folder,
    // so no question follows.
    answers = {{true, 0, tools + "/Warm Keys\n"}};
    FileDialogResult r = runSystemFileDialog(request(FileDialogKind::save, "Warm Keys", "fxp", tools));
    EXPECT_EQ(r.path, tools + "/Warm Keys.fxp");
    // A name with an extension, and an open dialog, stay as they are.
    answers = {{true, 0, tools + "/v1.2\n"}};
    // The ".2" of "v1.2" counts as an extension, so nothing is added.
    EXPECT_EQ(runSystemFileDialog(request(FileDialogKind::save, "", "fxp", tools)).path, tools + "/v1.2");
    answers = {{true, 0, tools + "/plain\n"}};
    EXPECT_EQ(runSystemFileDialog(request(FileDialogKind::open, "", "fxp", tools)).path, tools + "/plain");
    // Three dialogs and three processes: none of these answers led to a replace question.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(ScriptedRunner, AppendedNameOfAnExistingFileAsksBeforeReplacing) {
    install("zenity");
    // The file has to exist on disk, because the dialog's own overwrite check saw "Keys" and not
    // the name with the extension added.
    writeFile(tools + "/Keys.fxp", "old");
    // Typed "Keys"; "Keys.fxp" exists; the user declines, the dialog opens
    // again at the typed name, then the user picks another name.
    answers = {{true, 0, tools + "/Keys\n"}, {true, 1, ""}, {true, 0, tools + "/Other.fxp\n"}};
    FileDialogResult r = runSystemFileDialog(request(FileDialogKind::save, "Keys", "fxp", tools, 9));
    EXPECT_EQ(r.outcome, FileDialogOutcome::chosen);
    EXPECT_EQ(r.path, tools + "/Other.fxp");
    ASSERT_EQ(calls.size(), 3u);
    // The question shows the bare file name, and --no-markup keeps characters such as "&" or "<"
    // in it from being read as markup. The line break travels inside a single argument.
    EXPECT_EQ(calls[1], (Args{tools + "/zenity", "--question", "--no-markup", "--title=Save As",
                              "--text=Keys.fxp already exists.\nDo you want to replace it?", "--modal",
                              "--attach=9"}));
    // Index 5 follows the program, the mode, the title and the two save options. The dialog starts
    // again from what was typed, "Keys", without the added extension.
    EXPECT_EQ(calls[2][5], "--filename=" + tools + "/Keys");

    // Accepting the question keeps the appended name.
    calls.clear();
    answers = {{true, 0, tools + "/Keys\n"}, {true, 0, ""}};
    r = runSystemFileDialog(request(FileDialogKind::save, "Keys", "fxp", tools));
    EXPECT_EQ(r.path, tools + "/Keys.fxp");
    EXPECT_EQ(calls.size(), 2u);
}

// --- a real child process ------------------------------------------------

struct FakeDialogProgram : ::testing::Test {
    std::string tools, log, savedPath;

    void SetUp() override {
        tools = makeTempFolder();
        ASSERT_FALSE(tools.empty());
        log = tools + "/args.log";
        // Records every argument NUL-terminated, reads standard input (which
        // must be empty), and answers with the file named in its environment.
        writeFile(tools + "/zenity",
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$TOLVANE_FAKE_LOG\"\n"
                  "cat > /dev/null\n"
                  "echo 'noise on stderr' >&2\n"
                  "printf '%s\\n' \"$TOLVANE_FAKE_ANSWER\"\n"
                  "exit \"${TOLVANE_FAKE_EXIT:-0}\"\n",
                  true);
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        // The fake needs printf and cat from the system folders, after ours.
        ::setenv("PATH", (tools + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("TOLVANE_FAKE_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("TOLVANE_FAKE_LOG");
        ::unsetenv("TOLVANE_FAKE_ANSWER");
        ::unsetenv("TOLVANE_FAKE_EXIT");
    }
    // Splits the log at its NUL bytes. For the bytes a, NUL, b, NUL it takes "a" from 0 to 1,
    // moves begin to 2, takes "b", and stops when no NUL is left. Newlines stay inside an
    // argument, and an empty argument is kept as an empty string.
    Args loggedArguments() const {
        Args args;
        const std::string text = readFile(log);
        size_t begin = 0;
        for (size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1)
            args.push_back(text.substr(begin, end - begin));
        return args;
    }
};

TEST_F(FakeDialogProgram, HostileNamesReachTheProgramUnchangedAndRunNothing) {
    // Holds a space, a semicolon, both forms of command substitution and both quotes. It need not
    // exist, since it is passed on as text.
    const std::string folder = tools + "/a b;$(touch " + tools + "/pwned)`touch " + tools + "/pwned2`'\"";
    const std::string name = "-rf * && touch " + tools + "/pwned3 | $HOME\n--save";
    // It already ends in .fxp, so no extension is added and no replace question starts a second
    // child that would overwrite the log.
    const std::string answer = tools + "/chosen $(x).fxp";
    ::setenv("TOLVANE_FAKE_ANSWER", answer.c_str(), 1);

    std::string path;
    ASSERT_TRUE(chooseSaveFile(path, name, "fxp", folder));
    EXPECT_EQ(path, answer);

    // The folder arrives as it is; the name as a bare file name.
    const FileDialogRequest r = request(FileDialogKind::save, safeFileName(name), "fxp", folder);
    // Built by the same functions as the real call, so the comparison below tests the passage
    // through the child process; the literal check after it pins the text itself.
    Args expected = fileDialogArguments(DialogTool::zenity, tools + "/zenity", r, dialogStartPath(r));
    expected.erase(expected.begin());  // $@ holds the arguments after the program
    EXPECT_EQ(loggedArguments(), expected);
    // substr(5) drops "/tmp/", so the slashes of "/tmp/X/pwned3" show up as "_tmp_X_pwned3". The
    // newline before --save also became an underscore, while spaces, "$" and "|" stay as typed.
    EXPECT_EQ(expected[4], "--filename=" + folder + "/-rf * && touch _tmp_" + tools.substr(5) + "_pwned3 | $HOME_--save");
    // One of these files would exist if a shell had interpreted the folder or the name.
    for (const char* f : {"/pwned", "/pwned2", "/pwned3"}) EXPECT_NE(::access((tools + f).c_str(), F_OK), 0) << f;
}

TEST_F(FakeDialogProgram, CancelByExitStatus) {
    ::setenv("TOLVANE_FAKE_ANSWER", "", 1);
    ::setenv("TOLVANE_FAKE_EXIT", "1", 1);
    std::string path = "stale";
    // The script still prints a newline, so it is the exit status of 1 that makes this a cancel;
    // the old content of path must be cleared.
    EXPECT_FALSE(chooseOpenFile(path, "", "fxb", tools));
    EXPECT_EQ(path, "");
}

TEST(ProcessRunner, ReportsExitStatusOutputAndStartFailure) {
    ProcessResult r = runProcess({"/bin/sh", "-c", "printf 'a\\0b'; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    // The explicit length of 3 keeps the NUL in the middle; a plain literal would end at "a".
    EXPECT_EQ(r.output, std::string("a\0b", 3));
    // The shell kills itself by signal, so there is no exit status to report and -1 takes its
    // place.
    r = runProcess({"/bin/sh", "-c", "kill -9 $$"});
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(runProcess({"/nonexistent/zenity"}).started);
    // Standard input is empty; the caller's other files stay with the caller.
    int extra[6];
    // Opened without the close-on-exec flag, so an ordinary fork and exec would pass these six on
    // to the child.
    for (int& fd : extra) fd = ::open("/dev/null", O_RDONLY);  // inheritable
    // cat ends at once when standard input is empty; with an inherited terminal it would wait for
    // typing. It also prints nothing, so the output starts with the count.
    r = runProcess({"/bin/sh", "-c", "cat; ls /proc/self/fd | wc -l"});
    for (int fd : extra) ::close(fd);
    EXPECT_EQ(r.exitCode, 0);
    // Four descriptors are expected and one more is tolerated. Six inherited ones would bring the
    // count to at least ten.
    EXPECT_LE(std::atoi(r.output.c_str()), 5) << r.output;  // 0, 1, 2 and the listing's own
    // An empty vector names no program, so it must be reported as not started instead of being
    // indexed.
    EXPECT_FALSE(runProcess({}).started);
}

}  // namespace
#endif
