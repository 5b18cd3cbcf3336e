// Natively the tuning client opens its master at a fixed system path that a
// test cannot write. This program defines dlopen itself (exported, so the
// plug-in library it loads calls it too) and opens our own master in its
// place; every other library opens as the system opens it.
#if !defined(_WIN32)
#include <dlfcn.h>

#include <cstring>

#include "FakeMasterPath.h"

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) noexcept {
    using Open = void* (*)(const char*, int);
    static const Open systemOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strcmp(file, "/usr/local/lib/libMTS.so") == 0) file = TOLVANE_FAKE_MTS_PATH;
    return systemOpen(file, mode);
}
#endif
