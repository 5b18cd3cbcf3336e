/*
 * Works out the plug-in's folders from the library's path, and turns the editor's zoom between a
 * scale, a percentage and the setting's text. The folder code takes its path convention as an
 * argument, so it does not depend on the platform it runs on. For the zoom, 0 stands for no user
 * choice, and whatever is not an offered size ends up treated the same way.
 */
#include "plugin/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Directory.h"
#include "platform/Os.h"
#include "platform/Settings.h"

PathConvention nativePathConvention() {
    return {platform::kPathSeparator, platform::kPathsIgnoreCase};
}

std::string lowerCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

namespace {
/// The folder `path` is in ("" when it names none); Windows also takes "/" between folders.
std::string parentOf(const std::string& path, const PathConvention& convention) {
    const size_t at = convention.separator == '\\' ? path.find_last_of("\\/") : path.find_last_of('/');
    // A separator at position 0 counts as no folder, so "/a.so" gives "" just as "a.so" does.
    return at == std::string::npos || at == 0 ? std::string() : path.substr(0, at);
}
}  // namespace

PluginFolders derivePluginFolders(const std::string& libraryPath, const std::string& productName,
                                  const PathConvention& convention) {
    PluginFolders folders;
    if (libraryPath.empty()) return folders;
    const std::string path = convention.lowerCase ? platform::lowerCasePath(libraryPath) : libraryPath;
    folders.pluginFolder = parentOf(path, convention);
    if (folders.pluginFolder.empty()) return folders;
    // A library inside a VST3 bundle (Name.vst3/Contents/<arch>/) keeps its
    // files in the bundle's Contents/Resources.
    const std::string contents = parentOf(folders.pluginFolder, convention);
    const std::string bundle = parentOf(contents, convention);
    // Skips the bundle's path and one separator: "/p/T.vst3/Contents" with bundle "/p/T.vst3"
    // leaves "Contents". With short paths both strings can be empty, and the min then keeps substr
    // from starting past the end and throwing.
    const std::string contentsName = contents.substr(std::min(contents.size(), bundle.size() + 1));
    if (!bundle.empty() && lowerCaseAscii(contentsName) == "contents" && bundle.size() > 5 &&
        lowerCaseAscii(bundle.substr(bundle.size() - 5)) == ".vst3")
        folders.pluginFolder = contents + convention.separator + (convention.lowerCase ? "resources" : "Resources");
    const std::string base = folders.pluginFolder + convention.separator;
    folders.skinsFolder = base + "skins" + convention.separator;
    folders.midiLearnFile = base + lowerCaseAscii(productName) + ".mcc";
    if (convention.lowerCase) folders.midiLearnFile = lowerCaseAscii(folders.midiLearnFile);
    folders.programFolder = base + "programs";
    return folders;
}

namespace zoom {

// The strict comparison lets the smaller size win a tie: 1.125 is 112.5%, equally far from 100 and
// 125, and gives 100. Scales beyond the list take its end, so 3.0 gives 200.
int32_t nearestChoice(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) return kChoices[0];
    const double percent = scale * 100.0;
    int32_t best = kChoices[0];
    for (int32_t c : kChoices)
        if (std::fabs(c - percent) < std::fabs(best - percent)) best = c;
    return best;
}

bool isChoice(int32_t percent) {
    for (int32_t c : kChoices)
        if (c == percent) return true;
    return false;
}

// A stored value that is not offered, such as 130, follows the system scale just as 0 does.
int32_t effective(int32_t userChoice, double systemScale) {
    return isChoice(userChoice) ? userChoice : nearestChoice(systemScale);
}

std::string settingText(int32_t userChoice) { return isChoice(userChoice) ? std::to_string(userChoice) : std::string(); }

int32_t parseSetting(const std::string& text) {
    // Three digits are enough for each choice and keep the number far inside int32_t. "0150" fails
    // on length, "+50" on its sign, and "99" passes both tests but is no choice, so all three give
    // 0.
    if (text.empty() || text.size() > 3) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    const int32_t percent = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return isChoice(percent) ? percent : 0;
}

int32_t readSetting(const std::string& registryKey) {
    std::string text;
    // The tests run left to right and stop at the first failure, so a value is only asked for
    // under a key that is named and readable.
    if (registryKey.empty() || !platform::userSettingsReadable(registryKey) ||
        !platform::readUserSetting(registryKey, kSettingName, text))
        return 0;
    return parseSetting(text);
}

}  // namespace zoom
