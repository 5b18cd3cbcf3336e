#pragma once
// The preset discovery of a library whose presets are the core's program
// files (fxp): one provider that declares the file type and the folders that
// hold them (the factory programs beside the library, the user's last program
// folder), and reads each file's program name for the host's browser.
#include <clap/clap.h>

struct ClapPresetProvider {
    const clap_preset_discovery_provider_descriptor_t* descriptor;
    /// The CLAP id of the plug-in that loads the presets.
    const char* pluginId;
    /// Makes the process-wide identity (unique ID, settings key) the
    /// product's, as its instances do.
    void (*claimIdentity)();
};

namespace clappresets {

/// The preset discovery factory serving `provider` (which outlives it).
const clap_preset_discovery_factory_t* factory(const ClapPresetProvider* provider);

}  // namespace clappresets
