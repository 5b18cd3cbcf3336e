// A plug-in made in a test program keeps its per-user files (settings, the
// MIDI-learn bindings saved at every close) in the run's own folder, whatever
// the environment the program was started in.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"
#include "support/GlobalsScope.h"
#include "tolvane/TolvanePlugin.h"

TEST(TestProgramUserFiles, APluginWithDerivedFoldersWritesIntoTheRunsOwnConfigFolder) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    const std::string temporary = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(std::string(config).rfind(temporary, 0), 0u) << config << " is not a folder of the run's own";

    // The folders derived as a host's first instance derives them.
    const testsupport::GlobalsSnapshot restored;
    pluginGlobals().pluginFolder.clear();
    std::string mcc;
    {
        TolvanePlugin plugin(nullptr);
        mcc = pluginGlobals().userMidiLearnFile;
        ASSERT_FALSE(mcc.empty());
        EXPECT_EQ(mcc.rfind(std::string(config) + "/", 0), 0u) << mcc;
    }
    EXPECT_TRUE(platform::fileExists(mcc)) << "the bindings were saved at the close";
}
#endif
