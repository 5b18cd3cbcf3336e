#pragma once
// The operating-system services of the host: loading a plug-in library and
// reading CPU time (HostOs_win32.cpp, HostOs_posix.cpp).
#include <string>
#include <vector>

namespace hostos {

/// The program's arguments as UTF-8 (on Windows from the wide command line,
/// since the ANSI one loses every character outside the code page).
std::vector<std::string> utf8Arguments(int argc, char** argv);

/// Loads the library at path; null with `error` set when it cannot.
void* openLibrary(const std::string& path, std::string& error);
/// The exported symbol `name` of a loaded library, or null.
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);

/// CPU time of the whole process, in seconds.
double processCpuSeconds();
/// CPU time of the calling thread, in seconds (the process's where the
/// system cannot tell).
double threadCpuSeconds();

}  // namespace hostos
