#include "plugin/Settings.h"

#include "platform/Directory.h"
#include "platform/Os.h"

PathConvention nativePathConvention() {
    return {platform::kPathSeparator, platform::kPathsIgnoreCase};
}

std::string lowerCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

PluginFolders derivePluginFolders(const std::string& libraryPath, const std::string& productName,
                                  const PathConvention& convention) {
    PluginFolders folders;
    if (libraryPath.empty()) return folders;
    const std::string path = convention.lowerCase ? platform::lowerCasePath(libraryPath) : libraryPath;
    // Windows also takes "/" between folders.
    const size_t at = convention.separator == '\\' ? path.find_last_of("\\/") : path.find_last_of('/');
    if (at == std::string::npos || at == 0) return folders;
    folders.pluginFolder = path.substr(0, at);
    const std::string base = folders.pluginFolder + convention.separator;
    folders.skinsFolder = base + "skins" + convention.separator;
    folders.midiLearnFile = base + lowerCaseAscii(productName) + ".mcc";
    if (convention.lowerCase) folders.midiLearnFile = lowerCaseAscii(folders.midiLearnFile);
    folders.programFolder = base + "programs";
    return folders;
}
