// The CLAP library's presets: the discovery factory's provider finds the
// program files (fxp) and names them, and preset-load reads one into the
// current program as the VST 2 library's Load Program does.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "clap_fixture.h"
#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "platform/Directory.h"
#include "plugin/ProgramFile.h"
#include "platform/Settings.h"
#include "support/ConfigHome.h"
#include "support/GlobalsScope.h"
#include "support/TempFolder.h"
#include "tolvane/TolvaneIdentity.h"
#include "tolvane/TolvanePlugin.h"

namespace {

using claptest::Instance;

const std::string kOut = std::string(TOLVANE_BINARY_DIR) + "/out";
// Compared as text with the location the provider declares, so the separator has to be the
// platform's and none may follow the name.
const std::string kPrograms = kOut + platform::kPathSeparator + "programs";

/// The factory program files' names (without ".fxp"), as the bank tool listed them.
std::vector<std::string> factoryNames() {
    std::string list;
    // The result is not looked at: a list that stays empty yields no names, which
    // REQUIRE_FACTORY_BANK turns into a skip.
    platform::readFile(kPrograms + platform::kPathSeparator + "factory.list", 1 << 16, list);
    std::vector<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        // Lets a last line without a newline count. For "A\r\nB" the first piece runs from 0 to 2
        // and loses its carriage return, the next starts at 3 and ends at the size, 4. Blank lines
        // give no name.
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::string factoryFile(const std::string& name) { return kPrograms + platform::kPathSeparator + name + ".fxp"; }

// A macro because GTEST_SKIP has to return from the test itself. Two names are the minimum since
// the preset-load tests use the second one.
#define REQUIRE_FACTORY_BANK()                                                       \
    if (factoryNames().size() < 2) GTEST_SKIP() << "the factory bank is not built"

void writeBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from writing a newline byte as two bytes, which would alter the
    // program. The stream closes on return, so the file is complete before the provider reads it.
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(platform::readFile(path, 1 << 24, bytes), platform::ReadFileResult::ok) << path;
    return bytes;
}

// Call it between the entry's init and deinit. The result is null when the entry does not serve
// this factory, so callers check it.
const clap_preset_discovery_factory_t* discoveryFactory() {
    return static_cast<const clap_preset_discovery_factory_t*>(
        clap_entry.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
}

/// A host's indexer that keeps what the provider declares.
struct Indexer {
    // Holds copies of the strings, because the provider's structures need not outlive the call
    // that declares them.
    struct Location {
        uint32_t flags, kind;
        std::string name, location;
    };
    std::vector<std::string> extensions;
    std::vector<Location> locations;
    // Carries the address of this object, so the indexer must not move while a provider holds the
    // table.
    clap_preset_discovery_indexer_t table{
        CLAP_VERSION_INIT, "test", "", "", "", this,
        [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_filetype_t* type) {
            static_cast<Indexer*>(i->indexer_data)->extensions.push_back(type->file_extension);
            return true;
        },
        [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l) {
            // CLAP allows a null path for presets that live inside the plug-in; it is kept as an
            // empty string, since a std::string cannot be made from null.
            static_cast<Indexer*>(i->indexer_data)
                ->locations.push_back({l->flags, l->kind, l->name, l->location ? l->location : ""});
            return true;
        },
        [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) { return true; },
        [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; },
    };
};

/// A host's metadata receiver that keeps the presets it is told of.
struct Receiver {
    // Begun by the table's begin_preset entry; the plug-in ids and flags that follow are written
    // to the preset begun last.
    struct Preset {
        std::string name;
        std::vector<std::pair<std::string, std::string>> plugins;
        uint32_t flags = 0;
    };
    std::vector<Preset> presets;
    std::vector<std::string> errors;
    static Receiver& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return *static_cast<Receiver*>(r->receiver_data);
    }
    // Keeps errors, names, plug-in ids and flags, and ignores the remaining metadata. The address
    // in it is that of this receiver, so the table is for use during one get_metadata call.
    clap_preset_discovery_metadata_receiver_t table{
        this,
        [](const clap_preset_discovery_metadata_receiver_t* r, int32_t, const char* message) {
            of(r).errors.push_back(message);
        },
        [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char*) {
            // The name is optional for a file with a single preset, so null becomes an empty
            // string. Returning true tells the provider to go on.
            of(r).presets.push_back({name ? name : "", {}, 0});
            return true;
        },
        [](const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id) {
            // Relies on begin_preset having come first, since there has to be a last preset to add
            // to.
            of(r).presets.back().plugins.emplace_back(id->abi, id->id);
        },
        [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) { of(r).presets.back().flags = flags; },
        [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver_t*, clap_timestamp, clap_timestamp) {},
        [](const clap_preset_discovery_metadata_receiver_t*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {},
    };
};

/// The library's provider, made and initialised through the entry as an indexer makes it.
class Provider {
public:
    // A CLAP provider declares its file types and locations during init, so the indexer is filled
    // when this returns. Whatever the provider reads to find its folders must therefore be set up
    // before this object is made.
    Provider() {
        EXPECT_TRUE(clap_entry.init(""));
        const clap_preset_discovery_factory_t* factory = discoveryFactory();
        EXPECT_NE(factory, nullptr);
        // A failed EXPECT does not stop the constructor, so this return does. The provider then
        // stays null, and metadata reports no answer.
        if (!factory) return;
        provider_ = factory->create(factory, &indexer.table, "com.kessvik.tolvane.presets");
        EXPECT_NE(provider_, nullptr);
        if (provider_) {
            EXPECT_TRUE(provider_->init(provider_));
        }
    }
    ~Provider() {
        // Must come before deinit, because the provider belongs to the initialised entry. The
        // indexer is a member and so is still alive during this call.
        if (provider_) provider_->destroy(provider_);
        clap_entry.deinit();
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    /// get_metadata of a file; the presets and errors it reported.
    Receiver metadata(const std::string& path, bool* answered = nullptr) const {
        // A new receiver for each file, so presets and errors of different files do not mix. The
        // returned object is for reading what was kept, not for passing to a provider again.
        Receiver receiver;
        const bool ok = provider_ && provider_->get_metadata(provider_, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                            path.c_str(), &receiver.table);
        if (answered) *answered = ok;
        return receiver;
    }

    Indexer indexer;

private:
    const clap_preset_discovery_provider_t* provider_ = nullptr;
};

TEST(ClapPresetDiscovery, TheEntryServesOneProvider) {
    ASSERT_TRUE(clap_entry.init(""));
    const clap_preset_discovery_factory_t* factory = discoveryFactory();
    ASSERT_NE(factory, nullptr);
    // A host built against the earlier identifier has to reach the same factory table.
    EXPECT_EQ(clap_entry.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), factory);
    EXPECT_NE(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID), static_cast<const void*>(factory));
    ASSERT_EQ(factory->count(factory), 1u);
    const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "com.kessvik.tolvane.presets");
    EXPECT_STREQ(d->name, "Tolvane");
    EXPECT_STREQ(d->vendor, "Kessvik");
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    // With a count of 1, index 1 is the first one past the end.
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
    Indexer indexer;
    // An unknown id must give null, not the one provider the factory has.
    EXPECT_EQ(factory->create(factory, &indexer.table, "com.kessvik.other"), nullptr);
    clap_entry.deinit();
}

TEST(ClapPresetDiscovery, DeclaresProgramFilesAndTheFactoryFolder) {
    // Stands before the provider, whose locations are declared while it is constructed.
    testsupport::GlobalsScope globals(kOut);
    Provider provider;
    EXPECT_EQ(provider.indexer.extensions, std::vector<std::string>{"fxp"});
    bool factoryFound = false;
    for (const Indexer::Location& l : provider.indexer.locations) {
        EXPECT_EQ(l.kind, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_FILE));
        EXPECT_FALSE(l.name.empty());
        // Further locations are allowed, as the settings may add the user's folder; those are
        // checked for kind and name alone.
        if (l.location == kPrograms) {
            factoryFound = true;
            EXPECT_EQ(l.flags, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));
        }
    }
    EXPECT_TRUE(factoryFound) << "the factory programs beside the library";
}

#ifndef _WIN32
// The settings' last program folder is the user's location, unless it is the
// factory one (declared once) or the settings name none.
TEST(ClapPresetDiscovery, DeclaresTheUsersLastProgramFolder) {
    testsupport::TempFolder user;
    // The cases below keep bare pointers into this string and into kPrograms, so both have to
    // outlive the table.
    const std::string userFolder = user.path();
    const struct {
        const char* what;
        const char* saved;  ///< null: no setting
        std::vector<std::pair<std::string, uint32_t>> expected;
    } cases[] = {
        {"a folder of the user's", userFolder.c_str(),
         {{kPrograms, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT}, {userFolder, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT}}},
        {"the factory folder", kPrograms.c_str(), {{kPrograms, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT}}},
        {"no setting", nullptr, {{kPrograms, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Renewed in each round, since the last case expects no saved folder although the earlier
        // ones wrote one.
        testsupport::ConfigHome home;
        testsupport::GlobalsScope globals(kOut);
        const std::string key = std::string("Software\\") + tolvane::kVendorName + "\\" + tolvane::kProductName;
        if (c.saved) {
            // Written before the provider is made, because the provider reads the folder while it
            // is being set up.
            ASSERT_EQ(platform::writeUserSettings(key, {{"programPath", c.saved}}), 1u);
        }
        Provider provider;
        std::vector<std::pair<std::string, uint32_t>> declared;
        for (const Indexer::Location& l : provider.indexer.locations) declared.emplace_back(l.location, l.flags);
        // Compares whole lists, so number and order count as well: the factory folder first, then
        // the user's, and the factory folder once when the setting names it too.
        EXPECT_EQ(declared, c.expected);
    }
}
#endif

TEST(ClapPresetDiscovery, EveryFactoryProgramIsOnePresetOfTheInstrument) {
    REQUIRE_FACTORY_BANK();
    testsupport::GlobalsScope globals(kOut);
    Provider provider;
    for (const std::string& name : factoryNames()) {
        SCOPED_TRACE(name);
        bool answered = false;
        const Receiver found = provider.metadata(factoryFile(name), &answered);
        EXPECT_TRUE(answered);
        EXPECT_TRUE(found.errors.empty());
        // Fatal, because the lines below index the first preset.
        ASSERT_EQ(found.presets.size(), 1u);
        EXPECT_EQ(found.presets[0].name, name);
        using Id = std::pair<std::string, std::string>;
        // The outer parentheses keep the preprocessor from splitting the braced list at its comma.
        EXPECT_EQ(found.presets[0].plugins, (std::vector<Id>{{"clap", "com.kessvik.tolvane"}}));
    }
}

TEST(ClapPresetDiscovery, FilesThatAreNotItsProgramsGiveNoPreset) {
    REQUIRE_FACTORY_BANK();
    testsupport::TempFolder folder;
    const std::string program = readBytes(factoryFile(factoryNames()[0]));
    // Makes sure that taking 8 bytes off the end, as one case does, still cuts into the chunk and
    // not into the header.
    ASSERT_GT(program.size(), programfile::kProgramHeaderSize + 8);
    std::string chunk;
    // The chunk of a real program goes into the altered files, so that the other plug-in's program
    // and the bank differ from a good file in their wrapping and not in their content.
    ASSERT_EQ(programfile::readProgramFile(program.data(), program.size(), tolvane::kUniqueId, chunk),
              programfile::ReadStatus::ok);
    programfile::Identity ours;
    ours.uniqueId = tolvane::kUniqueId;
    ours.count = tolvane::kNumParams;
    programfile::Identity other = ours;
    // One off is enough to make it another plug-in's id, while count stays the same.
    other.uniqueId = ours.uniqueId + 1;
    std::string wrongMagic = program;
    // Changes the first byte alone, so the rest of the file is still a good program.
    wrongMagic[0] = 'X';
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another plug-in's program", programfile::makeProgramFile(chunk, other, "Other")},
        {"a bank file", programfile::makeBankFile(chunk, ours)},
        {"no chunk-file magic", wrongMagic},
        {"cut inside the header", program.substr(0, 30)},
        {"cut inside the chunk", program.substr(0, program.size() - 8)},
        {"a chunk without a name", programfile::makeProgramFile("no name here", ours)},
        {"empty", std::string()},
        {"text", "not a program at all\n"},
    };
    testsupport::GlobalsScope globals(folder.path());
    Provider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The description doubles as the file name, so each must be unique and hold only
        // characters a path allows.
        const std::string path = folder.file(std::string(c.what) + ".fxp");
        writeBytes(path, c.bytes);
        // Starts as the wrong answer, so the check below depends on metadata having written to it.
        bool answered = true;
        EXPECT_TRUE(provider.metadata(path, &answered).presets.empty());
        EXPECT_FALSE(answered);
    }
    bool answered = true;
    // A missing file and a folder cannot be written as bytes, so they are tried apart from the
    // table. Both have to end in a false answer, not just in an empty list.
    EXPECT_TRUE(provider.metadata(folder.file("missing.fxp"), &answered).presets.empty());
    EXPECT_FALSE(answered);
    EXPECT_TRUE(provider.metadata(folder.path(), &answered).presets.empty()) << "a folder";
    EXPECT_FALSE(answered);
}

// --- preset-load --------------------------------------------------------------------------------

/// A host with the preset-load extension, keeping its callbacks.
struct PresetHost {
    std::vector<std::string> loaded, errors;
    // Needs an Instance that was given a PresetHost as its host data; the cast is unchecked.
    static PresetHost& of(const clap_host_t* host) { return *static_cast<PresetHost*>(host->host_data); }
    static const void* extension(const clap_host_t*, const char* id) {
        // Static, because the plug-in may keep the pointer it gets from the query and call through
        // it later.
        static const clap_host_preset_load_t kPresetLoad = {
            [](const clap_host_t* host, uint32_t, const char* location, const char*, int32_t, const char* message) {
                // The location can be null, as in the case that passes none, and a std::string
                // must not be built from null.
                of(host).errors.push_back(std::string(location ? location : "") + ": " + message);
            },
            [](const clap_host_t* host, uint32_t, const char* location, const char* key) {
                // The file holds a single program, so it is loaded and reported without a load
                // key.
                EXPECT_TRUE(key == nullptr);
                of(host).loaded.push_back(location);
            },
        };
        return std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 ? &kPresetLoad : nullptr;
    }
};

const clap_plugin_preset_load_t* presetLoad(const Instance& clap) {
    return static_cast<const clap_plugin_preset_load_t*>(clap.plugin->get_extension(clap.plugin, CLAP_EXT_PRESET_LOAD));
}

TEST(ClapPresetLoad, LoadsAProgramFileAsTheVst2LibraryDoes) {
    REQUIRE_FACTORY_BANK();
    const std::vector<std::string> names = factoryNames();
    // The second and the last program stand for the bank; with just two listed, both are the same
    // file.
    for (const std::string& name : {names[1], names.back()}) {
        SCOPED_TRACE(name);
        const std::string path = factoryFile(name);
        std::vector<double> expected;
        {
            // The expected values come from the VST 2 class itself. The inner scope ends it before
            // the CLAP instance is made, and the snapshot, declared first, is destroyed after the
            // plug-in.
            testsupport::GlobalsSnapshot globals;
            TolvanePlugin vst(nullptr);
            // Loads into a chosen slot, while the CLAP instance uses the one current after
            // creation, so equal results show that the file decides the values and not the slot.
            vst.setProgram(3);
            vst.loadProgram(path, false);
            // Converts the stored value into the real one that the CLAP side reports, so that the
            // two lists can be compared directly.
            for (int32_t i = 0; i < param::kParameterCount; ++i)
                expected.push_back(vst.getParameterRecord(i)->valueFor(vst.parameterValue(i)));
        }
        PresetHost host;
        Instance clap(PresetHost::extension, &host);
        const clap_plugin_preset_load_t* load = presetLoad(clap);
        ASSERT_NE(load, nullptr);
        std::vector<double> before, after;
        for (int32_t i = 0; i < param::kParameterCount; ++i) before.push_back(clap.value(static_cast<clap_id>(i)));
        // The instance is not activated: loading has to work before any audio runs.
        ASSERT_TRUE(load->from_location(clap.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
        for (int32_t i = 0; i < param::kParameterCount; ++i) after.push_back(clap.value(static_cast<clap_id>(i)));
        // Compares doubles exactly, without a tolerance, so a difference in the last bit of one
        // parameter fails the test.
        EXPECT_EQ(after, expected);
        // Without this, a file that happened to hold the starting values would let a load that
        // does nothing pass.
        EXPECT_NE(after, before) << "the program changed the values";
        // The whole list is compared, so the host must be told once, with the path just as it was
        // given.
        EXPECT_EQ(host.loaded, std::vector<std::string>{path});
        EXPECT_TRUE(host.errors.empty());
    }
}

TEST(ClapPresetLoad, WhatCannotLoadIsReportedAndChangesNothing) {
    REQUIRE_FACTORY_BANK();
    testsupport::TempFolder folder;
    const std::string program = readBytes(factoryFile(factoryNames()[1]));
    const std::string damaged = folder.file("damaged.fxp");
    // Leaves the start of the file intact and the chunk 8 bytes short, so the damage shows only
    // beyond the header.
    writeBytes(damaged, program.substr(0, program.size() - 8));
    // This file loads without a key, so in the case that adds one the key alone is the reason for
    // refusal.
    const std::string good = factoryFile(factoryNames()[1]);
    const struct {
        const char* what;
        uint32_t kind;
        const char* location;
        const char* key;
    } cases[] = {
        {"a missing file", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/no/such/folder/none.fxp", nullptr},
        {"a damaged file", CLAP_PRESET_DISCOVERY_LOCATION_FILE, damaged.c_str(), nullptr},
        {"a folder", CLAP_PRESET_DISCOVERY_LOCATION_FILE, kPrograms.c_str(), nullptr},
        {"no location", CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, nullptr},
        {"a key into a single program", CLAP_PRESET_DISCOVERY_LOCATION_FILE, good.c_str(), "2"},
        {"a plug-in location", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Classic Tine"},
    };
    PresetHost host;
    Instance clap(PresetHost::extension, &host);
    const clap_plugin_preset_load_t* load = presetLoad(clap);
    ASSERT_NE(load, nullptr);
    // The saved state can hold more than the parameter values, so comparing its bytes also notices
    // other changes. It relies on two saves with nothing in between giving equal bytes.
    const std::string before = clap.saveState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that exactly one error is expected per failed load. The list of
        // loaded files is left alone, as it has to stay empty through all the cases.
        host.errors.clear();
        EXPECT_FALSE(load->from_location(clap.plugin, c.kind, c.location, c.key));
        EXPECT_EQ(host.errors.size(), 1u);
        EXPECT_TRUE(host.loaded.empty());
        // Checked after each case, so a partial load is blamed on the location that caused it.
        EXPECT_EQ(clap.saveState(), before);
    }
}

}  // namespace
