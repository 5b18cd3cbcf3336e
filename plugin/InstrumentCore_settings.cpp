// Folders beside the library and the three per-user settings.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/GuiDescription.h"
#include "platform/Directory.h"
#include "platform/ModulePath.h"
#include "platform/Settings.h"
#include "plugin/ErrorReport.h"
#include "plugin/InstrumentCore.h"
#include "plugin/PluginGlobals.h"
#include "plugin/Settings.h"

namespace {

constexpr const char* kProgramPathValue = "programPath";
constexpr const char* kMidiLearnPathValue = "midilearnPath";
constexpr const char* kSkinValue = "skin";

std::string programsIn(const std::string& pluginFolder) {
    return pluginFolder + nativePathConvention().separator + "programs";
}

/// Where a file dialog of the user's own files (programs, MIDI-learn maps)
/// opens: the folder remembered, unless there is none or it is the folder of
/// the plug-in's own files `besideThePlugin` (where a system-wide
/// installation cannot write, and which older versions remembered as their
/// default): then the user's folder in their documents.
std::string userFileFolder(const std::string& remembered, const std::string& besideThePlugin,
                           const std::string& userFolder) {
    if (remembered.empty() || (!besideThePlugin.empty() && remembered == besideThePlugin)) return userFolder;
    return remembered;
}

}  // namespace

std::string factoryProgramFolder() {
    PluginGlobals& g = pluginGlobals();
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(g.startMutex);
        folder = g.pluginFolder;
        if (folder.empty())
            folder = derivePluginFolders(platform::libraryPath(), g.productName, nativePathConvention()).pluginFolder;
    }
    return folder.empty() ? std::string() : programsIn(folder);
}

std::string savedProgramFolder(const std::string& registryKey) {
    std::string folder;
    if (registryKey.empty() || !platform::userSettingsReadable(registryKey)) return folder;
    platform::readUserSetting(registryKey, kProgramPathValue, folder);
    return folder;
}

bool InstrumentCore::deriveFolders() {
    PluginGlobals& g = pluginGlobals();
    const PluginFolders folders = derivePluginFolders(platform::libraryPath(), g.productName, nativePathConvention());
    // A folder that is not there was not found: nothing is derived from it
    // (and no settings are written), and the next instance tries again.
    if (folders.pluginFolder.empty() || !platform::isDirectory(folders.pluginFolder)) return false;
    g.pluginFolder = folders.pluginFolder;
    g.skinsFolder = folders.skinsFolder;
    g.midiLearnFile = folders.midiLearnFile;
    return true;
}

const std::string& InstrumentCore::getPluginFolder() { return pluginGlobals().pluginFolder; }
const std::string& InstrumentCore::getSkinPath() { return pluginGlobals().skinPath; }
const std::string& InstrumentCore::getProgramFolder() { return pluginGlobals().programFolder; }
const std::string& InstrumentCore::getMidiLearnFolder() { return pluginGlobals().midiLearnFolder; }

int32_t InstrumentCore::zoomChoice() { return pluginGlobals().zoomChoice; }

void InstrumentCore::chooseZoom(int32_t percent) {
    if (percent == 0 || zoom::isChoice(percent)) pluginGlobals().zoomChoice = percent;
}

void InstrumentCore::loadSettings() {
    PluginGlobals& g = pluginGlobals();
    g.programFolder.clear();
    g.midiLearnFolder.clear();
    g.skinPath.clear();
    g.zoomChoice = 0;
    g.settingsFileRefused = !g.registryKey.empty() && !platform::userSettingsReadable(g.registryKey);
    if (g.settingsFileRefused) {
        logNotice("The settings file " + platform::userSettingsLocation(g.registryKey) +
                  " could not be read. It is kept as it is and not written; the defaults are used.");
    } else if (!g.registryKey.empty()) {
        platform::readUserSetting(g.registryKey, kProgramPathValue, g.programFolder);
        platform::readUserSetting(g.registryKey, kMidiLearnPathValue, g.midiLearnFolder);
        platform::readUserSetting(g.registryKey, kSkinValue, g.skinPath);
        std::string zoomText;
        if (platform::readUserSetting(g.registryKey, zoom::kSettingName, zoomText))
            g.zoomChoice = zoom::parseSetting(zoomText);
    }
    g.settingsRead = true;
    g.settingsKey = g.registryKey;

    // Programs and MIDI-learn maps are saved in the user's own folder, never
    // beside the plug-in (where the factory programs and map are).
    const std::string documents = platform::userDocumentsFolder();
    g.userProgramFolder = documents.empty() ? std::string() : documents + platform::kPathSeparator + g.productName;
    const std::string pluginPrograms = g.pluginFolder.empty() ? std::string() : programsIn(g.pluginFolder);
    g.programFolder = userFileFolder(g.programFolder, pluginPrograms, g.userProgramFolder);
    g.midiLearnFolder = userFileFolder(g.midiLearnFolder, g.pluginFolder, g.userProgramFolder);

    // The remembered skin must be one that was found; otherwise the first.
    const std::vector<std::string>& list = g.skinList;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == g.skinPath) {
            g.skinIndex = static_cast<int32_t>(i);
            refreshEditor(kTagSkinMenu, static_cast<float>(static_cast<double>(i) / static_cast<double>(list.size())));
            return;
        }
    }
    g.skinPath = list.empty() ? std::string() : list.front();
    g.skinIndex = 0;
    refreshEditor(kTagSkinMenu, 0.0f);
}

void InstrumentCore::saveSettings() {
    PluginGlobals& g = pluginGlobals();
    if (!g.settingsRead || g.settingsFileRefused || g.registryKey.empty() || g.registryKey != g.settingsKey) return;
    platform::writeUserSettings(g.registryKey, {{kProgramPathValue, g.programFolder},
                                                {kMidiLearnPathValue, g.midiLearnFolder},
                                                {kSkinValue, g.skinPath},
                                                {zoom::kSettingName, zoom::settingText(g.zoomChoice)}});
}
