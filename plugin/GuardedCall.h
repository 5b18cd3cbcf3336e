#pragma once
// The guarded-call pattern of the plug-in shell: run a body with hardware
// faults translated into vstexception::Exception, and contain whatever
// escapes it. The first failure is reported (message box, crash log beside
// the plug-in) and clears the instance's enabled flag for good.
#include <utility>

#include "platform/Exception.h"
#include "platform/FaultGuard.h"
#include "plugin/ErrorReport.h"
#include "plugin/PluginGlobals.h"

enum class FaultTranslation {
    install,  ///< the call installs the translator for its thread (host entry points)
    inherit,  ///< the caller has installed it already (calls from the editor)
};

/// Runs `body`; answers true when it returned normally. A
/// vstexception::Exception gets `context` (unless it carries one already),
/// a message box and a crash-log report; anything else gets the "Unknown
/// exception" box. Both clear `enabled`. Nothing escapes.
template <class Body>
bool guardedCall(bool& enabled, const char* context, Body&& body,
                 FaultTranslation translation = FaultTranslation::install) noexcept {
    try {
        if (translation == FaultTranslation::install)
            platform::withFaultTranslation(body);
        else
            body();
        return true;
    } catch (vstexception::Exception& e) {
        enabled = false;
        try {
            e.addContext(context);
            showExceptionBox(e);
            const PluginGlobals& g = pluginGlobals();
            writeCrashLog(e, g.pluginFolder, g.productName);
        } catch (...) {
            // Reporting itself failed (out of memory): the instance stays silent.
        }
    } catch (...) {
        enabled = false;
        try {
            showUnknownExceptionBox();
        } catch (...) {
        }
    }
    return false;
}
