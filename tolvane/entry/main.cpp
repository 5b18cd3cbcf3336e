// The library's entry point: one call per plug-in instance.
#include <cstdint>
#include <new>

#include "platform/Os.h"
#include "tolvane/TolvanePlugin.h"

#if TOLVANE_OS_WINDOWS
#define TOLVANE_EXPORT
#else
#define TOLVANE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TOLVANE_EXPORT VSTENTRY AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    // A callback below 0x100 is no callback: the library was run like a program.
    if (reinterpret_cast<uintptr_t>(audioMaster) < 0x100) return nullptr;
    // The host must be a VST 2 host; a VST 1 (or broken) host answers 0.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        TolvanePlugin* plugin = new (std::nothrow) TolvanePlugin(audioMaster);
        return plugin ? plugin->getAeffect() : nullptr;
    } catch (...) {
        // A failure while building the instance leaves the host without it,
        // never with an exception crossing the C interface.
        return nullptr;
    }
}

#if !TOLVANE_OS_WINDOWS && !defined(TOLVANE_NO_MAIN_ALIAS)
// Linux hosts look up either name. C++ does not allow a function called main
// with this signature, so the second export takes the name from the assembler.
extern "C" TOLVANE_EXPORT AEffect* tolvaneMainAlias(audioMasterCallback audioMaster) __asm__("main");
extern "C" AEffect* tolvaneMainAlias(audioMasterCallback audioMaster) { return VSTPluginMain(audioMaster); }
#endif
