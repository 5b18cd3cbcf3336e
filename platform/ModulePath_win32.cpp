#include "platform/ModulePath.h"

#include <windows.h>

#include "platform/Utf16_win32.h"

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
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&libraryPath), &module);
    }
    if (module == nullptr) return std::string();
    // The wide name: the ANSI one loses every character outside the code page.
    wchar_t buffer[1025];
    const DWORD length = GetModuleFileNameW(module, buffer, 1024);
    // A full buffer means the name was cut: no usable path.
    if (length == 0 || length >= 1024) return std::string();
    return win32::narrow(std::wstring(buffer, length));
}

}  // namespace platform
