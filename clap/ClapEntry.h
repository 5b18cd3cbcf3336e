#pragma once
// The library side of CLAP: the entry's calls and the plug-in factory, for a
// library that holds one plug-in. The product's entry file hands them its
// descriptor, the function that makes an instance and its preset provider.
#include <clap/clap.h>

#include "clap/ClapPresetDiscovery.h"

class ClapPellinBase;

struct ClapProduct {
    const clap_plugin_descriptor_t* descriptor;
    /// A new instance for `host`; null when it cannot be made.
    ClapPellinBase* (*create)(const clap_host_t* host);
    /// The preset discovery's provider; null when the library offers none.
    const ClapPresetProvider* presets;
};

namespace clapentry {

/// clap_entry.init: counts the calls (a host may init more than once).
bool init(const ClapProduct& product);
void deinit();
/// clap_entry.get_factory: the plug-in factory or the preset discovery
/// factory, else null.
const void* factory(const char* id);

}  // namespace clapentry
