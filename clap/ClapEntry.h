#pragma once
// The library side of CLAP: the entry's calls and the plug-in factory, for a
// library that holds one plug-in. The product's entry file hands them its
// descriptor and the function that makes an instance.
#include <clap/clap.h>

class ClapPellinBase;

struct ClapProduct {
    const clap_plugin_descriptor_t* descriptor;
    /// A new instance for `host`; null when it cannot be made.
    ClapPellinBase* (*create)(const clap_host_t* host);
};

namespace clapentry {

/// clap_entry.init: counts the calls (a host may init more than once).
bool init(const ClapProduct& product);
void deinit();
/// clap_entry.get_factory: the plug-in factory, else null.
const void* factory(const char* id);

}  // namespace clapentry
