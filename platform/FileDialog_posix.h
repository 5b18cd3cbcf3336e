#pragma once
// Linux side of the file dialogs, exposed for tests: the dialog programs'
// argument vectors and the process runner behind them.
#include <functional>
#include <string>
#include <vector>

#include "platform/FileDialog.h"

namespace platform {
namespace posix {

enum class DialogTool { zenity, kdialog };

/// What a finished child process gave back.
struct ProcessResult {
    bool started = false;  ///< false when the program could not be started
    int exitCode = -1;     ///< its exit status; -1 when it did not exit normally
    std::string output;    ///< everything it wrote to standard output
};

/// Starts argv[0] (a full path) with exactly the arguments `argv`, without a
/// shell, standard input and error on /dev/null, and waits for it.
ProcessResult runProcess(const std::vector<std::string>& argv);

/// A child process started like runProcess's, watched without blocking. It
/// runs in a process group of its own; destroying it while the process runs
/// ends the whole group (a dialog script and what it started) and reaps it.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// False when the program could not be started.
    bool start(const std::vector<std::string>& argv);
    /// Collects output; true once the process has ended (`result` complete).
    bool poll();
    /// Waits until the process ends.
    void wait();
    /// Ends the process group now (SIGTERM, then SIGKILL) and reaps it.
    void terminate();
    bool running() const { return pid_ > 0; }
    int processId() const { return pid_; }
    const ProcessResult& result() const { return result_; }

private:
    void readAvailable();
    void closePipe();

    int pid_ = -1;
    int pipe_ = -1;
    bool eof_ = false;
    ProcessResult result_;
};

/// The process id of the dialog program the last session started (0 when
/// none ran yet); for tests that check no process is left behind.
int lastDialogProcessId();

/// The runner the dialogs use; tests put a recorder here (an empty runner
/// restores runProcess). Returns the previous one.
using ProcessRunner = std::function<ProcessResult(const std::vector<std::string>& argv)>;
ProcessRunner setProcessRunner(ProcessRunner runner);

/// The first executable file `name` in the ':'-separated folder list
/// `searchPath` (empty entries are skipped); "" when there is none.
std::string findProgram(const std::string& name, const std::string& searchPath);

/// The path the dialog starts at: the folder, with the proposed name inside
/// it; "./" is put in front of a path that would begin with '-', so a
/// program never reads it as an option.
std::string dialogStartPath(const FileDialogRequest& request);

/// The argument vector that shows `request` with `tool` at `program`,
/// starting at `startPath`.
std::vector<std::string> fileDialogArguments(DialogTool tool, const std::string& program,
                                             const FileDialogRequest& request, const std::string& startPath);

/// The argument vector of the question asked before a file that the default
/// extension turned a typed name into is replaced.
std::vector<std::string> replaceQuestionArguments(DialogTool tool, const std::string& program,
                                                  const FileDialogRequest& request, const std::string& path);

}  // namespace posix
}  // namespace platform
