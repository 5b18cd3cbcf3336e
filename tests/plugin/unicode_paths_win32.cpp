// The plug-in in folders whose names lie outside the system's code page
// (Cyrillic and CJK on a Western one, a double-byte character whose second
// byte is an ASCII capital): paths are UTF-8 inside and UTF-16 at every
// Windows call, so its programs, skins, banks and bindings are all found,
// saved and read back.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ParameterTable.h"
#include "platform/Directory.h"
#include "platform/FileLock.h"
#include "plugin/PluginGlobals.h"
#include "plugin/Settings.h"
#include "programs_fixture.h"
#include "skins/SkinLoader.h"
#include "skins/SkinResources.h"
#include "support/OpenShell.h"
#include "tolvane/TolvanePlugin.h"

using programs_test::GlobalsScope;
using programs_test::TempFolder;

namespace {

const std::string kOut = std::string(TOLVANE_BINARY_DIR) + "/out";

// "Тест 音楽", "VSTプラグイン" (グ is 0x83 0x4F in Shift-JIS) and a mixture.
const char* const kFolderNames[] = {"\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xE9\x9F\xB3\xE6\xA5\xBD",
                                    "VST\xE3\x83\x97\xE3\x83\xA9\xE3\x82\xB0\xE3\x82\xA4\xE3\x83\xB3",
                                    "Caf\xC3\xA9 \xD0\x96 \xE9\x9F\xB3 \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"};

std::filesystem::path native(const std::string& utf8) { return std::filesystem::u8path(utf8); }

TEST(UnicodePaths, FileServicesTakeEveryName) {
    TempFolder root;
    for (const char* name : kFolderNames) {
        const std::string folder = root.path() + "\\" + name;
        ASSERT_TRUE(platform::makeDirectories(folder + "\\inner")) << name;
        EXPECT_TRUE(platform::isDirectory(folder)) << name;
        const std::string file = folder + "\\" + name + ".fxp";
        ASSERT_TRUE(platform::writeFileAtomically(file, "abc", 3)) << name;
        EXPECT_TRUE(platform::fileExists(file));
        EXPECT_TRUE(platform::appendToFile(file, "d"));
        std::string bytes;
        EXPECT_EQ(platform::readFile(file, 10, bytes), platform::ReadFileResult::ok);
        EXPECT_EQ(bytes, "abcd");
        EXPECT_EQ(platform::listFiles(folder, ".fxp"), std::vector<std::string>{std::string(name) + ".fxp"});
        EXPECT_EQ(platform::findFileIgnoringCase(folder, std::string(name) + ".FXP"), std::string(name) + ".fxp");
        EXPECT_TRUE(platform::FileLock(platform::lockPathFor(file)).held());
        EXPECT_TRUE(std::filesystem::exists(native(file))) << "the name on disk is the name asked for";
        EXPECT_TRUE(platform::removeFile(file));

        // The library's folder, as derived from its path, is the folder.
        const PluginFolders derived =
            derivePluginFolders(folder + "\\Tolvane.dll", "Tolvane", nativePathConvention());
        EXPECT_TRUE(platform::isDirectory(derived.pluginFolder)) << derived.pluginFolder;
        EXPECT_TRUE(platform::samePathText(derived.pluginFolder, folder)) << derived.pluginFolder;
    }
    // Case is folded by character, as Windows compares names.
    EXPECT_TRUE(platform::samePathText("C:\\\xD0\xA2\xD0\x95\xD0\xA1\xD0\xA2", "c:\\\xD1\x82\xD0\xB5\xD1\x81\xD1\x82"));
    EXPECT_FALSE(platform::samePathText("C:\\a\xD0\xA2", "C:\\b\xD0\xA2"));
    EXPECT_EQ(platform::lowerCasePath("C:\\VST\xE3\x82\xB0\\\xD0\xA2.DLL"), "c:\\vst\xE3\x82\xB0\\\xD1\x82.dll");
}

TEST(UnicodePaths, ThePlugInInSuchAFolderFindsItsProgramsAndSkinsAndSavesAndReloads) {
    TempFolder root;
    for (const char* name : kFolderNames) {
        const std::string folder = root.path() + "\\" + name;
        std::filesystem::create_directories(native(folder));
        std::filesystem::copy(native(kOut + "/programs"), native(folder + "\\programs"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(native(kOut + "/skins"), native(folder + "\\skins"),
                              std::filesystem::copy_options::recursive);
        GlobalsScope globals(folder);
        OpenShell<TolvanePlugin> plugin(nullptr);
        plugin.findSkins();
        plugin.loadProgramFolder();

        // All 64 programs, none of them the empty default.
        int32_t named = 0;
        for (int32_t i = 0; i < 64; ++i) {
            char text[64] = {};
            plugin.getProgramNameIndexed(0, i, text);
            if (text[0] != '\0' && std::string(text) != "empty") ++named;
        }
        EXPECT_EQ(named, 64) << name;

        // Every skin shipped (folders and packed files) loads with its images.
        const std::vector<std::string>& skins = pluginGlobals().skinList;
        EXPECT_FALSE(skins.empty()) << name;
        for (const std::string& skin : skins) {
            SkinResources loaded;
            EXPECT_TRUE(loadSkin(loaded, skin) && !loaded.empty() && !loaded.lacksAllBitmaps()) << skin;
        }

        // A program, a bank and the bindings saved there read back.
        const std::string program = folder + "\\" + name + ".fxp", bank = folder + "\\" + name + ".fxb",
                          bindings = folder + "\\" + name + ".mcc";
        plugin.setCurrentProgram(3);
        plugin.setParameter(param::kFineTune, 0.125f);
        EXPECT_TRUE(plugin.saveProgram(program).ok) << program;
        EXPECT_TRUE(plugin.saveBank(bank).ok) << bank;
        MidiLearnMap& map = pluginGlobals().midiLearnMap;
        map.setLearnMode(true);
        map.arm(param::kHDecay, "Tolvane::Tolvane");
        map.onController(21);
        EXPECT_TRUE(plugin.exportMidiLearn(bindings).ok) << bindings;
        map.clear();

        plugin.setParameter(param::kFineTune, 0.875f);
        plugin.loadProgram(program, false);
        EXPECT_NEAR(plugin.getParameter(param::kFineTune), 0.125f, 1e-6) << program;
        char got[64] = {};
        plugin.getProgramName(got);
        EXPECT_EQ(std::string(got), std::string(name).substr(0, 24)) << "a loaded program takes its file's name";
        plugin.setParameter(param::kFineTune, 0.875f);
        plugin.loadBank(bank);
        EXPECT_NEAR(plugin.getParameter(param::kFineTune), 0.125f, 1e-6) << bank;
        EXPECT_TRUE(plugin.importMidiLearn(bindings));
        EXPECT_EQ(map.activeBindings(21), std::vector<int32_t>{param::kHDecay});
    }
}

}  // namespace
#endif
