#pragma once
#include <atomic>
#include <exception>
#include <string>

#include "platform/Exception.h"

/// Shows the one box for a reported failure: caption "Exception", a line of 50
/// spaces, the line "<what> in <context>" and "See log file for more info.",
/// each centred in 50 columns (platform::showMessageBox).
void showExceptionBox(const vstexception::Exception& e);
/// The box for a failure that is not a vstexception::Exception: caption
/// "Exception", text "Unknown exception".
void showUnknownExceptionBox();
/// Appends one report (the failure, its addresses and registers) to
/// <pluginFolder><separator><product>.log, or to <product>.log in the current
/// folder when pluginFolder is empty. When that file cannot be opened (an
/// install folder a normal user may not write), the report goes to
/// <fallbackFolder><separator><product>.log instead (the folder created if
/// need be); when neither can be opened the report is lost silently.
void writeCrashLog(const vstexception::Exception& e, const std::string& pluginFolder, const std::string& product,
                   const std::string& fallbackFolder = std::string());

/// Appends `text` to the log writeCrashLog writes, with the same fallback;
/// lines end the way the system's text files do. Regular files only.
void appendToLog(const std::string& text, const std::string& pluginFolder, const std::string& product,
                 const std::string& fallbackFolder);

/// Appends a notice (a per-user file kept because it could not be read, say)
/// to this plug-in's log (the folders in pluginGlobals()). Never throws.
void logNotice(const std::string& text) noexcept;

/// A line centred in 50 columns: (50 - length) / 2 spaces before it and the
/// rest after it; a line of 50 characters or more stays as it is.
std::string centreInFiftyColumns(const std::string& line);
/// The path writeCrashLog appends to.
std::string crashLogPath(const std::string& pluginFolder, const std::string& product);

/// Reports one caught failure: a vstexception::Exception gets `context` (unless
/// it carries one already), the box and then a crash-log report beside the
/// plug-in; anything else gets the "Unknown exception" box. Never throws.
void reportFailure(const std::exception_ptr& error, const char* context) noexcept;

/// The first failure of one instance, kept where it was caught (possibly the
/// host's audio thread, which must not wait in a box or write files) until the
/// user-interface side reports it, exactly once.
class FailureReport {
public:
    /// Keeps `error` unless a failure is kept already. Any thread; no
    /// allocation, lock or system call. `context` must be a literal.
    void keep(const std::exception_ptr& error, const char* context) noexcept;
    /// Reports the kept failure if it has not been reported yet (reportFailure);
    /// true when it did. Called from the idle calls and at the instance's end.
    bool reportPending() noexcept;
    /// A failure is kept and not yet reported.
    bool pending() const noexcept { return state_.load(std::memory_order_acquire) == kKept; }

private:
    enum State : int { kEmpty, kStoring, kKept, kReporting, kReported };
    std::atomic<int> state_{kEmpty};
    std::exception_ptr error_;
    const char* context_ = nullptr;
};
