#include "platform/ModulePath.h"

#include <windows.h>

namespace platform {
namespace {
HMODULE storedModule = nullptr;
}

void setModuleHandle(void* handle) { storedModule = static_cast<HMODULE>(handle); }
void* moduleHandle() { return storedModule; }

std::string libraryPath() {
    HMODULE module = storedModule;
    if (module == nullptr) {
        // No DllMain ran (the code is linked into a program): the module that
        // holds this function.
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&libraryPath), &module);
    }
    if (module == nullptr) return std::string();
    char buffer[1025];
    const DWORD length = GetModuleFileNameA(module, buffer, 1024);
    // A full buffer means the name was cut: no usable path.
    if (length == 0 || length >= 1024) return std::string();
    return std::string(buffer, length);
}

}  // namespace platform
