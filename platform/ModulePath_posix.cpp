#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace platform {
namespace {
void* storedModule = nullptr;
}

void setModuleHandle(void* handle) { storedModule = handle; }
void* moduleHandle() { return storedModule; }

std::string libraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryPath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return std::string();
    }
    // Resolve a relative name (as given to dlopen) and links, so the folder is
    // the one the library file really lives in.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr) return std::string(resolved);
    return std::string(info.dli_fname);
}

}  // namespace platform
