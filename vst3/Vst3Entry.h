#pragma once
// The library side of VST3: the plug-in factory for a library that holds one
// instrument class (a component that is its own controller). The product's
// entry file hands it the class's identity and the function that makes an
// instance.
#include <cstdint>
#include <string>

#include "vst3/Vst3Interfaces.h"

class Vst3PellinBase;

struct Vst3Product {
    /// The class id as its four words (the form moduleinfo.json writes).
    uint32_t classWords[4];
    const char* name;
    const char* vendor;
    const char* url;
    const char* email;
    const char* version;
    /// "Instrument|Synth": the host's category for the class.
    const char* subCategories;
    /// A new instance; null when it cannot be made.
    Vst3PellinBase* (*create)();
};

namespace vst3entry {

/// The library's entry calls (ModuleEntry / InitDll and their pairs): counted,
/// a host may call them more than once.
bool enter(const Vst3Product& product);
void leave();
/// GetPluginFactory: the one factory, with a reference for the caller.
vst3::IPluginFactory* factory(const Vst3Product& product);

/// The identifier's words as moduleinfo.json writes them: 32 upper-case hex digits.
std::string uidText(const uint32_t words[4]);
/// The class id a VST3 host gives the VST 2 plug-in `uniqueId` named `name`
/// ("VST", 'T' for the processor, the id, then up to 9 bytes of the name in
/// lower case, zero-padded): the id a VST3 class declares it replaces.
void vst2ClassWords(int32_t uniqueId, const char* name, uint32_t words[4]);

/// The bundle's Contents/Resources/moduleinfo.json: the factory's class, and
/// that it replaces the class `replaced` (a VST 2 plug-in's), so hosts that
/// read it swap an old project's VST 2 instance for this class.
std::string moduleInfo(const Vst3Product& product, const uint32_t replaced[4]);

}  // namespace vst3entry
