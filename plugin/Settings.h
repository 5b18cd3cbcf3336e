#pragma once
#include <cstdint>
#include <string>

/// How the plug-in's folders are spelled on one platform.
struct PathConvention {
    char separator;                ///< "\" on Windows, "/" on Linux
    bool lowerCase;                ///< Windows paths are compared lower-cased; Linux paths never are
};

/// This build's convention.
PathConvention nativePathConvention();

/// The folders derived from the library's own path.
struct PluginFolders {
    std::string pluginFolder;   ///< no trailing separator; empty if the library path was empty
    std::string skinsFolder;    ///< plug-in folder, separator, "skins", separator
    std::string midiLearnFile;  ///< plug-in folder, separator, lower-case product name, ".mcc"
    std::string programFolder;  ///< the default program folder: plug-in folder, separator, "programs"
};

/// From "C:\Plugins\Tolvane.dll": c:\plugins, c:\plugins\skins\, c:\plugins\tolvane.mcc
/// and c:\plugins\programs. The plug-in folder is the (lower-cased, on
/// Windows) path before its last separator, whatever the library file is
/// called (a renamed "tolvane_x64.dll" or "Tolvane.so" finds its programs and
/// skins as well); a path without a folder gives none (all empty). A library
/// in a VST3 bundle (Tolvane.vst3/Contents/x86_64-linux/Tolvane.so) has the
/// bundle's Contents/Resources as its plug-in folder.
PluginFolders derivePluginFolders(const std::string& libraryPath, const std::string& productName,
                                  const PathConvention& convention);

/// Lower-cases ASCII letters (the C library's lower-casing in the "C" locale).
std::string lowerCaseAscii(std::string text);

/// The editor's zoom, in percent: the sizes its menu offers, and the per-user
/// setting that keeps the user's pick (the editor and the player read it).
namespace zoom {

constexpr int32_t kChoices[] = {100, 125, 150, 175, 200};
constexpr int32_t kChoiceCount = static_cast<int32_t>(sizeof kChoices / sizeof kChoices[0]);
/// The name of the value in the settings file (the registry on Windows).
constexpr const char* kSettingName = "zoom";

/// The choice nearest to `scale` (1.0 is 100%); 100 for a scale that is no
/// number or not above zero.
int32_t nearestChoice(double scale);
/// True for one of kChoices.
bool isChoice(int32_t percent);
/// What the editor shows: the user's choice when there is one (not 0), else
/// the nearest choice to the system's or the host's scale.
int32_t effective(int32_t userChoice, double systemScale);
/// The setting's text ("150", or "" to follow the system) and back: a text
/// that is not a choice reads as 0, following the system.
std::string settingText(int32_t userChoice);
int32_t parseSetting(const std::string& text);
/// The user's choice kept under `registryKey`, 0 when none (or unreadable).
int32_t readSetting(const std::string& registryKey);

}  // namespace zoom
