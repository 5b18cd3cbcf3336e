// The CLAP library's entry: the one exported symbol, clap_entry.
#include <clap/clap.h>

#include "clap/ClapEntry.h"
#include "tolvane/TolvaneClap.h"

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT,
    [](const char*) { return clapentry::init(TolvaneClap::product()); },
    [] { clapentry::deinit(); },
    [](const char* id) { return clapentry::factory(id); },
};
