#include "platform/FileDialog_posix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

ProcessResult run(const std::vector<std::string>& argv) {
    if (const ProcessRunner& runner = runnerSlot()) return runner(argv);
    return runProcess(argv);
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

const char* titleOf(const FileDialogRequest& request) {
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

ProcessResult runProcess(const std::vector<std::string>& argv) {
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) return result;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The dialog gets none of the host's other files, sockets or devices.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return result;
    }
    result.started = true;

    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (result.output.size() < kMaxOutput)
            result.output.append(buffer, std::min<size_t>(static_cast<size_t>(n), kMaxOutput - result.output.size()));
    }
    ::close(fds[0]);

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        // A host that ignores SIGCHLD reaps its children itself: judge by the output.
        result.exitCode = result.output.empty() ? 1 : 0;
    }
    return result;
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

}  // namespace posix

FileDialogResult runSystemFileDialog(const FileDialogRequest& request) {
    using namespace posix;
    FileDialogResult result;
    const char* pathVariable = std::getenv("PATH");
    const std::string searchPath = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    DialogTool tool = DialogTool::zenity;
    std::string program = findProgram("zenity", searchPath);
    if (program.empty()) {
        tool = DialogTool::kdialog;
        program = findProgram("kdialog", searchPath);
    }
    if (program.empty()) {
        result.outcome = FileDialogOutcome::unavailable;
        return result;
    }

    std::string start = dialogStartPath(request);
    for (int round = 0; round < kMaxDialogRounds; ++round) {
        const ProcessResult shown = run(fileDialogArguments(tool, program, request, start));
        if (!shown.started) {
            result.outcome = FileDialogOutcome::failed;
            return result;
        }
        if (shown.exitCode == 1) {
            result.outcome = FileDialogOutcome::cancelled;
            return result;
        }
        if (shown.exitCode != 0) {
            result.outcome = FileDialogOutcome::failed;
            return result;
        }
        std::string path = shown.output;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        if (path.empty()) {
            result.outcome = FileDialogOutcome::cancelled;
            return result;
        }
        if (request.kind == FileDialogKind::save && !request.extension.empty() && lacksExtension(path)) {
            const std::string typed = path;
            path += "." + request.extension.substr(0, 7);
            // The dialog confirmed the name as typed; the name it became needs its own answer.
            if (fileExists(path)) {
                const ProcessResult answer = run(replaceQuestionArguments(tool, program, request, path));
                if (!answer.started || answer.exitCode != 0) {
                    start = safeStart(typed);
                    continue;
                }
            }
        }
        result.outcome = FileDialogOutcome::chosen;
        result.path = std::move(path);
        return result;
    }
    result.outcome = FileDialogOutcome::cancelled;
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
