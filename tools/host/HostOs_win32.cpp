// The host's operating-system services on Windows.
#ifdef _WIN32
#include <windows.h>

#include "tools/host/HostOs.h"

namespace hostos {

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}

// Null when the library has no such export, which lets the caller try another name.
void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

namespace {
// A FILETIME counts units of 100 ns split over two 32-bit halves; the high half weighs 2^32. A low
// half of 10,000,000 with a high half of 0 gives 1 second.
double seconds(const FILETIME& f) {
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7;
}
}  // namespace

double processCpuSeconds() {
    // The creation and exit times go unused, but the call requires all four pointers.
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0.0;
    return seconds(kernel) + seconds(user);
}

double threadCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return processCpuSeconds();
    return seconds(kernel) + seconds(user);
}

}  // namespace hostos
#endif
