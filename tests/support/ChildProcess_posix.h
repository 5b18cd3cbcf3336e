#pragma once
// Steps that could hang (a read that waits on a pipe, a lock never released)
// run in a child process with a deadline, so that a fault fails its test
// instead of stopping the whole run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

enum class ChildOutcome { passed, failed, hung };

inline const char* describe(ChildOutcome outcome) {
    return outcome == ChildOutcome::passed ? "passed" : outcome == ChildOutcome::failed ? "failed" : "hung";
}

/// Waits for `child` until `deadline`; a child still running then is killed.
inline ChildOutcome awaitChild(pid_t child, std::chrono::steady_clock::time_point deadline) {
    if (child < 0) return ChildOutcome::failed;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ChildOutcome::hung;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildOutcome::passed : ChildOutcome::failed;
}

/// Starts `step` (answering true when it went as it should) in a child
/// process, which leaves with _exit: nothing of the test program's own
/// clean-up runs twice.
template <typename Step>
pid_t startChild(Step step) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        try {
            ok = step();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    return child;
}

/// Runs `step` in a child process and waits at most `limit` for it.
template <typename Step>
ChildOutcome runInChild(std::chrono::milliseconds limit, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return awaitChild(startChild(step), deadline);
}

}  // namespace testsupport
