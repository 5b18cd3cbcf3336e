/*
 * Serves one preset provider to a CLAP host through C function tables. The factory call stores the
 * product's description in a file-wide pointer, and the factory table reads it to count, describe
 * and create providers. Each created provider is a heap object reached again through its table's
 * provider_data. Its init must run before metadata is asked for, because init claims the
 * process-wide identity that metadata compares program files with.
 */
#include "clap/ClapPresetDiscovery.h"

#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"
#include "plugin/ProgramFile.h"

namespace {

/// The ABI name of a CLAP plug-in's id.
constexpr const char* kClapAbi = "clap";

/// One provider the host made: its C table, and what init found.
struct Provider {
    clap_preset_discovery_provider_t table;
    // Copied from the served pointer at creation, so a later factory call does not change a
    // provider that already exists.
    const ClapPresetProvider* product;
    const clap_preset_discovery_indexer_t* indexer;
    // Both folder strings are members because the declared locations hold pointers into their
    // text, which then lasts until destroy.
    std::string factoryFolder;
    std::string userFolder;
};

Provider* self(const clap_preset_discovery_provider_t* p) { return static_cast<Provider*>(p->provider_data); }

void reportError(const clap_preset_discovery_metadata_receiver_t* receiver, const std::string& message) {
    if (receiver->on_error) receiver->on_error(receiver, 0, message.c_str());
}

bool init(const clap_preset_discovery_provider_t* p) {
    Provider& provider = *self(p);
    const clap_preset_discovery_indexer_t* indexer = provider.indexer;
    if (!indexer || !indexer->declare_filetype || !indexer->declare_location) return false;
    // Must come before the settings key is read below, since the key belongs to whichever
    // product's identity is current.
    if (provider.product->claimIdentity) provider.product->claimIdentity();
    const clap_preset_discovery_filetype_t programs = {"Program", "A program file of this instrument", "fxp"};
    // A refused file type ends init, while the results of the location calls are ignored: a
    // refused folder does not stop the other.
    if (!indexer->declare_filetype(indexer, &programs)) return false;
    provider.factoryFolder = factoryProgramFolder();
    if (!provider.factoryFolder.empty()) {
        const clap_preset_discovery_location_t factory = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory programs",
                                                          CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                          provider.factoryFolder.c_str()};
        indexer->declare_location(indexer, &factory);
    }
    provider.userFolder = savedProgramFolder(pluginGlobals().registryKey);
    // Keeps one folder from being listed twice. The comparison is by exact text, so "/a" and "/a/"
    // would count as two folders.
    if (!provider.userFolder.empty() && provider.userFolder != provider.factoryFolder) {
        const clap_preset_discovery_location_t user = {CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "User programs",
                                                       CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                       provider.userFolder.c_str()};
        indexer->declare_location(indexer, &user);
    }
    return true;
}

/// One preset per program file, named by the chunk's leading name (the
/// file's name when that is empty). Another plug-in's file, or one that is
/// not a program file, holds none.
bool metadata(const clap_preset_discovery_provider_t* p, uint32_t kind, const char* location,
              const clap_preset_discovery_metadata_receiver_t* receiver) {
    // Nothing can be reported without a receiver, so these cases just return false.
    if (!receiver || kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || !location || !receiver->begin_preset) return false;
    const Provider& provider = *self(p);
    std::string bytes;
    const platform::ReadFileResult read =
        platform::readFile(location, programfile::kProgramHeaderSize + programfile::kMaxChunkSize, bytes);
    if (read != platform::ReadFileResult::ok) {
        reportError(receiver, std::string("could not read ") + location);
        return false;
    }
    std::string chunk;
    // The file's plug-in ID is checked against the claimed one. Only a file that is cut short or
    // has a bad chunk size is reported as damaged; the other failures return false without a
    // message, so foreign files don't fill the host's log.
    switch (programfile::readProgramFile(bytes.data(), bytes.size(), pluginGlobals().uniqueId, chunk)) {
        case programfile::ReadStatus::ok: break;
        case programfile::ReadStatus::truncated:
        case programfile::ReadStatus::badChunkSize:
            reportError(receiver, std::string("damaged program file ") + location);
            return false;
        default:
            return false;  // not one of ours
    }
    std::istringstream stream(chunk);
    std::string name;
    if (!programchunk::readName(stream, name)) {
        reportError(receiver, std::string("damaged program file ") + location);
        return false;
    }
    if (name.empty()) name = platform::nameFromPath(location);
    // A false here means the host wants no further calls for this file, which is not a read
    // failure, so the result is still true.
    if (!receiver->begin_preset(receiver, name.c_str(), nullptr)) return true;
    // Comes after begin_preset because the ID applies to the preset begun last.
    if (receiver->add_plugin_id) {
        const clap_universal_plugin_id_t plugin = {kClapAbi, provider.product->pluginId};
        receiver->add_plugin_id(receiver, &plugin);
    }
    return true;
}

// Null until the factory call sets it; the table then reports zero providers and creates none.
const ClapPresetProvider* served = nullptr;

const clap_preset_discovery_factory_t kFactory = {
    [](const clap_preset_discovery_factory_t*) -> uint32_t { return served ? 1 : 0; },
    [](const clap_preset_discovery_factory_t*, uint32_t index) -> const clap_preset_discovery_provider_descriptor_t* {
        return served && index == 0 ? served->descriptor : nullptr;
    },
    [](const clap_preset_discovery_factory_t*, const clap_preset_discovery_indexer_t* indexer,
       const char* id) -> const clap_preset_discovery_provider_t* {
        if (!served || !indexer || !id || std::strcmp(id, served->descriptor->id) != 0) return nullptr;
        // The non-throwing form turns a failed allocation into a null result, as no exception may
        // cross the C interface.
        Provider* provider = new (std::nothrow) Provider{};
        if (!provider) return nullptr;
        provider->product = served;
        provider->indexer = indexer;
        provider->table.desc = served->descriptor;
        provider->table.provider_data = provider;
        // The string and folder work inside init can throw, so an exception becomes a plain
        // failure here.
        provider->table.init = [](const clap_preset_discovery_provider_t* p) {
            try {
                return init(p);
            } catch (...) {
                return false;
            }
        };
        // The table lies inside the object being deleted, so the host's pointer to it ends with
        // this call.
        provider->table.destroy = [](const clap_preset_discovery_provider_t* p) { delete self(p); };
        provider->table.get_metadata = [](const clap_preset_discovery_provider_t* p, uint32_t kind,
                                          const char* location,
                                          const clap_preset_discovery_metadata_receiver_t* receiver) {
            try {
                return metadata(p, kind, location, receiver);
            } catch (...) {
                return false;  // never an exception across the C interface
            }
        };
        provider->table.get_extension = [](const clap_preset_discovery_provider_t*, const char*) -> const void* {
            return nullptr;
        };
        return &provider->table;
    },
};

}  // namespace

// The latest call wins for the whole library, and passing null withdraws the provider even from a
// host that still holds the table.
const clap_preset_discovery_factory_t* clappresets::factory(const ClapPresetProvider* provider) {
    served = provider;
    return provider ? &kFactory : nullptr;
}
