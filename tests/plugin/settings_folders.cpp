/*
 * Checks how the plug-in's folders follow from its library path, how the program folder,
 * MIDI-learn folder and skin pass through the user settings, and, outside Windows, how the
 * documents folder is found. The settings tests share pluginGlobals(): a test fills the skin list
 * and perhaps stores values, calls loadSettings on a shell, then reads the outcome from its
 * getters. The skin list has to be set before loadSettings, because the remembered name is looked
 * up in it. The documents test changes an environment variable of the whole process and puts it
 * back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/Settings.h"
#include "plugin/Settings.h"
#include "programs_fixture.h"
#include "vst/AEffGUIEditor.h"

using programs_test::GlobalsScope;
using programs_test::ShellUnderTest;
using programs_test::TempFolder;

namespace {

// In the cases below this convention lower-cases the path and joins with a backslash, while the
// other keeps the case and joins with a slash.
const PathConvention kWindows{'\\', true};
const PathConvention kLinux{'/', false};

TEST(FolderDerivation, FromTheLibraryPath) {
    struct Case {
        std::string library;
        PathConvention convention;
        std::string plugin, skins, midiLearn, programs;
    } cases[] = {
        {"C:\\Plugins\\Tolvane.dll", kWindows, "c:\\plugins", "c:\\plugins\\skins\\", "c:\\plugins\\tolvane.mcc",
         "c:\\plugins\\programs"},
        // A renamed library finds its folder all the same.
        {"C:\\Plugins\\Tolvane2.dll", kWindows, "c:\\plugins", "c:\\plugins\\skins\\", "c:\\plugins\\tolvane.mcc",
         "c:\\plugins\\programs"},
        {"D:/VST/Kessvik/tolvane_x64.dll", kWindows, "d:/vst/kessvik", "d:/vst/kessvik\\skins\\",
         "d:/vst/kessvik\\tolvane.mcc", "d:/vst/kessvik\\programs"},
        {"/home/Me/VST/tolvane.so", kLinux, "/home/Me/VST", "/home/Me/VST/skins/", "/home/Me/VST/tolvane.mcc",
         "/home/Me/VST/programs"},
        {"/home/Me/VST/Tolvane.so", kLinux, "/home/Me/VST", "/home/Me/VST/skins/", "/home/Me/VST/tolvane.mcc",
         "/home/Me/VST/programs"},
        {"/home/Me/VST/tolvane_x64.so", kLinux, "/home/Me/VST", "/home/Me/VST/skins/", "/home/Me/VST/tolvane.mcc",
         "/home/Me/VST/programs"},
        // No folder at all: nothing is derived.
        {"tolvane.dll", kWindows, "", "", "", ""},
    };
    for (const auto& c : cases) {
        // The library's own file name plays no part in the results: tolvane_x64.dll still gives
        // tolvane.mcc, from the name passed here. Slashes already in the path stay, so
        // "D:/VST/Kessvik" becomes "d:/vst/kessvik\skins\" with both kinds. The skins folder ends
        // in a separator, the other folders do not.
        const PluginFolders f = derivePluginFolders(c.library, "Tolvane", c.convention);
        EXPECT_EQ(f.pluginFolder, c.plugin) << c.library;
        EXPECT_EQ(f.skinsFolder, c.skins) << c.library;
        EXPECT_EQ(f.midiLearnFile, c.midiLearn) << c.library;
        EXPECT_EQ(f.programFolder, c.programs) << c.library;
    }
    EXPECT_TRUE(derivePluginFolders("", "Tolvane", kWindows).pluginFolder.empty());
}

/// The three settings under a key of this test's own.
class SettingsRoundTrip : public ::testing::Test {
protected:
    // The body runs after all members are built, so the globals scope is already in place and the
    // key has its value.
    SettingsRoundTrip() { pluginGlobals().registryKey = key; }
    ~SettingsRoundTrip() override { platform::deleteUserSettings(key); }

    static void setSkins(std::vector<std::string> skins) { pluginGlobals().skinList = std::move(skins); }

    TempFolder folder;
    GlobalsScope globals{folder.path()};
    // The random number keeps runs apart from each other and from a user's real settings; the
    // destructor deletes the key again.
    const std::string key = "Software\\Kessvik\\TolvaneTest" + std::to_string(std::random_device{}());
    const char s = platform::kPathSeparator;
};

TEST_F(SettingsRoundTrip, NoStoredValuesGiveTheDefaultsAndTheFirstSkin) {
    // The names are deliberately out of alphabetical order: the default is the first entry as
    // listed, not the first when sorted.
    setSkins({"b-skin", "a-skin"});
    ShellUnderTest shell;
    shell.loadSettings();
    // Programs and MIDI-learn maps are saved in the user's documents, never
    // beside the plug-in.
    ASSERT_FALSE(platform::userDocumentsFolder().empty());
    const std::string documents = platform::userDocumentsFolder() + s + "Tolvane";
    EXPECT_EQ(shell.getProgramFolder(), documents);
    EXPECT_EQ(shell.getMidiLearnFolder(), documents);
    // Nor does the plug-in's own folder of either, remembered by an older version, stay.
    pluginGlobals().programFolder.clear();
    pluginGlobals().midiLearnFolder.clear();
    // Both stored paths lie in the plug-in's own folder, so loadSettings must pass them over. The
    // globals were emptied first, so the documents folder found below comes from this load.
    platform::writeUserSettings(key, {{"programPath", folder.path() + s + "programs"}, {"midilearnPath", folder.path()}});
    shell.loadSettings();
    EXPECT_EQ(shell.getProgramFolder(), documents);
    EXPECT_EQ(shell.getMidiLearnFolder(), documents);
    EXPECT_EQ(shell.getSkinPath(), "b-skin");
    EXPECT_EQ(shell.getSkinIndex(), 0);

    setSkins({});
    shell.loadSettings();
    // With no skins the index is still 0 although it points at no entry; the empty path is what
    // tells the two cases apart.
    EXPECT_EQ(shell.getSkinPath(), "");
    EXPECT_EQ(shell.getSkinIndex(), 0);
}

TEST_F(SettingsRoundTrip, SettingsSurviveACloseAndAReopen) {
    setSkins({"one", "two", "three", "four"});
    {
        ShellUnderTest shell;
        shell.loadSettings();
        // These are set after loadSettings, which would otherwise replace them with the stored or
        // default folders.
        pluginGlobals().programFolder = "/my programs";
        pluginGlobals().midiLearnFolder = "/my mcc";
        shell.setSkinIndex(2);
    }  // closing saves the settings
    // Emptied only after the shell has closed, or the empty values would be saved; without this
    // the second shell could pass on leftovers in the globals.
    pluginGlobals().programFolder.clear();
    pluginGlobals().midiLearnFolder.clear();
    pluginGlobals().skinPath.clear();

    ShellUnderTest reopened;
    reopened.loadSettings();
    EXPECT_EQ(reopened.getProgramFolder(), "/my programs");
    EXPECT_EQ(reopened.getMidiLearnFolder(), "/my mcc");
    // Index 2 of the four skins is "three".
    EXPECT_EQ(reopened.getSkinPath(), "three");
    EXPECT_EQ(reopened.getSkinIndex(), 2);
}

TEST_F(SettingsRoundTrip, AVanishedSkinFallsBackToTheFirstAndIsWrittenBack) {
    platform::writeUserSettings(key, {{"skin", "gone"}});
    setSkins({"first", "second"});
    ShellUnderTest shell;
    shell.loadSettings();
    EXPECT_EQ(shell.getSkinPath(), "first");
    // Saving replaces "gone" with the fallback, so the stored name is again one that the list
    // holds.
    shell.saveSettings();
    std::string stored;
    ASSERT_TRUE(platform::readUserSetting(key, "skin", stored));
    EXPECT_EQ(stored, "first");
    // An exact, case-sensitive match only.
    platform::writeUserSettings(key, {{"skin", "SECOND"}});
    // A match that ignored case would give index 1 here; the fallback gives 0.
    shell.loadSettings();
    EXPECT_EQ(shell.getSkinIndex(), 0);
}

/// Records the editor refreshes of the skin menu.
class SkinMenuRecorder : public AEffGUIEditor {
public:
    explicit SkinMenuRecorder(AudioEffect* effect) : AEffGUIEditor(effect) {}
    void setParameter(int32_t index, float value) override {
        // Other tags are dropped, so the list holds skin menu values alone, in the order they
        // came.
        if (index == kTagSkinMenu) refreshes.push_back(value);
    }
    std::vector<float> refreshes;
};

TEST_F(SettingsRoundTrip, TheRememberedSkinSetsTheIndexAndRefreshesTheMenu) {
    platform::writeUserSettings(key, {{"skin", "third"}});
    setSkins({"first", "second", "third", "fourth"});
    ShellUnderTest shell;
    // The editor has to exist before loadSettings, since the refresh is sent during that call.
    auto* editor = new SkinMenuRecorder(&shell);  // owned by the plug-in from here on
    shell.loadSettings();
    EXPECT_EQ(shell.getSkinIndex(), 2);
    EXPECT_EQ(shell.getSkinPath(), "third");
    // The menu value is the index divided by the number of skins, 2 / 4 = 0.5. Comparing the whole
    // list also demands exactly one refresh.
    EXPECT_EQ(editor->refreshes, std::vector<float>{0.5f});
}

}  // namespace

#ifndef _WIN32
TEST(UserDocuments, TheDesktopsOwnNameForTheFolderIsTaken) {
    TempFolder config;
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the text getenv points to; afterwards the
    // pointer serves only as a null test.
    const std::string keep = savedConfig ? savedConfig : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* line;
        std::string expected;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/data/papers\"\n", "/data/papers"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"/a/../etc\"\n", home + "/Documents"},
        {"# nothing\n", home + "/Documents"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read. Truncating removes the previous case's line, and the music entry ahead of it
        // must be skipped.
        std::ofstream(config.file("user-dirs.dirs"), std::ios::trunc) << "XDG_MUSIC_DIR=\"$HOME/Music\"\n" << c.line;
        // A relative path or one with ".." is turned down in favour of Documents under the home
        // folder, as is a file without the entry.
        EXPECT_EQ(platform::userDocumentsFolder(), c.expected) << c.line;
    }
    // An unset variable and an empty one both leave an empty copy, so the pointer decides between
    // restoring and unsetting.
    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
#endif
