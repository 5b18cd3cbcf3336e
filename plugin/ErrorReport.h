#pragma once
#include <string>

#include "engine/Exception.h"

/// Shows the one box for a reported failure ("Exception" caption, the centred
/// what-in-context line).
void showExceptionBox(const vstexception::Exception& e);
/// The box for a failure that is not a vstexception::Exception.
void showUnknownExceptionBox();
/// Appends one report to <pluginFolder>/<product>.log (or ./<product>.log).
void writeCrashLog(const vstexception::Exception& e, const std::string& pluginFolder, const std::string& product);
