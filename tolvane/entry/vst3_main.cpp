// The VST3 library's entry: the factory and the module's load and unload calls.
#include "platform/Os.h"
#include "tolvane/TolvaneVst3.h"
#include "vst3/Vst3Entry.h"

#if TOLVANE_OS_WINDOWS
#define TOLVANE_VST3_EXPORT
#else
// Keeps the entry points visible to the host's symbol lookup even when the library is built with
// hidden visibility.
#define TOLVANE_VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TOLVANE_VST3_EXPORT vst3::IPluginFactory* TOLVANE_VST3_CALL GetPluginFactory() {
    return vst3entry::factory(TolvaneVst3::product());
}

#if TOLVANE_OS_WINDOWS
TOLVANE_VST3_EXPORT bool InitDll() { return vst3entry::enter(TolvaneVst3::product()); }
// The host reads the result as the success of the unload, and leave() has no say in it.
TOLVANE_VST3_EXPORT bool ExitDll() {
    vst3entry::leave();
    return true;
}
#else
// The module handle the host passes is not used.
TOLVANE_VST3_EXPORT bool ModuleEntry(void*) { return vst3entry::enter(TolvaneVst3::product()); }
TOLVANE_VST3_EXPORT bool ModuleExit() {
    vst3entry::leave();
    return true;
}
#endif
}
