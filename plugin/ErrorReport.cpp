/*
 * Turns a caught failure into a message box and, for the plug-in's own exception type, a log
 * entry. A failure is either handled at once by reportFailure or held in a FailureReport until
 * reportPending hands it over. Log text passes through appendToLog, which tries the plug-in's
 * folder before the fallback folder. Exceptions raised while reporting are swallowed in
 * reportFailure and logNotice, since both are noexcept and an escaping one would end the process.
 */
#include "plugin/ErrorReport.h"

#include <cinttypes>
#include <cstdio>

#include "platform/Directory.h"
#include "platform/MessageBox.h"
#include "platform/Os.h"
#include "plugin/PluginGlobals.h"

namespace {

constexpr std::size_t kBoxColumns = 50;
constexpr const char* kCaption = "Exception";

// Hexadecimal, at least 8 digits: a 32-bit value fills exactly 8, a 64-bit
// one (Linux build) keeps all its digits.
std::string hex(uintptr_t value, bool upper) {
    // Two digits per byte and the terminator: 9 characters in a 32-bit build, 17 in a 64-bit one.
    char text[2 * sizeof(uintptr_t) + 1];
    std::snprintf(text, sizeof text, upper ? "%08" PRIXPTR : "%08" PRIxPTR, value);
    return text;
}

}  // namespace

std::string centreInFiftyColumns(const std::string& line) {
    if (line.size() >= kBoxColumns) return line;
    // An odd remainder puts the extra space after the text: a line of 27 characters leaves 23, so
    // 11 go before it and 12 after.
    const std::size_t n = kBoxColumns - line.size();
    return std::string(n / 2, ' ') + line + std::string(n - n / 2, ' ');
}

void showExceptionBox(const vstexception::Exception& e) {
    const std::string text = std::string(kBoxColumns, ' ') + "\n" +
                             centreInFiftyColumns(std::string(e.what()) + " in " + e.context()) + "\n" +
                             centreInFiftyColumns("See log file for more info.");
    platform::showMessageBox(kCaption, text);
}

void showUnknownExceptionBox() { platform::showMessageBox(kCaption, "Unknown exception"); }

std::string crashLogPath(const std::string& pluginFolder, const std::string& product) {
    if (pluginFolder.empty()) return product + ".log";
    std::string path = pluginFolder;
    // A folder that already ends in a separator, such as a drive root, does not get a second one.
    if (path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    return path + product + ".log";
}

void writeCrashLog(const vstexception::Exception& e, const std::string& pluginFolder, const std::string& product,
                   const std::string& fallbackFolder) {
    const vstexception::Registers& r = e.registers();
    auto v = [](uintptr_t value) { return hex(value, false); };

    std::string report(80, '*');
    report += "\n";
    report += std::string(e.what()) + " in " + e.context() + "\n";
    report += "Address: " + hex(e.faultAddress(), true);
    // An access kind of -1 leaves the accessed address out of the report; 0 is written as "rw" and
    // any other value as "wr".
    if (e.accessKind() != -1) report += (e.accessKind() == 0 ? " rw " : " wr ") + v(e.accessAddress());
    report += "\n";
    report += "Registers.\n";
    report += "EAX: " + v(r.eax) + " EBX: " + v(r.ebx) + " ECX: " + v(r.ecx) + " EDX: " + v(r.edx) + "\n";
    report += "EDI: " + v(r.edi) + " ESI: " + v(r.esi) + " EBP: " + v(r.ebp) + " EIP: " + v(r.eip) +
              " ESP: " + v(r.esp) + "\n";
    report += "CS: " + v(r.cs) + " SS: " + v(r.ss) + " DS: " + v(r.ds) + " ES: " + v(r.es) + " FS: " + v(r.fs) +
              " GS: " + v(r.gs) + "\n";
    report += "Flags: " + v(r.flags) + "\n";
    report += "\n";

    appendToLog(report, pluginFolder, product, fallbackFolder);
}

void appendToLog(const std::string& text, const std::string& pluginFolder, const std::string& product,
                 const std::string& fallbackFolder) {
    // The lines end the way the system's text files do.
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += platform::kLineBreak;
        else lines += c;
    }
    if (platform::appendToFile(crashLogPath(pluginFolder, product), lines)) return;
    // Only the fallback folder is created on demand. The result of this second attempt is dropped,
    // because there is nowhere left to report it.
    if (!fallbackFolder.empty() && platform::makeDirectories(fallbackFolder))
        platform::appendToFile(crashLogPath(fallbackFolder, product), lines);
}

void logNotice(const std::string& text) noexcept {
    try {
        const PluginGlobals& g = pluginGlobals();
        appendToLog(std::string(80, '*') + "\n" + text + "\n\n", g.pluginFolder, g.productName, g.userFolder);
    } catch (...) {
        // Out of memory: the notice is lost, the instance goes on.
    }
}

void reportFailure(const std::exception_ptr& error, const char* context) noexcept {
    try {
        // Rethrowing lets the catch clauses sort the failure by type. `error` must not be null, as
        // rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (vstexception::Exception& e) {
        try {
            e.addContext(context ? context : "");
            // The box comes first: a log that cannot be written loses only the report.
            showExceptionBox(e);
            const PluginGlobals& g = pluginGlobals();
            writeCrashLog(e, g.pluginFolder, g.productName, g.userFolder);
        } catch (...) {
            // Reporting itself failed (out of memory): the instance stays silent.
        }
    } catch (...) {
        // A handler's own exceptions are not caught by its sibling clauses, so the box needs a try
        // block of its own here.
        try {
            showUnknownExceptionBox();
        } catch (...) {
        }
    }
}

void FailureReport::keep(const std::exception_ptr& error, const char* context) noexcept {
    int expected = kEmpty;
    // Only the thread that moves the state from kEmpty to kStoring may write the fields. The state
    // never returns to kEmpty, so every later failure is dropped, even after the first has been
    // reported.
    if (!state_.compare_exchange_strong(expected, kStoring, std::memory_order_acq_rel)) return;
    error_ = error;  // shares the thrown object: a reference count, no copy
    context_ = context;
    // Must come after both fields are written: the release store pairs with the acquire in
    // reportPending, so a thread that sees kKept also sees the complete error and context.
    state_.store(kKept, std::memory_order_release);
}

bool FailureReport::reportPending() noexcept {
    int expected = kKept;
    // Claiming the failure before the box opens makes any other call return false meanwhile,
    // including an idle call that arrives while the box is still showing.
    if (!state_.compare_exchange_strong(expected, kReporting, std::memory_order_acq_rel)) return false;
    reportFailure(error_, context_);
    // Gives up this object's share of the exception now, not when the instance is destroyed.
    error_ = nullptr;
    state_.store(kReported, std::memory_order_release);
    return true;
}
