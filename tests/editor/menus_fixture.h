#pragma once
// The product plug-in with its real engine, shell and editor, opened on a
// headless frame; file dialogs answered from a queue; process-wide folders,
// skins and settings kept inside a temporary plug-in folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/Editor.h"
#include "gui/vstgui.h"
#include "platform/Directory.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvanePlugin.h"
#include "support/OpenShell.h"
#include "skins/SkinLoader.h"
#include "skins/SkinPackage.h"
#include "support/FakeHost.h"
#include "support/GlobalsScope.h"
#include "support/TempFolder.h"

namespace menustest {

using testsupport::TempFolder;

/// The plug-in, with the module operations recorded on their way through.
class SpyPlugin : public OpenShell<TolvanePlugin> {
public:
    explicit SpyPlugin(audioMasterCallback host) : OpenShell<TolvanePlugin>(host) {}
    void copyModule(int32_t m) override { moduleCalls.push_back("copy " + std::to_string(m)); TolvanePlugin::copyModule(m); }
    void pasteModule(int32_t m) override { moduleCalls.push_back("paste " + std::to_string(m)); TolvanePlugin::pasteModule(m); }
    void undoModule(int32_t m) override { moduleCalls.push_back("undo " + std::to_string(m)); TolvanePlugin::undoModule(m); }
    std::vector<std::string> moduleCalls;
};

constexpr const char* kTestSettingsKey = "Software\\Kessvik\\TolvaneMenusTest";

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        globals_.emplace();
        PluginGlobals& g = pluginGlobals();
#ifndef _WIN32
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        hadConfig_ = config != nullptr;
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        // The user's documents (the default program folder) inside the test's folder too.
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        hadHome_ = home != nullptr;
        ::setenv("HOME", folder.file("home").c_str(), 1);
#endif
        platform::deleteUserSettings(kTestSettingsKey);

        // A plug-in folder of our own: the folders are not derived again, and
        // the skins are found in it.
        const char sep = platform::kPathSeparator;
        g.pluginFolder = folder.path();
        g.skinsFolder = folder.file("skins") + sep;
        g.midiLearnFile.clear();
        g.skinList.clear();
        g.skinPath.clear();
        g.skinIndex = 0;
        installSkins();

        Editor::setBackendFactory([this] {
            auto b = std::make_unique<HeadlessBackend>();
            backend = b.get();
            return std::unique_ptr<FrameBackend>(std::move(b));
        });
        previousDialogs_ = platform::setFileDialogHandler([this](const platform::FileDialogRequest& r) {
            requests.push_back(r);
            if (answers.empty()) return platform::FileDialogResult{platform::FileDialogOutcome::cancelled, ""};
            platform::FileDialogResult a = answers.front();
            answers.pop_front();
            return a;
        });
        previousBoxes_ = platform::setMessageBoxHandler(
            [this](const std::string& caption, const std::string& text) { boxes.push_back(caption + ": " + text); });

        startPlugin();
    }

    void TearDown() override {
        stopPlugin();
        platform::deleteUserSettings(kTestSettingsKey);
        Editor::setBackendFactory(nullptr);
        platform::setFileDialogHandler(previousDialogs_);
        platform::setMessageBoxHandler(previousBoxes_);
        globals_.reset();
#ifndef _WIN32
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (hadHome_)
            ::setenv("HOME", savedHome_.c_str(), 1);
        else
            ::unsetenv("HOME");
#endif
    }

    /// A start of the plug-in as the first instance of a process makes it:
    /// skins scanned, settings read (from the test's own key), editor open.
    void startPlugin() {
        plugin = std::make_unique<SpyPlugin>(FakeHost::callback());
        PluginGlobals& g = pluginGlobals();
        g.registryKey = kTestSettingsKey;
        g.skinList.clear();
        plugin->findSkins();
        plugin->loadSettings();
        editor = static_cast<Editor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->open(nullptr));
    }
    void stopPlugin() {
        if (!plugin) return;
        if (editor && editor->getFrame()) editor->close();
        plugin.reset();  // saves the settings, deletes the editor
        editor = nullptr;
    }

    /// The shipped folder skin as "Tolvane", and a packed copy "Blue" whose
    /// label colour differs, so the two can be told apart.
    void installSkins() {
        namespace fs = std::filesystem;
        const fs::path skins = fs::path(folder.file("skins"));
        fs::create_directories(skins / "Tolvane");
        const fs::path shipped = fs::path(TOLVANE_SOURCE_DIR) / "resources" / "skins" / "Tolvane";
        for (const auto& entry : fs::directory_iterator(shipped))
            fs::copy_file(entry.path(), skins / "Tolvane" / entry.path().filename());
        SkinPackage package;
        ASSERT_TRUE(package.readSkinFolder(shipped.string()));
        package.name = "Blue";
        const size_t at = package.text.find("LabelColor=");
        ASSERT_NE(at, std::string::npos);
        package.text.replace(at, std::string("LabelColor=0xEDE3D0").size(), "LabelColor=0x3050FF");
        bluePath = (skins / "Blue.psk").make_preferred().string();
        ASSERT_TRUE(writePackedSkin(package, bluePath));
    }

    // --- Driving the editor ------------------------------------------------------

    COptionMenu* menu(int32_t tag) const { return dynamic_cast<COptionMenu*>(editor->findMainControl(tag)); }

    /// Picks entry `entry` of the menu with `tag`, as the popup does, and lets
    /// the editor act on it.
    void choose(int32_t tag, int32_t entry) {
        COptionMenu* m = menu(tag);
        ASSERT_NE(m, nullptr) << "no menu with tag " << tag;
        m->setCurrent(entry);
        editor->valueChanged(nullptr, m);
    }

    void answer(const std::string& path) { answers.push_back({platform::FileDialogOutcome::chosen, path}); }
    void answerCancel() { answers.push_back({platform::FileDialogOutcome::cancelled, ""}); }

    std::string currentEntryText(int32_t tag) const {
        COptionMenu* m = menu(tag);
        return m ? m->getEntry(m->getCurrent()) : std::string("<no menu>");
    }

    TempFolder folder;
    FakeHost host;
    std::unique_ptr<SpyPlugin> plugin;
    Editor* editor = nullptr;
    HeadlessBackend* backend = nullptr;
    std::string bluePath;
    std::deque<platform::FileDialogResult> answers;
    std::vector<platform::FileDialogRequest> requests;
    std::vector<std::string> boxes;

private:
    std::optional<testsupport::GlobalsSnapshot> globals_;
    platform::FileDialogHandler previousDialogs_;
    platform::MessageBoxHandler previousBoxes_;
    std::string savedConfig_;
    bool hadConfig_ = false;
    std::string savedHome_;
    bool hadHome_ = false;
};

}  // namespace menustest
