#include "plugin/PluginGlobals.h"

PluginGlobals& pluginGlobals() {
    // Built on first use, so it exists before any instance reads it, whatever
    // the order in which the library's static objects are initialised.
    static PluginGlobals globals;
    return globals;
}
