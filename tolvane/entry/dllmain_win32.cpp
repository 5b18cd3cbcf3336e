// The DLL's load handler: keeps the module handle, from which the plug-in
// finds its own folder.
#include <windows.h>

#include "platform/ModulePath.h"
#include "vst/AEffect.h"

extern "C" VSTENTRY BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    (void)reason;  // every reason: the handle is the same for the library's life
    platform::setModuleHandle(instance);
    return TRUE;
}
