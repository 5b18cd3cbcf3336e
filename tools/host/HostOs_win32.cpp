// The host's operating-system services on Windows.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/Utf16_win32.h"

#include "tools/host/HostOs.h"

namespace hostos {

// Starts from the wide command line and falls back to argv as it stands.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.push_back(platform::win32::narrow(wide[i]));
        // The array and its strings are one block, so one LocalFree releases them all.
        LocalFree(wide);
    }
    // Covers a failed conversion, which leaves the list empty, and a count that differs from the
    // one main was given.
    if (int(arguments.size()) != argc) arguments.assign(argv, argv + argc);
    return arguments;
}

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryW(platform::win32::widen(path).c_str());
    if (!h) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

namespace {
double seconds(const FILETIME& f) {
    // A FILETIME counts units of 100 ns in two 32-bit halves, the high one worth 2^32: high 0 and
    // low 10,000,000 give 1 second.
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7;
}
}  // namespace

double processCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0.0;
    // Kernel and user time are separate counts, and CPU time is their sum.
    return seconds(kernel) + seconds(user);
}

double threadCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return processCpuSeconds();
    return seconds(kernel) + seconds(user);
}

}  // namespace hostos
#endif
