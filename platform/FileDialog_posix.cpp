#include "platform/FileDialog_posix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

extern char** environ;

namespace platform {
namespace posix {

namespace {

// Enough for any path a dialog returns; the rest of a runaway output is drained and dropped.
constexpr size_t kMaxOutput = 64 * 1024;
// A user who keeps declining to replace a file gets the dialog again; this only
// bounds a dialog program that misbehaves in a loop.
constexpr int kMaxDialogRounds = 64;

ProcessRunner& runnerSlot() {
    static ProcessRunner runner;
    return runner;
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string safeStart(std::string path) {
    if (!path.empty() && path[0] == '-') path.insert(0, "./");
    return path;
}

std::string titleOf(const FileDialogRequest& request) {
    if (!request.title.empty()) return request.title;
    return request.kind == FileDialogKind::save ? "Save As" : "Open";
}

// Windows-like matching: a filter for "fxp" also shows "BANK.FXP".
std::string patterns(const std::string& extension) {
    std::string lower = extension, upper = extension;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string text = "*." + lower;
    if (upper != lower) text += " *." + upper;
    return text;
}

// The dialog's default extension: appended to a typed name that has none.
bool lacksExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.find('.') == std::string::npos;
}

}  // namespace

ChildProcess::~ChildProcess() { terminate(); }

bool ChildProcess::start(const std::vector<std::string>& argv) {
    terminate();
    result_ = ProcessResult();
    eof_ = false;
    if (argv.empty() || argv[0].empty()) return false;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The dialog gets none of the host's other files, sockets or devices.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // A group of its own, so ending the dialog ends what it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    pipe_ = fds[0];
    result_.started = true;
    return true;
}

void ChildProcess::readAvailable() {
    char buffer[4096];
    while (pipe_ >= 0 && !eof_) {
        const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // nothing more for now
        if (n == 0) {
            eof_ = true;
            return;
        }
        if (result_.output.size() < kMaxOutput)
            result_.output.append(buffer, std::min<size_t>(static_cast<size_t>(n), kMaxOutput - result_.output.size()));
    }
}

void ChildProcess::closePipe() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
}

bool ChildProcess::poll() {
    if (pid_ <= 0) return true;
    readAvailable();
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &status, WNOHANG);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0) return false;  // still running
    if (waited == pid_) {
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        // A host that ignores SIGCHLD reaps its children itself: wait for the
        // end of the output and judge by it.
        if (!eof_) return false;
        result_.exitCode = result_.output.empty() ? 1 : 0;
    }
    readAvailable();
    closePipe();
    pid_ = -1;
    return true;
}

void ChildProcess::wait() {
    while (!poll()) {
        pollfd fd{pipe_, POLLIN, 0};
        ::poll(&fd, pipe_ >= 0 && !eof_ ? 1 : 0, 20);
    }
}

void ChildProcess::terminate() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        // Up to half a second to go quietly. The leader is not reaped yet, so
        // its id (and the group's) cannot be taken by another process before
        // the group is killed below.
        for (int i = 0; i < 50; ++i) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno == EINTR) continue;
                break;  // already reaped by the host
            }
            if (info.si_pid == pid_) break;
            ::usleep(10000);
        }
        // Whatever the group still runs (a child of a dialog script) goes too.
        ::kill(-pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    closePipe();
}

ProcessResult runProcess(const std::vector<std::string>& argv) {
    ChildProcess child;
    if (!child.start(argv)) return ProcessResult();
    child.wait();
    return child.result();
}

ProcessRunner setProcessRunner(ProcessRunner runner) {
    ProcessRunner previous = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return previous;
}

std::string findProgram(const std::string& name, const std::string& searchPath) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    size_t begin = 0;
    while (begin <= searchPath.size()) {
        size_t end = searchPath.find(':', begin);
        if (end == std::string::npos) end = searchPath.size();
        const std::string folder = searchPath.substr(begin, end - begin);
        // Only absolute folders: a relative PATH entry would depend on the host's working folder.
        if (!folder.empty() && folder[0] == '/') {
            std::string candidate = folder;
            if (candidate.back() != '/') candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

std::string dialogStartPath(const FileDialogRequest& request) {
    std::string start = request.folder;
    if (!start.empty() && start.back() != '/') start += '/';
    start += request.proposedName;
    return safeStart(start);
}

std::vector<std::string> fileDialogArguments(DialogTool tool, const std::string& program,
                                             const FileDialogRequest& request, const std::string& startPath) {
    const bool save = request.kind == FileDialogKind::save;
    std::vector<std::string> args{program};
    if (tool == DialogTool::zenity) {
        // Every value rides in the same argument as its option ("--opt=value"),
        // so no value can be taken for an option of its own.
        args.push_back("--file-selection");
        args.push_back(std::string("--title=") + titleOf(request));
        if (save) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (!startPath.empty()) args.push_back("--filename=" + startPath);
        if (!request.extension.empty())
            args.push_back("--file-filter=" + request.extension + " | " + patterns(request.extension));
        args.push_back("--modal");
        if (request.owner != 0) args.push_back("--attach=" + std::to_string(request.owner));
    } else {
        // kdialog takes the start path and the filter as positional arguments;
        // the start path never begins with '-' (dialogStartPath), the filter
        // begins with '*'. kdialog asks before replacing a file on its own.
        args.push_back("--title");
        args.push_back(titleOf(request));
        if (request.owner != 0) {
            args.push_back("--attach");
            args.push_back(std::to_string(request.owner));
        }
        args.push_back(save ? "--getsavefilename" : "--getopenfilename");
        args.push_back(startPath.empty() ? std::string(".") : startPath);
        if (!request.extension.empty()) args.push_back(patterns(request.extension) + "|" + request.extension);
    }
    return args;
}

std::vector<std::string> replaceQuestionArguments(DialogTool tool, const std::string& program,
                                                  const FileDialogRequest& request, const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string text = name + " already exists.\nDo you want to replace it?";
    std::vector<std::string> args{program};
    if (tool == DialogTool::zenity) {
        args.push_back("--question");
        args.push_back("--no-markup");
        args.push_back(std::string("--title=") + titleOf(request));
        args.push_back("--text=" + text);
        args.push_back("--modal");
        if (request.owner != 0) args.push_back("--attach=" + std::to_string(request.owner));
    } else {
        args.push_back("--title");
        args.push_back(titleOf(request));
        if (request.owner != 0) {
            args.push_back("--attach");
            args.push_back(std::to_string(request.owner));
        }
        args.push_back("--warningyesno");
        args.push_back(text);
    }
    return args;
}

namespace {

std::atomic<int> gLastDialogProcess{0};

// One dialog: the file dialog program, then (for a saved name that the
// default extension turned into an existing file) the replace question, and
// the file dialog again when the user declines.
class PosixDialogSession : public FileDialogSession {
public:
    explicit PosixDialogSession(const FileDialogRequest& request) : request_(request) {
        const char* pathVariable = std::getenv("PATH");
        const std::string searchPath = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
        program_ = findProgram("zenity", searchPath);
        if (program_.empty()) {
            tool_ = DialogTool::kdialog;
            program_ = findProgram("kdialog", searchPath);
        }
        if (program_.empty()) {
            finish(FileDialogOutcome::unavailable);
            return;
        }
        start_ = dialogStartPath(request_);
        showDialog();
    }

    bool poll(FileDialogResult& result) override {
        while (!done_) {
            ProcessResult step;
            if (!stepFinished(step)) return false;
            if (asking_)
                answered(step);
            else
                dialogClosed(step);
        }
        result = result_;
        return true;
    }

private:
    // True when the running step is over, with its result.
    bool stepFinished(ProcessResult& step) {
        if (hasImmediate_) {
            hasImmediate_ = false;
            step = immediate_;
            return true;
        }
        if (!child_.poll()) return false;
        step = child_.result();
        return true;
    }

    void run(const std::vector<std::string>& argv) {
        if (const ProcessRunner& runner = runnerSlot()) {
            immediate_ = runner(argv);
            hasImmediate_ = true;
            return;
        }
        if (!child_.start(argv)) {
            immediate_ = ProcessResult();
            hasImmediate_ = true;
            return;
        }
        gLastDialogProcess.store(child_.processId());
    }

    void showDialog() {
        if (++rounds_ > kMaxDialogRounds) {
            finish(FileDialogOutcome::cancelled);
            return;
        }
        asking_ = false;
        run(fileDialogArguments(tool_, program_, request_, start_));
    }

    void dialogClosed(const ProcessResult& shown) {
        if (!shown.started) return finish(FileDialogOutcome::failed);
        if (shown.exitCode == 1) return finish(FileDialogOutcome::cancelled);
        if (shown.exitCode != 0) return finish(FileDialogOutcome::failed);
        std::string path = shown.output;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        if (path.empty()) return finish(FileDialogOutcome::cancelled);
        if (request_.kind == FileDialogKind::save && !request_.extension.empty() && lacksExtension(path)) {
            typed_ = path;
            path += "." + request_.extension.substr(0, 7);
            // The dialog confirmed the name as typed; the name it became needs its own answer.
            if (fileExists(path)) {
                chosen_ = path;
                asking_ = true;
                run(replaceQuestionArguments(tool_, program_, request_, path));
                return;
            }
        }
        chosen_ = path;
        finish(FileDialogOutcome::chosen);
    }

    void answered(const ProcessResult& answer) {
        if (!answer.started || answer.exitCode != 0) {
            start_ = safeStart(typed_);
            showDialog();
            return;
        }
        finish(FileDialogOutcome::chosen);
    }

    void finish(FileDialogOutcome outcome) {
        done_ = true;
        result_.outcome = outcome;
        result_.path = outcome == FileDialogOutcome::chosen ? chosen_ : std::string();
    }

    FileDialogRequest request_;
    DialogTool tool_ = DialogTool::zenity;
    std::string program_;
    std::string start_;
    std::string typed_;
    std::string chosen_;
    ChildProcess child_;
    ProcessResult immediate_;
    bool hasImmediate_ = false;
    bool asking_ = false;
    bool done_ = false;
    int rounds_ = 0;
    FileDialogResult result_;
};

}  // namespace

int lastDialogProcessId() { return gLastDialogProcess.load(); }

}  // namespace posix

std::unique_ptr<FileDialogSession> startSystemFileDialog(const FileDialogRequest& request) {
    return std::make_unique<posix::PosixDialogSession>(request);
}

FileDialogResult runSystemFileDialog(const FileDialogRequest& request) {
    std::unique_ptr<FileDialogSession> session = startSystemFileDialog(request);
    FileDialogResult result;
    while (!session->poll(result)) ::usleep(10000);
    return result;
}

std::string safeFileName(const std::string& name) {
    std::string safe = name;
    for (char& c : safe)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return safe;
}

const char* fileDialogUnavailableMessage() {
    return "No file dialog is available. Install zenity or kdialog to load and save files.";
}

}  // namespace platform
