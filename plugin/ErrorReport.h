#pragma once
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
/// folder when pluginFolder is empty. A log that cannot be opened loses the
/// report silently.
void writeCrashLog(const vstexception::Exception& e, const std::string& pluginFolder, const std::string& product);

/// A line centred in 50 columns: (50 - length) / 2 spaces before it and the
/// rest after it; a line of 50 characters or more stays as it is.
std::string centreInFiftyColumns(const std::string& line);
/// The path writeCrashLog appends to.
std::string crashLogPath(const std::string& pluginFolder, const std::string& product);
