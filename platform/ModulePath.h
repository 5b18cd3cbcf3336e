#pragma once
#include <string>

namespace platform {

/// Remembers the library's own module handle. The Windows DLL entry
/// (DllMain, DLL_PROCESS_ATTACH) passes its HINSTANCE here; elsewhere it is
/// not needed.
void setModuleHandle(void* handle);
void* moduleHandle();

/// Full path of the file the plug-in code was loaded from: the DLL named by
/// the stored module handle on Windows (at most 1024 characters), the shared
/// object that contains this code on Linux (resolved through symbolic links).
/// When the code is linked into a program, that program's path. Empty when
/// the path cannot be found.
std::string libraryPath();

}  // namespace platform
