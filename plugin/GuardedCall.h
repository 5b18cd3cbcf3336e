#pragma once
// The guarded-call pattern of the plug-in shell: run a body with hardware
// faults translated into vstexception::Exception, and contain whatever
// escapes it. The first failure clears the instance's enabled flag for good
// and is reported (message box, crash log beside the plug-in): at once, or,
// for calls that may run on the host's audio thread, later from the
// user-interface side (FailureReport), so that the audio thread never waits
// for a box.
#include <exception>
#include <utility>

#include "platform/Exception.h"
#include "platform/FaultGuard.h"
#include "plugin/ErrorReport.h"

enum class FaultTranslation {
    install,  ///< the call installs the translator for its thread (host entry points)
    inherit,  ///< the caller has installed it already (calls from the editor)
};

/// Runs `body`; answers true when it returned normally. Whatever escapes it
/// clears `enabled`; with `deferTo` the failure is only kept there (no
/// allocation, lock or system call), without it it is reported at once
/// (reportFailure: `context` added unless the exception carries one, the box,
/// then the crash log). Nothing escapes.
template <class Body>
bool guardedCall(bool& enabled, const char* context, Body&& body,
                 FaultTranslation translation = FaultTranslation::install,
                 FailureReport* deferTo = nullptr) noexcept {
    try {
        if (translation == FaultTranslation::install)
            platform::withFaultTranslation(body);
        else
            body();
        return true;
    } catch (...) {
        enabled = false;
        const std::exception_ptr error = std::current_exception();
        if (deferTo)
            deferTo->keep(error, context);
        else
            reportFailure(error, context);
    }
    return false;
}
