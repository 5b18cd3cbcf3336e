#include "plugin/ErrorReport.h"

#include <cstdio>

// Placeholder until the message box and the crash log land.
void showExceptionBox(const vstexception::Exception& e) {
    std::fprintf(stderr, "Exception: %s in %s\n", e.what(), e.context().c_str());
}
void showUnknownExceptionBox() { std::fprintf(stderr, "Exception: Unknown exception\n"); }
void writeCrashLog(const vstexception::Exception&, const std::string&, const std::string&) {}
